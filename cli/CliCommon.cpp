// Helpers every command of framvesta-cli shares: opening a file as the
// window does, reporting why it cannot be used, and reading a frame range.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliProgress.h"
#include "extract/FrameNumberText.h"
#include "extract/FrameSource.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegSource.h"
#include "decoder/input/MpegTypes.h"
#include "discs/DvdVideo.h"
#include "drives/DiscImageCheck.h"
#include "drives/VideoCd.h"

void ReportInputError(const std::string& file, const std::string& cause) {
  std::cerr << "framvesta-cli: " << file << ": " << cause << "\n";
}

std::string Plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool MakeFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    std::cerr << "framvesta-cli: cannot create folder " << dir << ": " << (ec ? ec.message() : "not a folder")
              << "\n";
    return false;
  }
  return true;
}

std::shared_ptr<const CPictureNaming> NamingOrReport(const std::string& file, const std::string& prefix,
                                                     const StreamDetails& stream, const std::string& name) {
  NamingSource source;
  source.file = file;
  source.prefix = prefix;
  source.framesPerSecond = stream.framesPerSecond;
  source.firstFrame = stream.firstFrame;
  source.dropFrame = stream.headers.timeCode.drop_frame_flag != 0;
  std::string problem;
  std::shared_ptr<const CPictureNaming> naming =
      CPictureNaming::Make(name.empty() ? CPictureNaming::kDefaultTemplate : name, source, &problem);
  if (!naming) std::cerr << "framvesta-cli: --name \"" << name << "\" " << problem << "\n";
  return naming;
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

namespace {

// The frames a chosen DVD chapter range spans in its title; last < 0: no
// chapter was chosen.
struct FrameWindow {
  int32_t first = 0;
  int32_t last = -1;
};
FrameWindow chapterWindow;

bool ReadChapterRange(const std::string& text, int* a, int* b) {
  const size_t dash = text.find('-');
  try {
    size_t used = 0;
    *a = std::stoi(text.substr(0, dash), &used);
    if (used != (dash == std::string::npos ? text.size() : dash)) return false;
    *b = *a;
    if (dash != std::string::npos) {
      *b = std::stoi(text.substr(dash + 1), &used);
      if (used != text.size() - dash - 1) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return *a >= 1 && *b >= *a;
}

// FILE names a DVD or one of its titles: the title's name, its chapters
// turned into the frame window.
int ResolveDvd(std::string* file, int track, const DvdChoice& choice, std::string* discOut) {
  std::string disc = *file;
  int title = choice.title, angle = choice.angle;
  int namedTitle = 0, namedAngle = 1;
  if (SplitDvdTitleName(*file, &disc, &namedTitle, &namedAngle)) {
    if (choice.title > 0 || choice.angle > 0) {
      ReportInputError(*file, "names a title already; --title and --angle apply to the disc itself");
      return kExitUsage;
    }
    title = namedTitle;
    angle = namedAngle;
  }
  if (track > 0) {
    ReportInputError(*file, "is a DVD; --track applies to a Video CD, --title to a DVD");
    return kExitUsage;
  }
  std::vector<DvdTitleInfo> titles;
  std::string error;
  if (ListDvdTitles(disc, &titles, &error) != DvdListing::Listed) {
    ReportInputError(*file, error);
    return kExitInput;
  }
  if (title == 0) title = MainDvdTitle(titles).number;
  if (angle == 0) angle = 1;
  const auto it = std::find_if(titles.begin(), titles.end(), [&](const DvdTitleInfo& t) { return t.number == title; });
  if (it == titles.end()) {
    ReportInputError(*file, "has no title " + std::to_string(title) + " (the disc holds " +
                                std::to_string(titles.size()) + (titles.size() == 1 ? " title)" : " titles)"));
    return kExitInput;
  }
  if (angle > it->angles) {
    ReportInputError(*file, "title " + std::to_string(title) + " has no angle " + std::to_string(angle) + " (it has " +
                                std::to_string(it->angles) + (it->angles == 1 ? " angle)" : " angles)"));
    return kExitInput;
  }
  if (!choice.chapter.empty()) {
    int a = 0, b = 0;
    if (!ReadChapterRange(choice.chapter, &a, &b)) {
      ReportInputError(*file, "--chapter " + choice.chapter + ": expected A or A-B, chapter numbers counted from 1");
      return kExitUsage;
    }
    if (b > it->chapters) {
      ReportInputError(*file, "title " + std::to_string(title) + " has no chapter " + std::to_string(b) +
                                  " (it has " + std::to_string(it->chapters) + ")");
      return kExitInput;
    }
    chapterWindow.first = static_cast<int32_t>(it->chapterFirstFrame[static_cast<size_t>(a - 1)]);
    chapterWindow.last = static_cast<int32_t>(
        (static_cast<size_t>(b) < it->chapterFirstFrame.size() ? it->chapterFirstFrame[static_cast<size_t>(b)]
                                                                 : it->frames) - 1);
  }
  const std::string name = DvdTitleName(disc, title, angle);
  if (DvdTitleEncrypted(disc, title, angle)) {
    ReportInputError(name, kDvdEncryptedMessage);
    return kExitInput;
  }
  *file = name;
  if (discOut) *discOut = disc;
  return kExitDone;
}

}  // namespace

int ResolveSourceOrReport(std::string* file, int track) { return ResolveSourceOrReport(file, track, DvdChoice{}); }

int ResolveSourceOrReport(std::string* file, int track, const DvdChoice& dvd, std::string* discOut) {
  {
    std::string disc;
    int title = 0, angle = 0;
    if (IsDvdSource(*file) || SplitDvdTitleName(*file, &disc, &title, &angle))
      return ResolveDvd(file, track, dvd, discOut);
  }
  if (dvd.title > 0 || dvd.angle > 0 || !dvd.chapter.empty()) {
    ReportInputError(*file, "--title, --angle and --chapter apply to a DVD only");
    return kExitUsage;
  }
  std::string disc, pathOnDisc;
  if (!SplitDiscPath(*file, &disc, &pathOnDisc)) {
    if (track == 0) return kExitDone;
    ReportInputError(*file, "--track applies to an optical drive or a Video CD image only");
    return kExitUsage;
  }
  if (!pathOnDisc.empty()) {
    if (track == 0) return kExitDone;
    ReportInputError(*file, "names a file on the disc already; --track applies to the disc itself");
    return kExitUsage;
  }
  std::string error;
  if (track > 0) {
    const std::string name = VideoCdTrackName(disc, track, &error);
    if (name.empty()) {
      ReportInputError(*file, error);
      return kExitInput;
    }
    *file = name;
    return kExitDone;
  }
  std::vector<VideoCdTrack> tracks;
  const VideoCdListing listing = ListVideoCdTracks(disc, &tracks, &error);
  // An image-named file that is no CD image is read as what it holds; one
  // that is an image, but a broken one, is refused with what is wrong.
  if (listing == VideoCdListing::DiscUnreadable && !IsOpticalDrive(disc)) {
    const DiscImageLayout layout = InspectDiscImage(disc);
    if (layout.problem.empty() || layout.notAnImage) return kExitDone;
    ReportInputError(*file, layout.problem);
    return kExitInput;
  }
  if (listing != VideoCdListing::Listed) {
    ReportInputError(*file, error);
    return kExitInput;
  }
  const std::string name = FindVideoCdTrack(disc);
  if (name.empty()) {
    ReportInputError(*file, "no Video CD track: the MPEGAV folder holds no .DAT file (nor the MPEG2 folder an .MPG file)");
    return kExitInput;
  }
  *file = name;
  return kExitDone;
}

bool ReadStreamOrReport(const std::string& file, StreamDetails* d, bool quiet) {
  if (const std::string refusal = SourceRefusal(file); !refusal.empty()) {
    ReportInputError(file, refusal);
    return false;
  }
  FILE* probe = OpenMpegSource(file.c_str());
  if (probe == nullptr) {
    ReportInputError(file, std::string("cannot open: ") + std::strerror(errno));
    return false;
  }
  fclose(probe);
  int32_t r = MPEG_OK;
  {
    ScanProgressLine scan(file, quiet);
    r = ReadStreamDetails(file, d, scan.Observer());
  }
  if (r == MPEG_OK) {
    // The stream information of the file in use, as opening it in the window sets it.
    framesPerSecond = d->framesPerSecond;
    lastFrameIndex = d->lastIndex;
    return true;
  }
  ReportInputError(file, r == MPEG_E_READ ? "cannot be read to its end (a read error)"
                         : d->opened    ? "the frames cannot be counted (the end of the file is damaged)"
                                        : DescribeLayerFailure(file, r));
  return false;
}

namespace {

// One frame argument read strictly: false, with a message, when it is neither
// an index nor a time nor a time code, a time where the file has no frame
// rate, or a time code before the file's first frame.
bool ReadFrameArgument(const std::string& file, const char* option, const std::string& text,
                       const StreamDetails& stream, int64_t* frame) {
  const double fps = stream.framesPerSecond;
  const FrameText kind = ParseFrameArgument(text, FrameClock{fps, stream.firstFrame}, frame);
  if (kind == FrameText::Invalid) {
    std::cerr << "framvesta-cli: " << option << " \"" << text
              << "\" is neither a frame index nor a time (62.5, m:s.f, h:m:s.f) nor a time code (hh:mm:ss:ff, "
                 "hh:mm:ss;ff) of this file\n";
    return false;
  }
  if ((kind == FrameText::Time || kind == FrameText::TimeCode) && !(fps > 0)) {
    std::cerr << "framvesta-cli: " << option << " \"" << text << "\": " << file
              << " has no known frame rate, so a time cannot be turned into a frame; give a frame index\n";
    return false;
  }
  if (kind == FrameText::TimeCode && *frame < 0) {
    std::cerr << "framvesta-cli: " << option << " " << text << " lies before the first frame of " << file
              << ", whose time codes start at frame number " << stream.firstFrame << "\n";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// ResolveRange with the names its messages give the two ends.
bool ResolveNamedRange(const std::string& file, const StreamDetails& stream, const std::string& startText,
                       const std::string& endText, const std::string& startName, const std::string& endName,
                       int32_t* start, int32_t* end) {
  int32_t last = stream.lastIndex;
  // A chapter range: its frames counted from its first, named in the title.
  const int32_t offset = chapterWindow.last >= 0 ? std::min(chapterWindow.first, last) : 0;
  if (chapterWindow.last >= 0) last = std::min(chapterWindow.last, last) - offset;
  int64_t first = 0;
  int64_t final = last;
  if (!startText.empty() && !ReadFrameArgument(file, startName.c_str(), startText, stream, &first)) return false;
  if (!endText.empty() && !ReadFrameArgument(file, endName.c_str(), endText, stream, &final)) return false;
  if (first > last) {
    std::cerr << "framvesta-cli: " << startName << " " << startText << " lies past the last frame of " << file
              << (chapterWindow.last >= 0 ? "'s chosen chapters" : "") << " (frames 0 to " << last << ")\n";
    return false;
  }
  // An end past the file is clamped, as a duration longer than the file is.
  if (final > last) final = last;
  *start = static_cast<int32_t>(first) + offset;
  *end = static_cast<int32_t>(final) + offset;
  if (*end >= *start) return true;
  std::cerr << "framvesta-cli: the end frame " << *end << " lies before the start frame "
            << *start << "\n";
  return false;
}

}  // namespace

bool ResolveRange(const std::string& file, const StreamDetails& stream, const std::string& startText,
                  const std::string& endText, int32_t* start, int32_t* end) {
  return ResolveNamedRange(file, stream, startText, endText, "--start", "--end", start, end);
}

bool ResolveRanges(const std::string& file, const StreamDetails& stream, const std::vector<std::string>& texts,
                   std::vector<FrameRange>* ranges) {
  ranges->clear();
  for (const std::string& text : texts) {
    // Times hold colons, never a dash, so the first dash parts the two ends.
    const size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == text.size()) {
      std::cerr << "framvesta-cli: --range " << text << ": expected A-B, two frame indices or times\n";
      return false;
    }
    FrameRange r;
    const std::string name = "--range " + text + ":";
    if (!ResolveNamedRange(file, stream, text.substr(0, dash), text.substr(dash + 1), name + " the start", name + " the end",
                           &r.start, &r.end)) {
      return false;
    }
    ranges->push_back(r);
  }
  return true;
}
