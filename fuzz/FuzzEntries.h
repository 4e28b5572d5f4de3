// What each fuzz target does with one input, shared by the libFuzzer targets
// and the regression tests that replay the inputs they once failed on. The
// decoder and the image readers open paths, so every input is first written
// to a file of its own in a per-process folder under /dev/shm (a memory file
// system; /tmp when it is missing).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>

#include "discs/DvdVideo.h"
#include "image/DibImage.h"
#include "extract/ExtractionJob.h"
#include "extract/FrameShow.h"
#include "extract/FrameSource.h"
#include "image/JpegFile.h"
#include "decoder/input/MpegDecoder.h"
#include "decoder/input/MpegFrameIndex.h"
#include "decoder/input/MpegLayer.h"
#include "decoder/input/MpegSource.h"
#include "drives/DiscImageCheck.h"
#include "drives/VideoCd.h"

class FuzzInputFile {
 public:
  explicit FuzzInputFile(const char* name) {
    const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    dir_ = std::string(root) + "/framvesta-fuzz-" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    path_ = dir_ + "/" + name;
  }
  ~FuzzInputFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  // Replaces the file's contents; false when it cannot be written.
  bool Write(const uint8_t* data, size_t size) const {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// Open, then walk and reconstruct and copy every picture as the decode
// command does, for at most kFuzzMaxPictures pictures so one input stays
// quick; then the same in the decoder's reduced mode.
constexpr int kFuzzMaxPictures = 16;

inline void FuzzDecode(const uint8_t* data, size_t size) {
  FuzzInputFile input("decode.mpg");
  if (!input.Write(data, size)) return;
  CMpegDecoder decoder;
  if (decoder.Open(input.Path().c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return;
  uint16_t widths[3], heights[3];
  decoder.FramePlaneSizes(widths, heights);
  const size_t luma = static_cast<size_t>(widths[0]) * heights[0];
  const size_t chroma = static_cast<size_t>(widths[1]) * heights[1];
  std::vector<uint8_t> frame(luma + 2 * chroma);
  uint8_t* planes[3] = {frame.data(), frame.data() + luma, frame.data() + luma + chroma};
  for (int i = 0; i < kFuzzMaxPictures; ++i) {
    MpegPictureInfo info;
    decoder.GetPicturePos(0, &info);
    decoder.ReconstructPicture();
    uint16_t w[3], h[3];
    decoder.CopyPicture(planes, w, h);
    if (decoder.NextPicture() != MPEG_OK) break;
  }
  // The same pictures in the reduced mode of the shot scan (every other
  // macroblock row of a large picture), read out as the walker reads them.
  CMpegDecoder reduced;
  reduced.SetReducedLuma(true, 2);
  if (reduced.Open(input.Path().c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return;
  reduced.FramePlaneSizes(widths, heights);
  std::vector<uint8_t> small(static_cast<size_t>((widths[0] + 7) / 8) * ((heights[0] + 7) / 8));
  for (int i = 0; i < kFuzzMaxPictures; ++i) {
    reduced.ReconstructPicture();
    uint16_t w = 0, h = 0;
    reduced.CopyReducedLuma(small.data(), &w, &h);
    if (reduced.NextPicture() != MPEG_OK) break;
  }
}

// The first eight bytes choose four frames (signed 16-bit, little-endian);
// the rest is the stream. Each frame is sought, then the stream steps back
// a few frames as the extraction job does, numbers its picture and steps on.
constexpr size_t kFuzzChoiceBytes = 8;

inline void FuzzSeek(const uint8_t* data, size_t size) {
  if (size < kFuzzChoiceBytes) return;
  int16_t targets[4];
  std::memcpy(targets, data, sizeof targets);
  FuzzInputFile input("seek.mpg");
  if (!input.Write(data + kFuzzChoiceBytes, size - kFuzzChoiceBytes)) return;
  CMpegDecoder decoder;
  if (decoder.Open(input.Path().c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return;
  for (int16_t t : targets) {
    if (decoder.SeekFrame(t) < 0) continue;
    for (int back = 0; back < 4; ++back) {
      if (decoder.PrevFrame() != MPEG_OK) break;
    }
    int32_t frame = 0;
    decoder.GetFrameIndex(&frame);
    decoder.NextPicture();
  }
}

// Opens the base layer and counts its frames, as the info command does.
inline void FuzzCount(const uint8_t* data, size_t size) {
  FuzzInputFile input("count.mpg");
  if (!input.Write(data, size)) return;
  CMpegLayer layer;
  if (layer.Open(input.Path().c_str(), 0, 2048) != MPEG_OK) return;
  layer.CountFrames();
}

// The extraction job over a range chosen by the first eight bytes (start,
// length, seek frame, every-n), converting each frame to a colour image
// without writing files.
inline void FuzzExtract(const uint8_t* data, size_t size) {
  if (size < kFuzzChoiceBytes) return;
  uint16_t choice[4];
  std::memcpy(choice, data, sizeof choice);
  FuzzInputFile input("extract.mpg");
  if (!input.Write(data + kFuzzChoiceBytes, size - kFuzzChoiceBytes)) return;
  class Host : public IJobHost {} host;
  JobParameters params;
  params.everyN = choice[3] % 4;
  const int32_t start = choice[0] % 64;
  const int32_t end = start + choice[1] % 32;
  const int32_t seek = choice[2] % 96;
  JobState.store(JOB_CONVERTING);
  ExtractFrames(input.Path(), start, end, seek, host, params);
  JobState.store(JOB_IDLE);
}

// The stream opened with the check of its time codes on: the frame count
// and the check as opening a file in the window does them, the count of
// pictures into an index (forced even where the time codes pass), then a
// few frames walked through that index. The first four bytes choose the
// frames (two 16-bit numbers, little-endian); the rest is the stream.
inline void FuzzNumbering(const uint8_t* data, size_t size) {
  constexpr size_t kChoice = 4;
  if (size < kChoice) return;
  uint16_t choice[2];
  std::memcpy(choice, data, sizeof choice);
  FuzzInputFile input("numbering.mpg");
  if (!input.Write(data + kChoice, size - kChoice)) return;
  ForgetFrameNumbering();
  StreamDetails details;
  ReadStreamDetails(input.Path(), &details, [](int64_t, int64_t) {});
  CMpegDecoder decoder;
  if (decoder.Open(input.Path().c_str(), nullptr, 0, 0, 2048, 2048) != MPEG_OK) return;
  CMpegLayer* layer = decoder.GetLayer(0);
  if (layer->CountFrames() == MPEG_OK) MpegTimeCodesConsistent(*layer);
  CMpegFrameIndex index;
  if (index.Build(*layer) != MPEG_OK || index.Frames() == 0) return;
  const int32_t n = choice[0] % index.Frames();
  if (const MpegIndexedPicture* runIn = index.RunInFor(n)) {
    if (decoder.GoToPicture(runIn->position) == MPEG_OK) {
      for (int i = 0; i < 8 && decoder.NextPicture() == MPEG_OK; ++i) {
        index.FrameAt(CMpegFrameIndex::PlaceOf(layer->position));
      }
    }
  }
  class Host : public IJobHost {} host;
  JobState.store(JOB_PLAYING);
  const int32_t start = choice[1] % 64;
  ShowFrames(input.Path(), start, start + choice[1] % 8, start, host, ShowOptions{});
  JobState.store(JOB_IDLE);
}

// A Windows bitmap file, converted to 24 bits as the image tools do.
inline void FuzzBmp(const uint8_t* data, size_t size) {
  FuzzInputFile input("image.bmp");
  if (!input.Write(data, size)) return;
  CDibImage image;
  if (image.LoadBmp(input.Path())) image.ConvertTo24Bit();
}

// A JPEG file read into a 24-bit image.
inline void FuzzJpeg(const uint8_t* data, size_t size) {
  FuzzInputFile input("image.jpg");
  if (!input.Write(data, size)) return;
  CDibImage image;
  ReadJpegFile(input.Path(), image);
}

// A disc image: the first byte picks its name (.nrg, .bin, .cue or .toc),
// the rest is the file. The structure check runs first, as before every
// open; an image it passes goes on to the CD image library, its Video CD
// listing and the first kilobytes of its largest track, so that a hole in
// the check shows as a fault of the library.
inline void FuzzDiscImage(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static const char* const kNames[4] = {"disc.nrg", "disc.bin", "disc.cue", "disc.toc"};
  FuzzInputFile input(kNames[data[0] % 4]);
  if (!input.Write(data + 1, size - 1)) return;
  NeroImageProblem(data + 1, size - 1, size - 1);
  if (!InspectDiscImage(input.Path()).problem.empty()) return;
  const std::string track = FindVideoCdTrack(input.Path());
  if (track.empty()) return;
  std::string disc;
  std::string pathOnDisc;
  if (!SplitDiscPath(track, &disc, &pathOnDisc)) return;
  if (FILE* f = OpenVideoCdFile(disc, pathOnDisc)) {
    char buffer[4096];
    for (int i = 0; i < 4 && std::fread(buffer, 1, sizeof buffer, f) > 0; ++i) {
    }
    std::fclose(f);
  }
}

// A DVD's IFO files through libdvdread and our walk of them: the input is a
// two-byte big-endian length n, then n bytes of VIDEO_TS.IFO, then the
// bytes of VTS_01_0.IFO. The VOB file beside them holds 48 sectors cycling
// through the title set's bytes, so that the walk of interleaved units reads
// navigation packs the input shapes. Every title is listed, opened with each
// of its angles and read for up to 64 KB.
inline void FuzzDvdIfo(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t vmgSize = std::min<size_t>(size - 2, (static_cast<size_t>(data[0]) << 8) | data[1]);
  const uint8_t* vmg = data + 2;
  const uint8_t* vts = vmg + vmgSize;
  const size_t vtsSize = size - 2 - vmgSize;
  const char* root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string dir = std::string(root) + "/framvesta-fuzz-dvd-" + std::to_string(getpid());
  const std::string ts = dir + "/VIDEO_TS";
  mkdir(dir.c_str(), 0700);
  mkdir(ts.c_str(), 0700);
  auto write = [](const std::string& path, const uint8_t* bytes, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (n > 0) std::fwrite(bytes, 1, n, f);
    std::fclose(f);
  };
  write(ts + "/VIDEO_TS.IFO", vmg, vmgSize);
  write(ts + "/VTS_01_0.IFO", vts, vtsSize);
  std::vector<uint8_t> vob(48 * 2048);
  for (size_t i = 0; i < vob.size() && vtsSize > 0; ++i) vob[i] = vts[i % vtsSize];
  write(ts + "/VTS_01_1.VOB", vob.data(), vob.size());
  std::vector<DvdTitleInfo> titles;
  std::string error;
  if (ListDvdTitles(dir, &titles, &error) == DvdListing::Listed) {
    std::vector<char> buffer(64 * 1024);
    for (const DvdTitleInfo& t : titles) {
      for (int angle = 1; angle <= std::min(t.angles, 9); ++angle) {
        if (FILE* f = OpenDvdTitle(dir, t.number, angle)) {
          while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
          }
          std::fclose(f);
        }
        // The cells placed in the joined stream, and the title numbered by
        // them when its time codes ask for it.
        std::vector<DvdStreamCell> cells;
        ReadDvdTitleCells(dir, t.number, angle, &cells);
        const bool opener = MpegSourceOpenerInstalled();
        if (!opener) InstallVideoCdSources();
        StreamDetails details;
        ReadStreamDetails(DvdTitleName(dir, t.number, angle), &details);
        if (!opener) InstallMpegSourceOpener(nullptr);
      }
    }
  }
  for (const char* name : {"/VIDEO_TS.IFO", "/VTS_01_0.IFO", "/VTS_01_1.VOB"}) std::remove((ts + name).c_str());
  rmdir(ts.c_str());
  rmdir(dir.c_str());
}
