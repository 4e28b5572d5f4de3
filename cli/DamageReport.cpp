// Damage reports: the job's records of damaged pictures in words.
#include "cli/DamageReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "decoder/input/MpegTypes.h"
#include "extract/PictureNaming.h"
#include "image/ReplacingFile.h"

namespace {


// Turns the job's damage records into one JSON object, decides where it may be written, and writes
// it. DamageJson builds the object and PrintDamage prints lines from that same object, so both
// give the same wording. PrepareDamageReport must run before the job, because it records in
// ReportTarget which file stood at the path. WriteDamageReport runs afterwards and compares that
// record with what stands there then, to keep the report off a file the run made.
// StandardOutputAside moves std::cout to standard error while the report goes directly to the
// standard output descriptor.
const char* StructureName(uint8_t s) {
  switch (s) {
    case 1: return "top field";
    case 2: return "bottom field";
    default: return "frame";
  }
}

// Codes without a sentence of their own fall back to the result's name, so an unexpected code
// still gives a usable text.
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
  // Set as an array first, because a key that nothing is pushed to would stay null instead of [].
  // "pictures" below is set up the same way.
  j["ranges"] = nlohmann::json::array();
  for (const FrameRange& r : ranges) j["ranges"].push_back({{"start", r.start}, {"end", r.end}});
  j["frames_shown"] = summary.framesShown;
  j["damaged_pictures"] = summary.damagedPictures;
  if (summary.decodeError) {
    j["stream_ends_early"] = {{"after_frame", summary.lastIndex}, {"why", EndWhy(summary.decodeErrorCode)}};
  } else {
    j["stream_ends_early"] = nullptr;
  }
  // Sorted as a copy, since the summary is const. The sort is stable, so several records of one
  // frame keep the order in which the job listed them.
  std::vector<PictureDamage> damage = summary.damage;
  std::stable_sort(damage.begin(), damage.end(),
                   [](const PictureDamage& a, const PictureDamage& b) { return a.index < b.index; });
  j["pictures"] = nlohmann::json::array();
  for (const PictureDamage& d : damage) {
    nlohmann::json p;
    p["frame"] = d.index;
    p["type"] = PictureTypeLetter(d.pictureType);
    p["structure"] = StructureName(d.structure);
    p["in_range"] = d.inRange;
    switch (d.kind) {
      case PictureDamage::Kind::Refused:
        p["damage"] = "refused";
        p["why"] = RefusedWhy(d.code);
        break;
      case PictureDamage::Kind::SliceBroken:
        p["damage"] = "slice_broken";
        p["why"] = "a slice broke off at a code that no table holds; the rest of the slice shows the samples "
                   "of the forward reference there (mid-grey in an intra picture)";
        break;
      case PictureDamage::Kind::Incomplete:
        p["damage"] = "incomplete";
        p["why"] = "the slices end before the last macroblock; the rest of the picture shows the samples of the "
                   "forward reference there (mid-grey in an intra picture)";
        break;
    }
    j["pictures"].push_back(std::move(p));
  }
  return j;
}

namespace {

// weakly_canonical accepts a path whose last part does not exist yet, so /tmp/./r.json and
// /tmp/r.json match before the file is made. If either path cannot be resolved, the plain strings
// are compared.
bool SameName(const std::string& a, const std::string& b) {
  std::error_code ec;
  const std::filesystem::path x = std::filesystem::weakly_canonical(a, ec);
  if (ec) return a == b;
  const std::filesystem::path y = std::filesystem::weakly_canonical(b, ec);
  return ec ? a == b : x == y;
}

// Uses lstat, so a symbolic link is identified as itself and not as the file it points to. On
// failure the outputs keep their old values, so read them only after true.
bool Identify(const std::string& path, uint64_t* device, uint64_t* inode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  *device = static_cast<uint64_t>(st.st_dev);
  *inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace

bool PrepareDamageReport(const std::string& path, const std::string& input, const std::vector<std::string>& outputs,
                         ReportTarget* target) {
  target->path = path;
  // Standard output needs no file checks; WriteDamageReport also branches off for "-" before it
  // uses the other fields.
  if (path == "-") return true;
  target->reads.AddSource(input);
  for (const std::string& out : outputs) {
    if (out != "-" && SameName(out, path)) {
      std::cerr << "framvesta-cli: the report " << path << " is an output of this run already; it is not written over\n";
      return false;
    }
  }
  // An empty answer means the path may be written; otherwise the text completes a sentence that
  // starts with "it".
  if (const std::string why = OutputRefusal(path, target->reads); !why.empty()) {
    std::cerr << "framvesta-cli: cannot write the report " << path << ": it " << why << "\n";
    return false;
  }
  target->existed = Identify(path, &target->device, &target->inode);
  // A picture (of this run or an earlier one, left alone by --no-clobber)
  // is never replaced by a report.
  std::string ext = std::filesystem::path(path).extension().string();
  // The cast is needed because tolower is undefined for negative values other than EOF, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (target->existed && (ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".dib" || ext == ".png")) {
    std::cerr << "framvesta-cli: cannot write the report " << path << ": it is a picture; it is not written over\n";
    return false;
  }
  return true;
}

bool WriteDamageReport(const ReportTarget& target, const nlohmann::json& report) {
  // With the replace handler, bytes of a file name that are not valid UTF-8 become replacement
  // characters; the default handler would throw.
  const std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const std::string& path = target.path;
  if (path == "-") {
    // Flushed first so that text already waiting in std::cout is not overtaken by the report,
    // which bypasses that buffer.
    std::cout.flush();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::cerr << "framvesta-cli: cannot write the report to standard output: " << std::strerror(errno) << "\n";
        return false;
      }
      // write may take only part of the text, to a pipe for instance, so the next round goes on
      // from here.
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // What stands at the name now and did not before the run is the run's own.
  uint64_t device = 0;
  uint64_t inode = 0;
  const bool exists = Identify(path, &device, &inode);
  std::string why = OutputRefusal(path, target.reads);
  // A replaced file shows by its identity: if the path was inode 10 before the run and is inode 11
  // now, the report is refused.
  if (why.empty() && exists && (!target.existed || device != target.device || inode != target.inode))
    why = "was written by this run; it is not written over";
  if (!why.empty()) {
    std::cerr << "framvesta-cli: cannot write the report " << path << ": it " << why << "\n";
    return false;
  }
  CReplacingFile file;
  // Stops at the first step that fails, so Commit is reached only after the whole text was
  // written.
  if (file.Open(path) && file.Write(text.data(), text.size()) && file.Commit()) return true;
  std::cerr << "framvesta-cli: cannot write the report " << path << ": " << SystemErrorText(file.Error()) << "\n";
  return false;
}

StandardOutputAside::StandardOutputAside(bool on) {
  if (on) {
    std::cout.flush();
    // rdbuf returns the buffer it replaces, which the destructor puts back. When the object is
    // off, saved_ stays null and std::cout is left alone.
    saved_ = std::cout.rdbuf(std::cerr.rdbuf());
  }
}

StandardOutputAside::~StandardOutputAside() {
  if (saved_ != nullptr) std::cout.rdbuf(saved_);
}

// Expects an object made by DamageJson: the keys are read unchecked, and reading a missing key of
// a const object is undefined. That is why DamageJson sets "stream_ends_early" to null instead of
// omitting it.
void PrintDamage(std::ostream& out, const nlohmann::json& report) {
  out << "Damaged pictures: " << report["damaged_pictures"].get<int>() << "\n";
  for (const nlohmann::json& p : report["pictures"]) {
    out << "  frame " << p["frame"].get<int>() << " (" << p["type"].get<std::string>() << " "
        << p["structure"].get<std::string>() << (p["in_range"].get<bool>() ? "" : ", decoded as a reference only")
        << "): " << p["why"].get<std::string>() << "\n";
  }
  if (!report["stream_ends_early"].is_null()) {
    out << "  the stream ends early after frame " << report["stream_ends_early"]["after_frame"].get<int>() << ": "
        << report["stream_ends_early"]["why"].get<std::string>() << "\n";
  }
}
