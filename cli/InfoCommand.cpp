// `framvesta-cli info`: what the window shows after opening a file (kind,
// size, rate, frame count), read as the window reads it: the decoder opens
// the file and counts its frames from the last picture.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "CliCommands.h"
#include "FrameNumberText.h"
#include "FrameSource.h"
#include "MpegDecoder.h"
#include "MpegTypes.h"

namespace {

const char* ChromaFormatName(uint8_t chroma_format) {
  switch (chroma_format) {
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    case 3: return "4:4:4";
    default: return "reserved";
  }
}

}  // namespace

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

namespace {

// Open's own result, refined by the probe's state where Open reports only
// MPEG_END; a transport stream, a picture the frame stores refuse and
// temporal scalability told apart.
std::string DescribeLayerFailure(const std::string& file, int32_t r) {
  if (r == MPEG_E_UNSUPPORTED) {
    FILE* f = fopen(file.c_str(), "rb");
    int first = f ? fgetc(f) : EOF;
    if (f) fclose(f);
    if (first == 0x47) return DescribeOpenFailure(r);
    // The layer alone opens when it was the frame stores that refused.
    CMpegLayer layer;
    if (layer.Open(file.c_str(), 0, 2048) == MPEG_OK) {
      const MpegHeaders& h = layer.headers;
      if (h.chroma_format < 1 || h.chroma_format > 3) return "has a chroma format that is not supported";
      if (h.horizontal_size == 0 || h.vertical_size == 0 || h.horizontal_size > kMaxPictureSide ||
          h.vertical_size > kMaxPictureSide)
        return "has a picture size of " + std::to_string(h.horizontal_size) + " x " +
             std::to_string(h.vertical_size) + ", which is not supported (at most " +
             std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide) + ")";
    }
    return "uses a coding tool that is not supported (temporal scalability)";
  }
  return DescribeOpenFailure(r);
}

}  // namespace

bool ReadStreamOrReport(const std::string& file, StreamDetails* d) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    ReportInputError(file, "is a folder, not a video file");
    return false;
  }
  FILE* probe = fopen(file.c_str(), "rb");
  if (probe == nullptr) {
    ReportInputError(file, std::string("cannot open: ") + std::strerror(errno));
    return false;
  }
  fclose(probe);
  const int32_t r = ReadStreamDetails(file, d);
  if (r == MPEG_OK) {
    // The stream information of the file in use, as opening it in the window sets it.
    framesPerSecond = d->framesPerSecond;
    lastFrameIndex = d->lastIndex;
    return true;
  }
  ReportInputError(file, d->opened ? "the frames cannot be counted (the end of the file is damaged)"
                                   : DescribeLayerFailure(file, r));
  return false;
}

bool ResolveRange(const StreamDetails& stream, const std::string& startText,
                  const std::string& endText, int32_t* start, int32_t* end) {
  const double fps = stream.framesPerSecond;
  const int32_t last = stream.lastIndex;
  *start = startText.empty() ? 0 : FrameNumberFromText(startText, fps, last);
  *end = endText.empty() ? last : FrameNumberFromText(endText, fps, last);
  if (*end >= *start) return true;
  std::cerr << "framvesta-cli: the end frame " << *end << " lies before the start frame "
            << *start << "\n";
  return false;
}

int RunInfo(const InfoOptions& options) {
  StreamDetails d;
  if (!ReadStreamOrReport(options.file, &d)) return kExitInput;
  const bool system = d.systemStream;
  const MpegHeaders& h = d.headers;
  const int32_t lastIndex = d.lastIndex;
  const double rate = d.framesPerSecond;

  if (options.json) {
    nlohmann::json j;
    j["file"] = options.file;
    j["kind"] = system ? "system" : "elementary";
    j["mpeg"] = d.isMpeg2 ? 2 : 1;
    j["width"] = h.horizontal_size;
    j["height"] = h.vertical_size;
    j["chroma_format"] = ChromaFormatName(h.chroma_format);
    j["progressive_sequence"] = h.progressive_sequence;
    j["frame_rate_code"] = h.frame_rate_code;
    j["frame_rate"] = rate;
    j["first_frame"] = d.firstFrame;
    j["last_index"] = lastIndex;
    j["frames"] = lastIndex + 1;
    j["bit_rate"] = h.bit_rate;
    j["aspect_ratio_information"] = h.aspect_ratio_information;
    std::cout << j.dump(2) << "\n";
  } else {
    std::cout << "File:          " << options.file << "\n"
              << "Kind:          " << (system ? "system stream" : "video elementary stream") << "\n"
              << "Video:         MPEG-" << (d.isMpeg2 ? 2 : 1) << ", " << h.horizontal_size << " x "
              << h.vertical_size << ", " << ChromaFormatName(h.chroma_format)
              << (h.progressive_sequence ? ", progressive" : ", interlaced") << "\n"
              << "Frame rate:    " << std::fixed << std::setprecision(3) << rate << " (code "
              << static_cast<int>(h.frame_rate_code) << ")\n"
              << "Frames:        " << lastIndex + 1 << " (indices 0 to " << lastIndex << ")\n"
              << "First frame:   " << d.firstFrame << "\n"
              << "Bit rate:      " << static_cast<uint64_t>(h.bit_rate) * 400 << " bit/s\n"
              << "Aspect ratio:  code " << static_cast<int>(h.aspect_ratio_information) << "\n";
  }
  return kExitDone;
}
