// The conversion across several decoders against the job on one thread: the
// same file names with the same bytes, the same frames told to the host in
// the same order, the same damage and the same end, on every fixture, in
// every way of choosing and making the pictures, with runs cut short so
// that the small fixtures are cut at every kind of picture; and what a stop
// keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "extract/ExtractionJob.h"
#include "extract/FrameSource.h"
#include "extract/FrameWalker.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

// A walk's end as a failing comparison shows it.
void PrintTo(const WalkEnd& end, std::ostream* os) {
  *os << "WalkEnd{how " << static_cast<int>(end.how) << ", next " << end.next << "}";
}

namespace {

// What a job tells its host, in order.
class RecordingHost : public IJobHost {
 public:
  bool WantsImages() const override { return false; }
  void FrameShown(const ShownFrame& frame) override {
    events.push_back("frame " + std::to_string(frame.index) + (frame.intra ? " I" : "") +
                     (frame.saved ? " saved" : ""));
  }
  void PictureWritten(const std::string& path, int32_t index) override {
    events.push_back("written " + fs::path(path).filename().string() + " " + std::to_string(index));
  }
  void PictureNotWritten(const std::string& path, int32_t, const std::string& why) override {
    events.push_back("not written " + fs::path(path).filename().string() + ": " + why);
  }
  std::vector<std::string> events;
};

struct Outcome {
  WalkEnd result;
  JobSummary summary;
  std::vector<std::string> events;
  std::map<std::string, std::string> files;
};

Outcome Convert(const std::string& path, int32_t start, int32_t end, const JobParameters& base, int32_t threads,
                int32_t runFrames, int32_t seek = -1) {
  ScratchDir dir;
  JobParameters params = base;
  params.writeFiles = true;
  params.outputFolder = dir.Path().string();
  params.threads = threads;
  params.runFrames = runFrames;
  RecordingHost host;
  Outcome o;
  o.result = ExtractFrames(path, start, end, seek < 0 ? start : seek, host, params, &o.summary);
  o.events = std::move(host.events);
  o.files = FilesIn(dir.Path());
  return o;
}

std::string Describe(const PictureDamage& d) {
  return std::to_string(d.index) + "/" + std::to_string(d.pictureType) + "/" + std::to_string(d.structure) + "/" +
         (d.inRange ? "in" : "out") + "/" + std::to_string(static_cast<int>(d.kind)) + "/" + std::to_string(d.code);
}

void ExpectSameOutcome(const Outcome& serial, const Outcome& across) {
  EXPECT_EQ(across.result, serial.result);
  EXPECT_EQ(across.events, serial.events);
  std::vector<std::string> a, b;
  for (const auto& [name, bytes] : serial.files) a.push_back(name);
  for (const auto& [name, bytes] : across.files) b.push_back(name);
  ASSERT_EQ(b, a) << "the file names differ";
  for (const auto& [name, bytes] : serial.files) EXPECT_TRUE(across.files.at(name) == bytes) << name;
  const JobSummary& s = serial.summary;
  const JobSummary& p = across.summary;
  EXPECT_EQ(p.framesShown, s.framesShown);
  EXPECT_EQ(p.filesWritten, s.filesWritten);
  EXPECT_EQ(p.filesFailed, s.filesFailed);
  EXPECT_EQ(p.lastIndex, s.lastIndex);
  EXPECT_EQ(p.stopped, s.stopped);
  EXPECT_EQ(p.decodeError, s.decodeError);
  EXPECT_EQ(p.decodeErrorCode, s.decodeErrorCode);
  EXPECT_EQ(p.endedEarly, s.endedEarly);
  EXPECT_EQ(p.endCause, s.endCause);
  EXPECT_EQ(p.damagedPictures, s.damagedPictures);
  std::vector<std::string> da, db;
  for (const PictureDamage& d : s.damage) da.push_back(Describe(d));
  for (const PictureDamage& d : p.damage) db.push_back(Describe(d));
  EXPECT_EQ(db, da);
}

int32_t LastIndex(const std::string& path) {
  double rate = 0;
  int32_t last = 0;
  EXPECT_EQ(ReadStreamInfo(path, &rate, &last), MPEG_OK) << path;
  return last;
}

struct Mode {
  const char* name;
  int32_t everyN;
  SaveType saveType;
  PictureFormat format;
  Smoothing smoothing;
  int32_t brightness;
  bool deinterlace;
};

// Every way of choosing and making the pictures.
const Mode kModes[] = {
    {"every frame, JPEG", 0, SaveType::EveryNth, PictureFormat::Jpeg, Smoothing::None, 100, false},
    {"every third, BMP, strong smoothing", 3, SaveType::EveryNth, PictureFormat::Bmp, Smoothing::Strong, 100, false},
    {"intra only, JPEG, darker", 0, SaveType::IntraOnly, PictureFormat::Jpeg, Smoothing::None, 70, false},
    {"every second, PNG, weak smoothing, deinterlaced", 2, SaveType::EveryNth, PictureFormat::Png, Smoothing::Weak,
     100, true},
};

JobParameters ParamsOf(const Mode& m) {
  JobParameters p;
  p.everyN = m.everyN;
  p.saveType = m.saveType;
  p.format = m.format;
  p.smoothing = m.smoothing;
  p.jpegQuality = 85;
  if (m.deinterlace) p.still.deinterlace = DeinterlaceMode::Blend;
  return p;
}

// Every fixture in every mode: the whole file and a range that starts and
// ends inside a GOP, across two decoders in runs of five frames and across
// sixteen in runs of three (cuts at any kind of picture), and across three
// in runs of 13 (cuts moved to intra pictures).
class AcrossRuns : public ::testing::TestWithParam<std::string> {};

TEST_P(AcrossRuns, WritesWhatOneDecoderWrites) {
  const std::string path = FixturePath(GetParam());
  const int32_t last = LastIndex(path);
  struct Range { int32_t start, end; };
  std::vector<Range> ranges{{0, last}};
  if (last >= 12) ranges.push_back({5, last - 4});
  for (const Mode& mode : kModes) {
    SetBrightness(mode.brightness);
    const JobParameters params = ParamsOf(mode);
    for (const Range& r : ranges) {
      const Outcome serial = Convert(path, r.start, r.end, params, 1, 0);
      for (const auto& [threads, runFrames] : {std::pair{2, 5}, std::pair{16, 3}}) {
        SCOPED_TRACE(std::string(mode.name) + ", frames " + std::to_string(r.start) + " to " +
                     std::to_string(r.end) + ", " + std::to_string(threads) + " threads, runs of " +
                     std::to_string(runFrames));
        ExpectSameOutcome(serial, Convert(path, r.start, r.end, params, threads, runFrames));
      }
      if (&mode == &kModes[0]) {
        // Runs of 13 frames: most cuts move to an intra picture within the
        // run after them, and those runs start there without a run-in.
        for (const int32_t runFrames : {4, 13}) {
          SCOPED_TRACE(std::string(mode.name) + ", frames " + std::to_string(r.start) + " to " +
                       std::to_string(r.end) + ", 3 threads, runs of " + std::to_string(runFrames));
          ExpectSameOutcome(serial, Convert(path, r.start, r.end, params, 3, runFrames));
        }
      }
    }
  }
  SetBrightness(100);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AcrossRuns, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& info) { return TestNameOf(info.param); });

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Noise in the middle of pictures of several GOPs (no start code in it).
std::string WithNoise(std::string bytes) {
  const size_t size = bytes.size();
  for (size_t at : {size / 5, size / 2, size * 3 / 4}) {
    for (size_t k = 0; k < 300; ++k) bytes[at + k] = static_cast<char>(0x5A ^ (k * 37));
  }
  return bytes;
}

// Streams the runs cannot all take as they come: a picture whose slices are
// overwritten with noise (its store keeps older samples where the slices
// broke, which a run that began later does not have), a file cut inside a
// GOP (the walk ends early), a stream whose picture size changes twice, and
// a start after the range's first frame (the window goes on from where a
// stop left it).
TEST(AcrossRuns, DamagedAndChangingStreamsAsOneDecoderHasThem) {
  ScratchDir dir;
  const std::string clean = ReadBytes(FixturePath("mpeg2_gops.m2v"));
  struct Case { std::string name; std::string bytes; int32_t seekOffset; };
  std::vector<Case> cases;
  cases.push_back({"damaged.m2v", WithNoise(clean), 0});
  cases.push_back({"cut.m2v", clean.substr(0, clean.size() * 2 / 3 + 1234), 0});
  cases.push_back({"sizes.m2v", ReadBytes(FixturePath("size_change_a.m2v")) +
                                    ReadBytes(FixturePath("size_change_b.m2v")) +
                                    ReadBytes(FixturePath("size_change_c.m2v")), 0});
  cases.push_back({"resumed.m2v", clean, 31});
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    WriteBytes(path, c.bytes);
    ForgetFrameNumbering();
    double rate = 0;
    int32_t last = 0;
    ASSERT_EQ(ReadStreamInfo(path, &rate, &last), MPEG_OK) << c.name;
    // The cut file's frames run past its end by its last time code.
    const int32_t end = c.name == "cut.m2v" ? 99 : last;
    for (const Mode& mode : {kModes[0], kModes[1]}) {
      const JobParameters params = ParamsOf(mode);
      const Outcome serial = Convert(path, 0, end, params, 1, 0, c.seekOffset);
      for (const auto& [threads, runFrames] : {std::pair{2, 7}, std::pair{16, 4}}) {
        SCOPED_TRACE(c.name + ", " + mode.name + ", " + std::to_string(threads) + " threads, runs of " +
                     std::to_string(runFrames));
        ExpectSameOutcome(serial, Convert(path, 0, end, params, threads, runFrames, c.seekOffset));
      }
    }
  }
  ForgetFrameNumbering();
}

// A job of one run (one thread; two, where one walker is planned) has the
// damage of every picture its walk decoded, those decoded past the range's
// end as references among them, as a walk that only looks at the frames
// has it.
TEST(AcrossRuns, OneRunHasTheDamageOfItsWholeWalk) {
  ScratchDir dir;
  std::string bytes = ReadBytes(FixturePath("mpeg2_gops.m2v"));
  // Noise in the second half of every fourth P picture (a picture past the
  // range's end is decoded only when it is a reference).
  std::vector<size_t> pictures;
  for (size_t at = 0; at + 6 < bytes.size(); ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == 0) pictures.push_back(at);
  }
  int32_t pPictures = 0;
  for (size_t k = 0; k + 1 < pictures.size(); ++k) {
    const int type = (static_cast<uint8_t>(bytes[pictures[k] + 5]) >> 3) & 7;  // picture_coding_type
    if (type != 2 || pPictures++ % 4 != 1) continue;
    const size_t from = (pictures[k] + pictures[k + 1]) / 2;
    for (size_t i = 0; i < 40 && from + i < pictures[k + 1]; ++i) bytes[from + i] = static_cast<char>(0x5A ^ (i * 37));
  }
  const std::string path = dir.File("damaged.m2v");
  WriteBytes(path, bytes);
  ForgetFrameNumbering();
  const int32_t last = LastIndex(path);
  JobParameters params;
  params.everyN = 10;
  bool pastEnd = false;
  // Every third frame: each P picture lies less than three frames past one
  // of the ends.
  for (int32_t end = 1; end < last; end += 3) {
    FrameWalkOptions o;
    o.ranges = {FrameRange{0, end}};
    JobSummary walk;
    WalkFrames(path, 0, o, [](const WalkedFrame&) {}, walk);
    std::vector<std::string> expected;
    for (const PictureDamage& d : walk.damage) {
      expected.push_back(Describe(d));
      pastEnd = pastEnd || d.index > end;
    }
    for (const int32_t threads : {1, 2}) {
      SCOPED_TRACE("frames 0 to " + std::to_string(end) + ", " + std::to_string(threads) + " threads");
      const Outcome o = Convert(path, 0, end, params, threads, 0);
      std::vector<std::string> got;
      for (const PictureDamage& d : o.summary.damage) got.push_back(Describe(d));
      EXPECT_EQ(got, expected);
      EXPECT_EQ(o.summary.damagedPictures, static_cast<int32_t>(expected.size()));
    }
  }
  EXPECT_TRUE(pastEnd) << "no range of the table ends before a damaged picture its walk decodes";
  ForgetFrameNumbering();
}

// Streams whose time codes do not number their frames, or which start
// inside the data: joined after the ISO end code, cut at the head, all-zero
// time codes, time codes that jump forward. Every run starts wherever the counted
// numbering puts it, and the runs write what one decoder writes.
TEST(AcrossRuns, CountedStreamsAsOneDecoderHasThem) {
  ScratchDir dir;
  const std::string gops = ReadBytes(FixturePath("mpeg2_gops.m2v"));
  std::string zeroCodes = gops;
  for (size_t i = 0; i + 8 < zeroCodes.size(); ++i) {
    if (zeroCodes.compare(i, 4, std::string("\0\0\1\xB8", 4)) == 0) {
      // time_code: everything but the marker bit zero (ISO/IEC 13818-2 clause 6.2.2.6).
      zeroCodes[i + 4] = 0;
      zeroCodes[i + 5] = 0x08;
      zeroCodes[i + 6] = 0;
      zeroCodes[i + 7] = static_cast<char>(zeroCodes[i + 7] & 0x7F);
    }
  }
  const std::string mplex = ReadBytes(FixturePath("mplex_dvd.mpg"));
  const std::string dvd = ReadBytes(FixturePath("mpeg2_dvd.mpg"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"joined.mpg", mplex + mplex},
      {"head_cut.mpg", dvd.substr(30000)},
      {"head_cut.m2v", gops.substr(23456)},
      {"zero_codes.m2v", zeroCodes},
      {"jump.m2v", ReadBytes(FixturePath("mpeg2_es.m2v")) + ReadBytes(FixturePath("timecode_late.m2v"))},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    ForgetFrameNumbering();
    StreamDetails d;
    ASSERT_EQ(ReadStreamDetails(path, &d), MPEG_OK) << name;
    for (const Mode& mode : {kModes[0], kModes[1]}) {
      const JobParameters params = ParamsOf(mode);
      const Outcome serial = Convert(path, 0, d.lastIndex, params, 1, 0);
      for (const auto& [threads, runFrames] : {std::pair{2, 7}, std::pair{3, 5}, std::pair{16, 4}}) {
        SCOPED_TRACE(name + ", " + mode.name + ", " + std::to_string(threads) + " threads, runs of " +
                     std::to_string(runFrames));
        ExpectSameOutcome(serial, Convert(path, 0, d.lastIndex, params, threads, runFrames));
      }
    }
  }
  ForgetFrameNumbering();
}

// Stops after some frames were told: through JobState (a stop button,
// SIGINT) or through the host's own StopWanted().
class StoppingHost : public RecordingHost {
 public:
  StoppingHost(int32_t after, bool ownStop) : after_(after), ownStop_(ownStop) {}
  void PumpMessages() override {
    if (++pumps_ != after_) return;
    if (ownStop_) {
      stop_ = true;
    } else {
      JobState.store(JOB_STOP);
    }
  }
  bool StopWanted() const override { return stop_; }

 private:
  int32_t after_;
  bool ownStop_;
  int32_t pumps_ = 0;
  bool stop_ = false;
};

// A stop, from JobState or from the host, keeps the frames told so far,
// each saved one under its name with the bytes the job on one decoder
// writes, and nothing after them: no picture beyond a gap and no temporary
// file; with several walkers and with one run.
TEST(AcrossRuns, AStopKeepsTheFramesToldAndNothingAfter) {
  const std::string path = FixturePath("ten_seconds_small.m1v");
  JobParameters params;
  params.writeFiles = true;
  const Outcome serial = Convert(path, 0, 259, params, 1, 0);
  struct Case {
    const char* name;
    bool ownStop;
    int32_t threads;
    int32_t runFrames;
  };
  const Case cases[] = {
      {"JobState, several walkers", false, 8, 6},
      {"the host's own stop, several walkers", true, 8, 6},
      {"JobState, one run", false, 1, 0},
      {"the host's own stop, one run", true, 1, 0},
  };
  for (const Case& c : cases) {
    bool stoppedOnce = false;
    for (int32_t after : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + ": stopped at the message pump's " + std::to_string(after) + ". call");
      ScratchDir dir;
      JobParameters p = params;
      p.outputFolder = dir.Path().string();
      p.threads = c.threads;
      p.runFrames = c.runFrames;
      StoppingHost host(after, c.ownStop);
      JobSummary summary;
      JobState.store(JOB_CONVERTING);
      ExtractFrames(path, 0, 259, 0, host, p, &summary);
      JobState.store(JOB_IDLE);
      EXPECT_FALSE(summary.endedEarly);
      if (!summary.stopped) {
        // The job was done before the stop came.
        EXPECT_TRUE(FilesIn(dir.Path()) == serial.files);
        continue;
      }
      stoppedOnce = true;
      const std::map<std::string, std::string> files = FilesIn(dir.Path());
      EXPECT_EQ(static_cast<int32_t>(files.size()), summary.filesWritten);
      EXPECT_EQ(summary.framesShown, summary.lastIndex + 1);
      int32_t expected = 0;
      for (const auto& [name, bytes] : files) {
        char want[32];
        std::snprintf(want, sizeof want, "%06d.jpg", expected++);
        EXPECT_EQ(name, want) << "a gap before " << name;
        EXPECT_TRUE(serial.files.at(name) == bytes) << name;
      }
      EXPECT_EQ(expected - 1, summary.lastIndex);
      // What the host heard is the start of what it hears of the whole job.
      ASSERT_LE(host.events.size(), serial.events.size());
      EXPECT_TRUE(std::equal(host.events.begin(), host.events.end(), serial.events.begin()));
    }
    EXPECT_TRUE(stoppedOnce) << c.name;
  }
}

}  // namespace
