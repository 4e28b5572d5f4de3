// A source whose reads start failing during a conversion (a disc taken
// out, a sector that cannot be read): the job ends with a read error, and
// every picture it wrote is whole, the same bytes as the conversion of the
// intact source writes; on one thread and across several decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "decoder/input/MpegSource.h"
#include "drives/VideoCd.h"
#include "extract/ExtractionJob.h"
#include "tests/support/HookedFile.h"
#include "tests/support/TestPaths.h"

namespace {

// Reads of files named ".../pulled.mpg" fail with EIO from this byte on
// (none while it is negative).
std::atomic<int64_t> g_pulledFrom{-1};

// The hook of pulled.mpg: reads stop short of g_pulledFrom and fail there.
bool PulledRead(FILE* f, size_t* size) {
  const int64_t from = g_pulledFrom.load();
  if (from >= 0) {
    const int64_t at = ftello(f);
    if (at >= from) {
      errno = EIO;
      return false;
    }
    *size = std::min<size_t>(*size, static_cast<size_t>(from - at));
  }
  return true;
}

FILE* PulledOpener(const char* name, bool* claimed) {
  return OpenHookedFile<&PulledRead>(name, "/pulled.mpg", claimed);
}

struct Outcome {
  JobSummary summary;
  std::map<std::string, std::string> files;
};

// The conversion of frames 0 to 49 with reads failing from byte pullFrom on.
Outcome Convert(const std::string& path, int32_t threads, int64_t pullFrom) {
  ScratchDir dir;
  JobParameters params;
  params.writeFiles = true;
  params.outputFolder = dir.Path().string();
  params.threads = threads;
  params.runFrames = 8;
  struct : IJobHost {
    bool WantsImages() const override { return false; }
  } host;
  Outcome o;
  g_pulledFrom.store(pullFrom);
  ExtractFrames(path, 0, 49, 0, host, params, &o.summary);
  g_pulledFrom.store(-1);
  o.files = FilesIn(dir.Path());
  return o;
}

TEST(SourceReadError, AReadThatFailsMidJobEndsItWithWholePictures) {
  ScratchDir source;
  const std::string pulled = source.File("pulled.mpg");
  std::filesystem::copy_file(FixturePath("mpeg1_system.mpg"), pulled);
  const bool hadOpener = MpegSourceOpenerInstalled();
  InstallMpegSourceOpener(&PulledOpener);
  // The intact conversion first: it counts the frames, and the job that
  // follows takes the numbering it remembered, so that its reads are the
  // walk's own and the failure lands in the middle of the walk wherever the
  // decoders have got to.
  const Outcome intact = Convert(pulled, 1, -1);
  ASSERT_EQ(intact.files.size(), 50u);
  EXPECT_FALSE(intact.summary.endedEarly);
  std::map<std::string, std::string> oneDecoder;
  for (const int32_t threads : {1, 4}) {
    const Outcome cut = Convert(pulled, threads, static_cast<int64_t>(std::filesystem::file_size(pulled) / 2));
    EXPECT_TRUE(cut.summary.endedEarly) << threads;
    EXPECT_EQ(cut.summary.endCauseCode, JobSummary::EndCause::ReadError) << threads << ": " << cut.summary.endCause;
    EXPECT_EQ(cut.summary.endCause, "the source cannot be read there (a read error)") << threads;
    EXPECT_EQ(cut.summary.damagedPictures, 0) << threads;
    EXPECT_GE(cut.files.size(), 10u) << threads;
    EXPECT_LT(cut.files.size(), intact.files.size()) << threads;
    for (const auto& [name, bytes] : cut.files) {
      ASSERT_TRUE(intact.files.count(name)) << threads << ": " << name;
      EXPECT_TRUE(intact.files.at(name) == bytes) << threads << ": " << name << " is not whole";
    }
    // The reads fail at the same byte whatever the threads: across several
    // decoders the job keeps every picture before it, as one decoder does.
    if (threads == 1) {
      oneDecoder = cut.files;
    } else {
      EXPECT_TRUE(cut.files == oneDecoder) << threads << ": " << cut.files.size() << " pictures against "
                                           << oneDecoder.size() << " on one decoder";
    }
  }
  if (hadOpener) {
    InstallVideoCdSources();
  } else {
    InstallMpegSourceOpener(nullptr);
  }
}

}  // namespace
