// Frame rate table and the stream information the front ends show: frame
// count and rate, and how the frames of a file are numbered.
#include "extract/FrameSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegInputFile.h"
#include "decoder/input/MpegScanProgress.h"
#include "decoder/input/MpegSource.h"
#include "discs/DvdVideo.h"

double framesPerSecond = 0.0;
int32_t lastFrameIndex = 0;

// An unlisted code gives 0, and a time typed as m:s then becomes frame 0 whatever it says, because
// its seconds are multiplied by this rate.
double ApplicationFrameRate(int32_t frameRateCode) {
  switch (frameRateCode) {
    case 1: return 23.976;
    case 2: return 24;
    case 3: return 25;
    case 4: return 29.97;
    case 5: return 30;
    case 6: return 50;
    case 7: return 59.94;
    case 8: return 60;
    default: return 0;
  }
}

std::string SourceRefusal(const std::string& path) {
  const MpegInputKind kind = ClassifyInput(path.c_str());
  if (kind == MpegInputKind::Missing || IsReadableInput(kind)) return {};
  // An optical drive is read through the installed opener of disc sources.
  if (kind == MpegInputKind::BlockDevice && MpegSourceOpenerInstalled()) return {};
  // Stands for a kind the switch below does not name, so the sentence is complete in every case.
  const char* what = "a special file";
  switch (kind) {
    // Returns its own wording, since the closing sentence about reading at any position would not
    // help with a folder.
    case MpegInputKind::Directory: return "is a folder, not a video file";
    case MpegInputKind::CharacterDevice: what = "a character device"; break;
    case MpegInputKind::BlockDevice: what = "a block device"; break;
    case MpegInputKind::Fifo: what = "a FIFO (named pipe)"; break;
    case MpegInputKind::Socket: what = "a socket"; break;
    default: break;
  }
  return std::string("is ") + what + ", not a regular file (video is read from files that can be read at any position)";
}

namespace {

// The numbering found for the last files read.
struct NumberingEntry {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  std::shared_ptr<const CMpegFrameIndex> index;
  std::shared_ptr<const CMpegCellNumbering> cells;
};

constexpr size_t kRememberedFiles = 4;
// Guards the list below, which keeps the newest entry at the front.
std::mutex numberingLock;
std::deque<NumberingEntry> numbering;

// A track or title named below a disc ("disc.cue/MPEGAV/AVSEQ01.DAT",
// "movie.iso/TITLE02") is identified by its name and the disc's file: an
// image that changes gets a new size or time. A drive's disc can change
// under the same device; the window forgets the numbering when it does.
bool IdentifyFile(const std::string& path, NumberingEntry* e) {
  struct stat st {};
  std::string file = path;
  while (stat(file.c_str(), &st) != 0) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    file.erase(slash);
  }
  e->path = path;
  e->device = st.st_dev;
  e->inode = st.st_ino;
  e->size = st.st_size;
  e->modified = st.st_mtim;
  return true;
}

bool SameFile(const NumberingEntry& a, const NumberingEntry& b) {
  return a.path == b.path && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

void RememberNumbering(const std::string& path, std::shared_ptr<const CMpegFrameIndex> index,
                       std::shared_ptr<const CMpegCellNumbering> cells = nullptr) {
  NumberingEntry e;
  if (!IdentifyFile(path, &e)) return;
  e.index = std::move(index);
  e.cells = std::move(cells);
  std::lock_guard<std::mutex> lock(numberingLock);
  std::erase_if(numbering, [&](const NumberingEntry& n) { return n.path == path; });
  numbering.push_front(std::move(e));
  if (numbering.size() > kRememberedFiles) numbering.pop_back();
}

bool RecallNumbering(const std::string& path, std::shared_ptr<const CMpegFrameIndex>* index,
                     std::shared_ptr<const CMpegCellNumbering>* cells) {
  NumberingEntry e;
  if (!IdentifyFile(path, &e)) return false;
  std::lock_guard<std::mutex> lock(numberingLock);
  for (const NumberingEntry& n : numbering) {
    if (SameFile(n, e)) {
      *index = n.index;
      if (cells) *cells = n.cells;
      return true;
    }
  }
  return false;
}

// Fields shown per coded frame over the first frames of the stream (up to
// two GOPs), ISO/IEC 13818-2 clause 6.3.10: a frame of an interlaced
// sequence shows two fields, three with repeat_first_field; a frame of a
// progressive sequence shows once, twice or three times. 3:2 pulldown film
// shows five fields for every two frames: four coded frames per five shown.
// The layer returns to its picture. 0 when nothing was measured.
double ShownFramesPerCodedFrame(CMpegLayer& layer) {
  if (!layer.isMpeg2) return 0;
  constexpr int32_t kLookFrames = 32;
  const MpegPictureSnapshot snap = layer.TakeSnapshot();
  int32_t coded = 0;
  int32_t shownFields = 0;
  int32_t gops = 0;
  const bool progressiveSequence = layer.headers.progressive_sequence != 0;
  for (int32_t r = MPEG_OK; r == MPEG_OK && coded < kLookFrames; r = layer.NextFrame()) {
    if (layer.position.pictureCounter == 1 && coded > 0 && ++gops == 2) break;
    const MpegHeaders& h = layer.headers;
    ++coded;
    if (h.picture_structure != FRAME_PICTURE) {
      shownFields += 2;
    } else if (progressiveSequence) {
      shownFields += 2 * (1 + h.repeat_first_field + (h.repeat_first_field && h.top_field_first ? 1 : 0));
    } else {
      shownFields += 2 + h.repeat_first_field;
    }
  }
  layer.RestoreSnapshot(snap);
  return coded > 0 ? shownFields / 2.0 / coded : 0;
}

// The numbering of a DVD title by its cells, when the name opens one and
// its cells' playback times agree with its time codes; null otherwise (the
// pictures are counted then).
std::shared_ptr<const CMpegCellNumbering> CellNumberingOf(const std::string& path, CMpegLayer& layer) {
  std::vector<DvdStreamCell> found;
  if (!layer.reader.IsSystemStream() || !ReadDvdSourceCells(path.c_str(), &found)) return nullptr;
  std::vector<MpegCell> cells;
  for (DvdStreamCell& c : found) cells.push_back(MpegCell{c.begin, c.end, c.frames, std::move(c.vobuStarts)});
  auto numbering = std::make_shared<CMpegCellNumbering>();
  if (!numbering->Build(layer, std::move(cells))) return nullptr;
  return numbering;
}

}  // namespace

int32_t ReadStreamDetails(const std::string& path, StreamDetails* details, const MpegScanProgress& progress) {
  CMpegDecoder decoder;
  const int32_t opened = decoder.Open(path.c_str(), nullptr, 0, 0, 2048, 2048);
  if (opened != MPEG_OK) return opened;
  details->opened = true;
  CMpegLayer* base = decoder.GetLayer(0);
  StreamDetails d;
  d.opened = true;
  d.headers = *decoder.GetHeaders();
  d.systemStream = base->reader.IsSystemStream();
  if (d.systemStream) d.videoStreamId = 0xE0 + base->streamNumber;
  d.isMpeg2 = base->isMpeg2;
  // ISO/IEC 13818-2 clause 6.3.3: frame_rate_value = the table rate times
  // (frame_rate_extension_n + 1) / (frame_rate_extension_d + 1).
  d.framesPerSecond = ApplicationFrameRate(d.headers.frame_rate_code);
  if (d.isMpeg2) {
    d.framesPerSecond *= (d.headers.frame_rate_extension_n + 1.0) / (d.headers.frame_rate_extension_d + 1.0);
  }
  // Every coded frame is one still: for film shown with 3:2 pulldown the
  // stills come at the film rate.
  if (std::fabs(ShownFramesPerCodedFrame(*base) - 1.25) < 0.02) {
    d.pulldown = true;
    d.framesPerSecond *= 0.8;
  }
  int32_t counted = MPEG_OK;
  if (base->lastFrame < 0) counted = base->CountFrames();
  d.firstFrame = base->firstFrame;
  if (counted == MPEG_OK && MpegTimeCodesConsistent(*base)) {
    d.lastIndex = base->lastFrame - base->firstFrame;
  } else if (auto cells = CellNumberingOf(path, *base)) {
    d.lastIndex = cells->Frames() - 1;
    d.cellNumbering = std::move(cells);
  } else {
    // The time codes cannot number the frames: count the pictures.
    auto index = std::make_shared<CMpegFrameIndex>();
    const int32_t built = index->Build(*base, progress);
    if (built != MPEG_OK || index->Frames() == 0) return counted != MPEG_OK ? counted : MPEG_E_STREAM;
    d.lastIndex = index->Frames() - 1;
    d.frameIndex = std::move(index);
  }
  // A read that failed (a disc taken out, a sector that cannot be read) or
  // a stopped scan ends the counting early, as the end of the file would:
  // what was counted is not the stream.
  if (MpegScansStopped() || (base->file != nullptr && std::ferror(base->file))) return MPEG_E_READ;
  RememberNumbering(path, d.frameIndex, d.cellNumbering);
  *details = d;
  return MPEG_OK;
}

// An index already handed out stays alive through its shared pointer.
void ForgetFrameNumbering() {
  std::lock_guard<std::mutex> lock(numberingLock);
  numbering.clear();
}

std::shared_ptr<const CMpegFrameIndex> FrameNumberingFor(const std::string& path, bool* failed,
                                                        const MpegScanProgress& progress,
                                                        std::shared_ptr<const CMpegCellNumbering>* cells) {
  if (failed) *failed = false;
  if (cells) cells->reset();
  std::shared_ptr<const CMpegFrameIndex> index;
  if (RecallNumbering(path, &index, cells)) return index;
  StreamDetails d;
  if (ReadStreamDetails(path, &d, progress) != MPEG_OK) {
    if (failed) *failed = true;
    return nullptr;
  }
  if (cells) *cells = d.cellNumbering;
  return d.frameIndex;
}

// Skips the time code check and replaces the null entry that opening may have stored, so later
// calls of FrameNumberingFor get the counted index.
std::shared_ptr<const CMpegFrameIndex> CountFrameNumbering(const std::string& path) {
  CMpegDecoder decoder;
  if (decoder.Open(path.c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return nullptr;
  auto index = std::make_shared<CMpegFrameIndex>();
  if (index->Build(*decoder.GetLayer(0)) != MPEG_OK || index->Frames() == 0) return nullptr;
  RememberNumbering(path, index);
  return index;
}

int32_t ReadStreamInfo(const std::string& path, double* rate, int32_t* lastIndex) {
  StreamDetails d;
  const int32_t r = ReadStreamDetails(path, &d);
  if (r != MPEG_OK) return r;
  *rate = d.framesPerSecond;
  *lastIndex = d.lastIndex;
  return MPEG_OK;
}

// A file of a single frame also gives 0; only the untouched *rate marks a failure.
int32_t GetStreamInfo(const std::string& path, double* rate) {
  double fps = 0;
  int32_t last = 0;
  if (ReadStreamInfo(path, &fps, &last) != MPEG_OK) return 0;
  *rate = fps;
  return last;
}
