// framvesta-cli decode: decodes every picture of a file with the core decoder
// and writes the frames in display order as raw planes (Y, then Cb, then Cr,
// each packed top row first), or discards them for timing.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "CliCommands.h"
#include "DisplayOrder.h"
#include "MpegDecoder.h"

namespace {

std::atomic<bool> g_stop{false};
void OnInterrupt(int) { g_stop = true; }

// One packed frame: the three planes back to back.
struct FrameBuffer {
  std::vector<uint8_t> bytes;
  uint16_t widths[3] = {};
  uint16_t heights[3] = {};
  size_t size = 0;
};

class FrameWriter {
 public:
  FrameWriter(FILE* out) : out_(out) {}
  bool Write(const FrameBuffer& f) {
    ++frames_;
    if (!out_) return true;
    return std::fwrite(f.bytes.data(), 1, f.size, out_) == f.size;
  }
  int64_t Frames() const { return frames_; }

 private:
  FILE* out_;
  int64_t frames_ = 0;
};

void Progress(int64_t done, double seconds, bool terminal) {
  if (!terminal) return;
  std::fprintf(stderr, "\rdecoded %lld frames, %.1f frames/s", static_cast<long long>(done),
               seconds > 0 ? done / seconds : 0.0);
}

}  // namespace

int RunDecode(const DecodeOptions& options) {
  std::error_code ec;
  if (std::filesystem::is_directory(options.file, ec)) {
    ReportInputError(options.file, "is a folder, not a video file");
    return kExitInput;
  }
  if (FILE* probe = std::fopen(options.file.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    ReportInputError(options.file, std::string("cannot open: ") + std::strerror(errno));
    return kExitInput;
  }

  CMpegDecoder decoder;
  const int32_t r = decoder.Open(options.file.c_str(), nullptr, 0, 0, 2048, 2048);
  if (r != MPEG_OK) {
    ReportInputError(options.file, DescribeOpenFailure(r));
    return kExitInput;
  }

  FILE* out = nullptr;
  bool closeOut = false;
  if (!options.null) {
    if (options.yuv == "-") {
      out = stdout;
    } else {
      out = std::fopen(options.yuv.c_str(), "wb");
      if (!out) {
        std::cerr << "framvesta-cli: " << options.yuv << ": cannot create the output file: "
                  << std::strerror(errno) << "\n";
        return kExitWriteFailed;
      }
      closeOut = true;
    }
  }

  std::signal(SIGINT, OnInterrupt);
  const bool terminal = isatty(STDERR_FILENO) && !options.quiet;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

  CMpegPictureDecoder& pictures = decoder.pictureDecoder;
  uint16_t widths[3], heights[3];
  pictures.FramePlaneSizes(widths, heights);
  const size_t frameSize = static_cast<size_t>(widths[0]) * heights[0] + 2u * widths[1] * heights[1];
  // Two slots for the reference frames being held back, one for B frames.
  FrameBuffer slots[3];
  for (FrameBuffer& s : slots) s.bytes.resize(frameSize);
  int32_t nextReferenceSlot = 0;

  CDisplayOrder order;
  FrameWriter writer(out);
  bool writeFailed = false;
  uint8_t frameType = 0;
  auto show = [&](int32_t slot) {
    if (!writer.Write(slots[slot])) writeFailed = true;
    if ((writer.Frames() & 15) == 0) Progress(writer.Frames(), elapsed(), terminal);
  };

  const MpegHeaders& headers = *decoder.GetHeaders();
  for (;;) {
    if (g_stop) break;
    MpegPictureInfo info;
    decoder.GetPicturePos(0, &info);
    pictures.ReconstructPicture();
    // A frame's type is that of its first field (a P second field may follow
    // an I first field and the pair is still a reference frame).
    if (!info.position.secondField) frameType = headers.picture_coding_type;
    const bool completes = headers.picture_structure == FRAME_PICTURE || info.position.secondField;
    if (completes) {
      const int32_t slot = frameType == PICTURE_B ? 2 : nextReferenceSlot;
      if (frameType != PICTURE_B) nextReferenceSlot ^= 1;
      FrameBuffer& f = slots[slot];
      uint8_t* planes[3] = {f.bytes.data(), f.bytes.data() + static_cast<size_t>(widths[0]) * heights[0],
                            f.bytes.data() + static_cast<size_t>(widths[0]) * heights[0] +
                                static_cast<size_t>(widths[1]) * heights[1]};
      if (pictures.CopyPicture(planes, f.widths, f.heights, pictures.current, false) == 1) {
        f.size = static_cast<size_t>(f.widths[0]) * f.heights[0] + 2u * f.widths[1] * f.heights[1];
        for (int32_t s : order.Push(frameType, slot)) show(s);
      }
    }
    if (writeFailed) break;
    if (decoder.NextPicture() != MPEG_OK) break;
  }
  if (!g_stop && !writeFailed) {
    if (auto last = order.Flush()) show(*last);
  }
  if (out) std::fflush(out);
  if (out && std::ferror(out)) writeFailed = true;
  if (closeOut && std::fclose(out) != 0) writeFailed = true;

  if (terminal) std::fprintf(stderr, "\r\033[K");
  if (!options.quiet) {
    std::fprintf(stderr, "%s %lld frames of %ux%u from %s in %.2f s%s\n",
                 options.null ? "decoded" : "wrote", static_cast<long long>(writer.Frames()), widths[0],
                 heights[0], options.file.c_str(), elapsed(), g_stop ? " (stopped by Ctrl-C)" : "");
  }
  if (writeFailed) {
    std::cerr << "framvesta-cli: " << (options.null ? std::string("output") : options.yuv)
              << ": the frames could not all be written\n";
    return kExitWriteFailed;
  }
  return g_stop ? kExitStopped : kExitDone;
}
