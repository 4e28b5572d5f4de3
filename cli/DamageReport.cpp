// Damage reports: the job's records of damaged pictures in words.
#include "cli/DamageReport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "decoder/input/MpegTypes.h"

namespace {

// Turns the summary of a finished walk into one JSON object, and that object into a file or into
// readable lines. DamageJson is the one place where the object is built; WriteDamageReport and
// PrintDamage see only the result, so a key or value type changed in the builder must be changed
// in PrintDamage too. The helpers in front put numeric codes into words, with a fallback for codes
// they have no words for.
const char* TypeName(uint8_t t) {
  switch (t) {
    case 1: return "I";
    case 2: return "P";
    case 3: return "B";
    case 4: return "D";
    default: return "?";
  }
}

const char* StructureName(uint8_t s) {
  switch (s) {
    case 1: return "top field";
    case 2: return "bottom field";
    default: return "frame";
  }
}

// The default keeps the result's name in the text, so that a code without its own sentence can
// still be told apart in the report.
std::string RefusedWhy(int32_t code) {
  switch (code) {
    case MPEG_E_UNSUPPORTED:
      return "not decoded: its picture size or chroma format differs from the first sequence header's";
    case MPEG_E_LAYERS: return "not decoded: its two layers disagree on the picture type or structure";
    case MPEG_E_STATE: return "not decoded: a spatially scalable picture without its lower layer";
    default: return std::string("not decoded (") + MpegResultName(code) + ")";
  }
}

std::string EndWhy(int32_t code) {
  switch (code) {
    case MPEG_E_READ: return "a read error";
    case MPEG_E_STREAM: return "the stream cannot be followed past this point";
    default: return std::string("the decoder stopped (") + MpegResultName(code) + ")";
  }
}

}  // namespace

nlohmann::json DamageJson(const std::string& file, const std::vector<FrameRange>& ranges,
                          const JobSummary& summary) {
  nlohmann::json j;
  j["file"] = file;
  j["ranges"] = nlohmann::json::array();
  for (const FrameRange& r : ranges) j["ranges"].push_back({{"start", r.start}, {"end", r.end}});
  j["frames_shown"] = summary.framesShown;
  j["damaged_pictures"] = summary.damagedPictures;
  // The key is set in both cases, to null when the walk was not ended by damage: PrintDamage looks
  // it up in a const object, where a key must exist.
  if (summary.decodeError) {
    j["stream_ends_early"] = {{"after_frame", summary.lastIndex}, {"why", EndWhy(summary.decodeErrorCode)}};
  } else {
    j["stream_ends_early"] = nullptr;
  }
  // The summary is const, so a copy is sorted. The sort is stable: records with the indices 40,
  // 37, 37 come out as 37, 37, 40, the two for frame 37 still in the order the job recorded them.
  std::vector<PictureDamage> damage = summary.damage;
  std::stable_sort(damage.begin(), damage.end(),
                   [](const PictureDamage& a, const PictureDamage& b) { return a.index < b.index; });
  j["pictures"] = nlohmann::json::array();
  for (const PictureDamage& d : damage) {
    nlohmann::json p;
    p["frame"] = d.index;
    p["type"] = TypeName(d.pictureType);
    p["structure"] = StructureName(d.structure);
    p["in_range"] = d.inRange;
    // A new kind needs its own case here, since PrintDamage reads "why" from every picture.
    switch (d.kind) {
      case PictureDamage::Kind::Refused:
        p["damage"] = "refused";
        p["why"] = RefusedWhy(d.code);
        break;
      case PictureDamage::Kind::SliceBroken:
        p["damage"] = "slice_broken";
        p["why"] = "a slice broke off at a code that no table holds; the rest of the slice kept the samples "
                   "of the picture before";
        break;
      case PictureDamage::Kind::Incomplete:
        p["damage"] = "incomplete";
        p["why"] = "the slices end before the last macroblock; the rest of the picture kept the samples of the "
                   "picture before";
        break;
    }
    j["pictures"].push_back(std::move(p));
  }
  return j;
}

bool WriteDamageReport(const std::string& path, const nlohmann::json& report) {
  // The temporary file lies in the same folder as the report, so the rename stays within one file
  // system. The process id keeps two runs apart: process 4242 writes report.json.4242.tmp.
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  bool ok = false;
  {
    // The inner block closes the stream before the rename. The flush comes before the state is
    // read, so that a write refused only when the buffer empties still counts as a failure.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) {
      // A file name may hold bytes that are not UTF-8; without the replace handler dump would
      // throw on them.
      out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      out.flush();
      ok = static_cast<bool>(out);
    }
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  // Kept before the removal, which can set errno itself.
  const int error = errno;
  std::remove(temp.c_str());
  std::cerr << "framvesta-cli: cannot write the report " << path << ": " << std::strerror(error) << "\n";
  return false;
}

void PrintDamage(std::ostream& out, const nlohmann::json& report) {
  out << "Damaged pictures: " << report["damaged_pictures"].get<int>() << "\n";
  for (const nlohmann::json& p : report["pictures"]) {
    // A record for frame 37 prints as "frame 37 (P frame): a slice broke off ..."; the words about
    // a reference are added only when in_range is false.
    out << "  frame " << p["frame"].get<int>() << " (" << p["type"].get<std::string>() << " "
        << p["structure"].get<std::string>() << (p["in_range"].get<bool>() ? "" : ", decoded as a reference only")
        << "): " << p["why"].get<std::string>() << "\n";
  }
  if (!report["stream_ends_early"].is_null()) {
    out << "  the stream ends early after frame " << report["stream_ends_early"]["after_frame"].get<int>() << ": "
        << report["stream_ends_early"]["why"].get<std::string>() << "\n";
  }
}
