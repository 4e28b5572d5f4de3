// `framvesta-cli info`: what the window shows after opening a file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "CliCommands.h"
#include "MpegLayer.h"

void ReportInputError(const std::string& file, const std::string& cause) {
  std::cerr << "framvesta-cli: " << file << ": " << cause << "\n";
}

std::string DescribeOpenFailure(int32_t code) {
  switch (code) {
    case MPEG_E_UNSUPPORTED: return "transport streams are not supported";
    case MPEG_E_STREAM: return "not an MPEG video stream";
    case MPEG_END: return "no MPEG video sequence found";
    case MPEG_E_NO_PICTURE: return "the video sequence holds no picture";
    case MPEG_E_FILE: return "cannot read the file";
    case MPEG_E_READ: return "read error";
    case MPEG_E_MEMORY: return "out of memory";
    default: return std::string("cannot be used (") + MpegResultName(code) + ")";
  }
}

int RunInfo(const InfoOptions& options) {
  std::error_code ec;
  if (std::filesystem::is_directory(options.file, ec)) {
    ReportInputError(options.file, "is a folder, not a video file");
    return kExitInput;
  }
  FILE* f = fopen(options.file.c_str(), "rb");
  if (f == nullptr) {
    ReportInputError(options.file, std::string("cannot open: ") + std::strerror(errno));
    return kExitInput;
  }
  CMpegLayer layer;
  layer.file = f;
  MpegStreamKind kind{};
  const int32_t r = layer.Probe(&kind);
  if (r != MPEG_OK) {
    ReportInputError(options.file, DescribeOpenFailure(r == MPEG_END ? layer.state : r));
    return kExitInput;
  }
  const char* kindName = kind == MpegStreamKind::Elementary ? "elementary" : "system";
  if (options.json) {
    nlohmann::json j;
    j["file"] = options.file;
    j["kind"] = kindName;
    std::cout << j.dump(2) << "\n";
  } else {
    std::cout << "File:   " << options.file << "\n"
              << "Kind:   " << (kind == MpegStreamKind::Elementary ? "video elementary stream"
                                                                   : "system stream")
              << "\n";
  }
  return kExitDone;
}
