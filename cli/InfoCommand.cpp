// `framvesta-cli info`: what the window shows after opening a file (kind,
// size, rate, frame count), read as the window reads it: the decoder opens
// the file and counts its frames from the last picture.
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "cli/DamageReport.h"
#include "extract/FrameSource.h"

namespace {

const char* ChromaFormatName(uint8_t chroma_format) {
  switch (chroma_format) {
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    case 3: return "4:4:4";
    default: return "reserved";
  }
}

// Every frame of the file decoded, nothing shown: the damage it holds.
class DamageWalkHost : public IJobHost {
 public:
  explicit DamageWalkHost(ProgressLine& progress) : progress_(progress) {}
  bool WantsImages() const override { return false; }
  void FrameDecoded(int32_t, const uint8_t* const[3], const uint16_t[3], const uint16_t[3], bool) override {
    progress_.Update(++frames_);
  }

 private:
  ProgressLine& progress_;
  int32_t frames_ = 0;
};

// Decodes frames 0..N; false when the walk was stopped.
bool WalkForDamage(const std::string& file, int32_t lastIndex, nlohmann::json* report) {
  BeginJob(JOB_PLAYING);
  JobSummary summary;
  {
    ProgressLine progress(lastIndex + 1, false);
    DamageWalkHost host(progress);
    ExtractFrames(file, 0, lastIndex, 0, host, false, false, JobParameters{}, &summary);
  }
  JobState.store(JOB_IDLE);
  *report = DamageJson(file, {FrameRange{0, lastIndex}}, summary);
  return !(summary.stopped || StopWasRequested());
}

}  // namespace

int RunInfo(const InfoOptions& options) {
  StreamDetails d;
  if (!ReadStreamOrReport(options.file, &d)) return kExitInput;
  const bool system = d.systemStream;
  const MpegHeaders& h = d.headers;
  const int32_t lastIndex = d.lastIndex;
  const double rate = d.framesPerSecond;

  if (options.json) {
    nlohmann::json j;
    // JSON text is UTF-8, a Linux file name any bytes but '/' and NUL. A name
    // that is not UTF-8 is given with each bad byte replaced by U+FFFD, and
    // losslessly as the hexadecimal digits of its bytes.
    const std::string name =
        nlohmann::json(options.file).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    j["file"] = nlohmann::json::parse(name);
    if (j["file"].get<std::string>() != options.file) {
      static const char kHex[] = "0123456789abcdef";
      std::string hex;
      for (const unsigned char c : options.file) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
      }
      j["file_not_utf8"] = true;
      j["file_hex"] = hex;
    }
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
    if (options.damage) {
      nlohmann::json damage;
      if (!WalkForDamage(options.file, lastIndex, &damage)) return StopExitStatus();
      j["damage"] = damage;
    }
    std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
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
    if (options.damage) {
      nlohmann::json damage;
      if (!WalkForDamage(options.file, lastIndex, &damage)) return StopExitStatus();
      PrintDamage(std::cout, damage);
    }
  }
  return kExitDone;
}
