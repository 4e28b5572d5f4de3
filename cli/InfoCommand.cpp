// `framvesta-cli info`: what the window shows after opening a file (kind,
// size, rate, frame count), read as the window reads it: the decoder opens
// the file and counts its frames from the last picture.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <string>
#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "cli/DamageReport.h"
#include "discs/DvdVideo.h"
#include "extract/FrameSource.h"
#include "extract/FrameWalker.h"

namespace {

const char* ChromaFormatName(uint8_t chroma_format) {
  switch (chroma_format) {
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    case 3: return "4:4:4";
    default: return "reserved";
  }
}

// Decodes frames 0..N, nothing shown, for the damage the file holds; false
// when the walk was stopped.
bool WalkForDamage(const std::string& file, int32_t lastIndex, nlohmann::json* report) {
  BeginJob(JOB_PLAYING);
  JobSummary summary;
  {
    ProgressLine progress(lastIndex + 1, false);
    int32_t frames = 0;
    FrameWalkOptions walk;
    walk.ranges = {FrameRange{0, lastIndex}};
    walk.brightness = CurrentBrightness();
    walk.stopWanted = [] { return JobState.load() == JOB_STOP; };
    WalkFrames(file, 0, std::move(walk), [&](const WalkedFrame&) { progress.Update(++frames); }, summary);
  }
  JobState.store(JOB_IDLE);
  *report = DamageJson(file, {FrameRange{0, lastIndex}}, summary);
  return !(summary.stopped || StopWasRequested());
}

std::string Hex(int32_t id) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[(id >> 4) & 15] + kHex[id & 15];
}

// ISO/IEC 11172-2 clause 2.4.3.2: bit_rate 0x3FFFF marks variable bit rate.
constexpr uint32_t kVariableBitRate = 0x3FFFF;

// A ratio as "a:b" in lowest terms.
std::string Ratio(int64_t a, int64_t b) {
  const int64_t g = std::gcd(a, b);
  if (g == 0) return "0:0";
  return std::to_string(a / g) + ":" + std::to_string(b / g);
}

// x as the nearest ratio a:b with b at most 16 (the smaller b on a tie).
std::string NearestRatio(double x) {
  int64_t bestA = 1, bestB = 1;
  double bestError = 1e9;
  for (int64_t b = 1; b <= 16; ++b) {
    const int64_t a = std::max<int64_t>(1, std::llround(x * static_cast<double>(b)));
    const double error = std::fabs(static_cast<double>(a) / static_cast<double>(b) - x);
    if (error < bestError - 1e-12) {
      bestError = error;
      bestA = a;
      bestB = b;
    }
  }
  return Ratio(bestA, bestB);
}

// The display aspect ratio of the picture and the aspect ratio of its
// samples (width over height), as "a:b". MPEG-2 codes the display aspect
// ratio of the display rectangle (ISO/IEC 13818-2 clause 6.3.3, Table 6-3),
// so both are exact; MPEG-1 the sample's height over its width to four
// decimals (ISO/IEC 11172-2 Table 2-3), given as the nearest ratio with a
// small second term (0.9157, CCIR 601 625 lines, gives samples of 12:11).
struct Aspect {
  std::string display, sample;
};

Aspect AspectOf(const MpegHeaders& h, bool isMpeg2) {
  const int64_t w = h.horizontal_size, ht = h.vertical_size;
  if (w <= 0 || ht <= 0) return {};
  if (isMpeg2) {
    int64_t dw = w, dh = ht;
    if (h.hasSequenceDisplayExtension && h.display_horizontal_size > 0 && h.display_vertical_size > 0) {
      dw = h.display_horizontal_size;
      dh = h.display_vertical_size;
    }
    int64_t an = 0, ad = 0;  // display aspect an:ad
    switch (h.aspect_ratio_information) {
      case 2: an = 4; ad = 3; break;
      case 3: an = 16; ad = 9; break;
      case 4: an = 221; ad = 100; break;
      default: return {Ratio(w, ht), "1:1"};
    }
    // A sample is (an / ad) * (dh / dw) wide per unit of height.
    return {an == 221 ? "2.21:1" : Ratio(an, ad), Ratio(an * dh, ad * dw)};
  }
  static constexpr int64_t kPelAspect[16] = {10000, 10000, 6735,  7031,  7615,  8055,  8437,  8935,
                                             9157,  9815,  10255, 10695, 10950, 11575, 12015, 10000};
  const double pel = kPelAspect[h.aspect_ratio_information & 15] / 10000.0;
  if (pel == 1.0) return {Ratio(w, ht), "1:1"};
  return {NearestRatio(static_cast<double>(w) / (static_cast<double>(ht) * pel)), NearestRatio(1.0 / pel)};
}

// "h:mm:ss" of a duration.
std::string Clock(double seconds) {
  const int64_t s = static_cast<int64_t>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

// The titles of a DVD, the main one marked; false when they cannot be read
// (the title itself was read, so this does not happen but for a disc
// removed meanwhile).
bool DvdTitlesJson(const std::string& disc, nlohmann::json* out) {
  std::vector<DvdTitleInfo> titles;
  std::string error;
  if (ListDvdTitles(disc, &titles, &error) != DvdListing::Listed) return false;
  const int main = MainDvdTitle(titles).number;
  *out = nlohmann::json::array();
  for (const DvdTitleInfo& t : titles) {
    out->push_back({{"title", t.number},
                    {"seconds", t.seconds},
                    {"frames", t.frames},
                    {"angles", t.angles},
                    {"chapters", t.chapters},
                    {"chapter_first_frames", t.chapterFirstFrame},
                    {"width", t.width},
                    {"height", t.height},
                    {"aspect", t.aspect},
                    {"main", t.number == main}});
  }
  return true;
}

void PrintDvdTitles(std::ostream& out, const std::string& disc, const nlohmann::json& titles) {
  out << "Disc:          " << disc << " (DVD-Video, " << titles.size() << (titles.size() == 1 ? " title)\n" : " titles)\n");
  for (const nlohmann::json& t : titles) {
    const int angles = t["angles"].get<int>(), chapters = t["chapters"].get<int>();
    out << "  Title " << std::setw(2) << t["title"].get<int>() << ":   " << Clock(t["seconds"].get<double>()) << ", "
        << t["frames"].get<int64_t>() << " frames, " << angles << (angles == 1 ? " angle, " : " angles, ") << chapters
        << (chapters == 1 ? " chapter, " : " chapters, ") << t["width"].get<int>() << " x " << t["height"].get<int>()
        << ", " << t["aspect"].get<std::string>() << (t["main"].get<bool>() ? "  (main title)" : "") << "\n";
  }
}

}  // namespace

int RunInfo(const InfoOptions& options) {
  StreamDetails d;
  if (!ReadStreamOrReport(options.file, &d)) return kExitInput;
  const bool system = d.systemStream;
  const MpegHeaders& h = d.headers;
  const int32_t lastIndex = d.lastIndex;
  const double rate = d.framesPerSecond;
  const Aspect aspect = AspectOf(h, d.isMpeg2);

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
    j["pulldown"] = d.pulldown ? nlohmann::json("3:2") : nlohmann::json(nullptr);
    j["video_stream"] = system ? nlohmann::json(Hex(d.videoStreamId)) : nlohmann::json(nullptr);
    j["duration"] = rate > 0 ? nlohmann::json((lastIndex + 1) / rate) : nlohmann::json(nullptr);
    // bit/s, as the readable line says; null for a variable rate.
    j["bit_rate"] = h.bit_rate == kVariableBitRate ? nlohmann::json(nullptr)
                                                   : nlohmann::json(static_cast<uint64_t>(h.bit_rate) * 400);
    j["aspect_ratio_information"] = h.aspect_ratio_information;
    j["display_aspect"] = aspect.display;
    j["sample_aspect"] = aspect.sample;
    if (nlohmann::json titles; !options.disc.empty() && DvdTitlesJson(options.disc, &titles)) {
      j["disc"] = options.disc;
      j["titles"] = titles;
      std::string disc;
      int title = 0, angle = 1;
      if (SplitDvdTitleName(options.file, &disc, &title, &angle)) {
        j["title"] = title;
        j["angle"] = angle;
      }
    }
    if (options.damage) {
      nlohmann::json damage;
      if (!WalkForDamage(options.file, lastIndex, &damage)) return StopExitStatus();
      j["damage"] = damage;
    }
    std::cout << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    if (nlohmann::json titles; !options.disc.empty() && DvdTitlesJson(options.disc, &titles)) {
      PrintDvdTitles(std::cout, options.disc, titles);
    }
    std::cout << "File:          " << options.file << "\n"
              << "Kind:          " << (system ? "system stream" : "video elementary stream") << "\n"
              << "Video:         MPEG-" << (d.isMpeg2 ? 2 : 1) << ", " << h.horizontal_size << " x "
              << h.vertical_size << ", " << ChromaFormatName(h.chroma_format)
              << (h.progressive_sequence ? ", progressive" : ", interlaced") << "\n"
              << "Frame rate:    " << std::fixed << std::setprecision(3) << rate << " (code "
              << static_cast<int>(h.frame_rate_code) << (d.pulldown ? ", 3:2 pulldown" : "") << ")\n"
              << "Frames:        " << lastIndex + 1 << " (indices 0 to " << lastIndex << ")\n";
    if (rate > 0) std::cout << "Duration:      " << std::setprecision(3) << (lastIndex + 1) / rate << " s\n";
    if (system) std::cout << "Video stream:  " << Hex(d.videoStreamId) << "\n";
    std::cout << "First frame:   " << d.firstFrame << "\n";
    if (h.bit_rate == kVariableBitRate) {
      std::cout << "Bit rate:      variable\n";
    } else {
      std::cout << "Bit rate:      " << static_cast<uint64_t>(h.bit_rate) * 400 << " bit/s\n";
    }
    std::cout << "Aspect ratio:  " << aspect.display << " (code " << static_cast<int>(h.aspect_ratio_information)
              << "), samples " << aspect.sample << "\n";
    if (options.damage) {
      nlohmann::json damage;
      if (!WalkForDamage(options.file, lastIndex, &damage)) return StopExitStatus();
      PrintDamage(std::cout, damage);
    }
  }
  return kExitDone;
}
