// A source whose reads start failing during a conversion (a disc taken
// out, a sector that cannot be read): the job ends with a read error, and
// every picture it wrote is whole, the same bytes as the conversion of the
// intact source writes; on one thread and across several decoders.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "decoder/input/MpegSource.h"
#include "drives/VideoCd.h"
#include "extract/ExtractionJob.h"
#include "tests/support/TestPaths.h"

namespace {

// Reads of files named ".../pulled.mpg" fail with EIO once armed.
std::atomic<bool> g_pulled{false};

ssize_t PulledRead(void* cookie, char* to, size_t size) {
  if (g_pulled.load()) {
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(std::fread(to, 1, size, static_cast<FILE*>(cookie)));
}

int PulledSeek(void* cookie, off64_t* offset, int whence) {
  FILE* f = static_cast<FILE*>(cookie);
  if (fseeko(f, *offset, whence) != 0) return -1;
  *offset = ftello(f);
  return 0;
}

int PulledClose(void* cookie) { return std::fclose(static_cast<FILE*>(cookie)); }

FILE* PulledOpener(const char* name, bool* claimed) {
  const std::string n = name;
  *claimed = n.size() >= 11 && n.compare(n.size() - 11, 11, "/pulled.mpg") == 0;
  if (!*claimed) return nullptr;
  FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return nullptr;
  cookie_io_functions_t io{};
  io.read = &PulledRead;
  io.seek = &PulledSeek;
  io.close = &PulledClose;
  return fopencookie(f, "rb", io);
}

// Arms the failure once `after` pictures are written.
class PullingHost : public IJobHost {
 public:
  explicit PullingHost(int32_t after) : after_(after) {}
  bool WantsImages() const override { return false; }
  void PictureWritten(const std::string&, int32_t) override {
    if (after_ >= 0 && ++written_ >= after_) g_pulled.store(true);
  }

 private:
  int32_t after_;
  int32_t written_ = 0;
};

struct Outcome {
  JobSummary summary;
  std::map<std::string, std::string> files;
};

Outcome Convert(const std::string& path, int32_t threads, int32_t pullAfter) {
  ScratchDir dir;
  JobParameters params;
  params.writeFiles = true;
  params.outputFolder = dir.Path().string();
  params.threads = threads;
  params.runFrames = 8;
  PullingHost host(pullAfter);
  g_pulled.store(false);
  Outcome o;
  ExtractFrames(path, 0, 49, 0, host, params, &o.summary);
  g_pulled.store(false);
  o.files = FilesIn(dir.Path());
  return o;
}

TEST(SourceReadError, AReadThatFailsMidJobEndsItWithWholePictures) {
  ScratchDir source;
  const std::string pulled = source.File("pulled.mpg");
  std::filesystem::copy_file(FixturePath("mpeg1_system.mpg"), pulled);
  const bool hadOpener = MpegSourceOpenerInstalled();
  InstallMpegSourceOpener(&PulledOpener);
  const Outcome intact = Convert(pulled, 1, -1);
  ASSERT_EQ(intact.files.size(), 50u);
  EXPECT_FALSE(intact.summary.endedEarly);
  for (const int32_t threads : {1, 4}) {
    const Outcome cut = Convert(pulled, threads, 10);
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
  }
  if (hadOpener) {
    InstallVideoCdSources();
  } else {
    InstallMpegSourceOpener(nullptr);
  }
}

}  // namespace
