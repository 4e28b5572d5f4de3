// The extraction job end to end through framvesta-cli, judged by ffmpeg: the
// file named N holds frame N of ffmpeg's decode (after our colour
// conversion), ranges cover exactly what they name, and the thinning options
// write exactly the frames they select.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "tests/support/CaseNames.h"
#include "image/DibImage.h"
#include "extract/FrameSource.h"
#include "image/JpegFile.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Decodes each fixture once per test program and shares the result between tests. The returned
// reference stays valid when more fixtures are added, because std::map does not move its elements.
// A failed decode is not reported here, so callers have to check frames before they index it.
const ReferenceVideo& Reference(const std::string& fixture) {
  static std::map<std::string, ReferenceVideo> cache;
  auto it = cache.find(fixture);
  if (it == cache.end()) {
    ReferenceVideo v;
    DecodeWithFfmpeg(FixturePath(fixture), &v);
    it = cache.emplace(fixture, std::move(v)).first;
  }
  return it->second;
}

// Our colour conversion of ffmpeg's frame, as a bottom-up 24-bit image.
CDibImage ExpectedImage(const ReferenceVideo& v, int index, int brightness = 100) {
  // The frame is one packed buffer of Y, then Cb, then Cr. For 352x288 with 176x144 chroma, Cb
  // starts at 101376 and Cr at 101376 + 25344 = 126720. Chroma sizes come from the reference, so
  // 4:2:2 fixtures work too. The index must be a valid frame; it is not checked.
  CDibImage image;
  image.Create(v.width, v.height, 24);
  const uint8_t* y = v.frames[static_cast<size_t>(index)].data();
  const uint8_t* cb = y + v.width * v.height;
  const uint8_t* cr = cb + v.chromaWidth * v.chromaHeight;
  const uint8_t* planes[3] = {y, cb, cr};
  const uint16_t widths[3] = {static_cast<uint16_t>(v.width), static_cast<uint16_t>(v.chromaWidth),
                              static_cast<uint16_t>(v.chromaWidth)};
  const uint16_t heights[3] = {static_cast<uint16_t>(v.height),
                               static_cast<uint16_t>(v.chromaHeight),
                               static_cast<uint16_t>(v.chromaHeight)};
  // Uses the project's own conversion, so a comparison judges the decoded frame and its number,
  // not the colour formula.
  ConvertFrame(image, planes, widths, heights, CBrightness(brightness));
  return image;
}

// A difference in size, or an image that is not 24-bit, gives 0, which is below every minimum
// these tests ask for.
double ImagePsnr(const CDibImage& a, const CDibImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.GetBitsPerPixel() != 24 ||
      b.GetBitsPerPixel() != 24) {
    return 0;
  }
  std::vector<uint8_t> pa, pb;
  // Takes width * 3 bytes from each row, top row first, so that padding at the end of a row does
  // not count in the result.
  for (int r = 0; r < a.Height(); ++r) {
    pa.insert(pa.end(), a.RowFromTop(r), a.RowFromTop(r) + a.Width() * 3);
    pb.insert(pb.end(), b.RowFromTop(r), b.RowFromTop(r) + b.Width() * 3);
  }
  return Psnr(pa.data(), pb.data(), pa.size());
}

// The options go to the shell unquoted, so one string can carry several. Error output is joined to
// the log, which is shown when the command fails. The status is returned as well, so that a caller
// can stop with ASSERT_EQ.
int Extract(const std::string& fixture, const fs::path& out, const std::string& options) {
  std::string log;
  const int status = RunCommand(CliPath() + " extract '" + FixturePath(fixture) + "' --out '" +
                                    out.string() + "' --quiet " + options + " 2>&1",
                                &log);
  if (status != 0) ADD_FAILURE() << fixture << " " << options << ": " << log;
  return status;
}

// Looks at every entry in the folder, so a stray or temporary file fails the extension or length
// check. "000042.bmp" has 6 + 4 characters and gives 42. The folder must hold the output of one
// job only.
std::set<int> WrittenIndices(const fs::path& dir, const std::string& extension) {
  std::set<int> indices;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(entry.path().extension(), extension) << name;
    EXPECT_EQ(name.size(), 6 + extension.size()) << name;
    indices.insert(std::stoi(name.substr(0, 6)));
  }
  return indices;
}

// The reverse of WrittenIndices: 42 with ".bmp" gives "000042.bmp".
std::string Name(int index, const std::string& extension) {
  char text[32];
  std::snprintf(text, sizeof text, "%06d%s", index, extension.c_str());
  return text;
}

class ExtractFixture : public ::testing::TestWithParam<std::string> {};

// Ranges that start and end on I, P and B pictures, in the first and in
// later GOPs, single frames, the first and the last frame, and 0..N.
TEST_P(ExtractFixture, FileNamedNHoldsFrameN) {
  const ReferenceVideo& v = Reference(GetParam());
  ASSERT_FALSE(v.frames.empty());
  // Each frame needs its picture type, because the ranges below are chosen by type.
  ASSERT_EQ(v.types.size(), v.frames.size());
  const int last = static_cast<int>(v.frames.size()) - 1;
  auto find = [&](char type, int from) {
    for (int i = from; i <= last; ++i) {
      if (v.types[static_cast<size_t>(i)] == type) return i;
    }
    return -1;
  };
  const int firstP = find('P', 1);
  const int firstB = find('B', 1);
  const int secondI = find('I', 1);
  std::vector<std::pair<int, int>> ranges = {{0, last}, {0, 0}, {last, last}};
  // The filter drops types that were not found and the values derived from them: a secondI of -1
  // gives -2 and 0 for its neighbours. The same frame may come up twice, which only repeats a job.
  for (int k : {firstP, firstB, secondI, secondI - 1, secondI + 1, last / 2}) {
    if (k > 0 && k <= last) ranges.emplace_back(k, k);
  }
  if (firstP > 0 && secondI > 0) ranges.emplace_back(firstP, secondI);
  if (firstB > 0 && secondI > 0 && secondI + 1 <= last) ranges.emplace_back(firstB, secondI + 1);
  // With secondI at 1 this would be the whole range 0..last, which is already in the list.
  if (secondI > 1) ranges.emplace_back(secondI - 1, last);

  for (const auto& [start, end] : ranges) {
    // Every range gets its own folder, since the set of files found must equal the range exactly.
    ScratchDir dir;
    ASSERT_EQ(Extract(GetParam(), dir.Path(),
                      "--bmp --start " + std::to_string(start) + " --end " + std::to_string(end)),
              0);
    std::set<int> expected;
    for (int i = start; i <= end; ++i) expected.insert(i);
    // Stops here on a mismatch, because the loop below opens each expected file by name.
    ASSERT_EQ(WrittenIndices(dir.Path(), ".bmp"), expected) << start << ".." << end;
    for (int i = start; i <= end; ++i) {
      CDibImage written;
      ASSERT_TRUE(written.LoadBmp(dir.File(Name(i, ".bmp"))));
      const double psnr = ImagePsnr(written, ExpectedImage(v, i));
      // For 8-bit samples 48 dB means a root mean square error of about one level (255 / 10^2.4).
      // That leaves room for rounding differences between decoders, but hardly for a neighbouring
      // frame of a moving picture.
      EXPECT_GE(psnr, 48.0) << GetParam() << " range " << start << ".." << end << " frame " << i
                            << " (" << v.types[static_cast<size_t>(i)] << ")";
    }
  }
}

TEST_P(ExtractFixture, EveryNthAndIntraOnly) {
  const ReferenceVideo& v = Reference(GetParam());
  ASSERT_FALSE(v.frames.empty());
  const int last = static_cast<int>(v.frames.size()) - 1;
  {
    ScratchDir dir;
    // A fixture of one or two frames starts at its last frame instead, so the range stays valid.
    const int start = std::min(2, last);
    ASSERT_EQ(Extract(GetParam(), dir.Path(), "--bmp --every 3 --start " + std::to_string(start)), 0);
    std::set<int> expected;
    // The step counts from the start frame and not from frame 0: with start 2 the files are 2, 5,
    // 8 and so on. No end is given, so the last frame bounds the list.
    for (int i = start; i <= last; i += 3) expected.insert(i);
    EXPECT_EQ(WrittenIndices(dir.Path(), ".bmp"), expected);
  }
  {
    ScratchDir dir;
    ASSERT_EQ(Extract(GetParam(), dir.Path(), "--bmp --intra-only"), 0);
    std::set<int> expected;
    for (int i = 0; i <= last; ++i) {
      if (v.types[static_cast<size_t>(i)] == 'I') expected.insert(i);
    }
    const std::set<int> written = WrittenIndices(dir.Path(), ".bmp");
    EXPECT_EQ(written, expected);
    for (int i : written) {
      CDibImage image;
      ASSERT_TRUE(image.LoadBmp(dir.File(Name(i, ".bmp"))));
      EXPECT_GE(ImagePsnr(image, ExpectedImage(v, i)), 48.0) << "intra frame " << i;
    }
  }
}

// GoogleTest allows no dots in test names, so they become underscores. The extension stays in the
// name, which keeps odd_size.m2v and odd_size.m1v apart.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ExtractFixture,
    ::testing::Values("mpeg1_es.m1v", "mpeg2_es.m2v", "closed_gop.m2v", "mpeg2_gops.m2v",
                      "mpeg1_system.mpg", "vcd_track_cdxa.dat", "mpeg2_program.mpg",
                      "interlaced_fielddct.m2v", "yuv422.m2v", "odd_size.m2v", "odd_size.m1v",
                      "static_object_mpeg1.m1v", "dropframe_timecode.m2v", "timecode_late.m2v",
                      "dual_prime.m2v", "alt_scan_intra_vlc_nonlinear.m2v",
                      "open_gop_start.m2v", "open_gop_start.m1v", "pulldown_film.m2v",
                      "rate_extension_12fps.m2v", "mplex_mpeg1.mpg", "mplex_dvd.mpg"),
    [](const auto& p) {
      std::string name = p.param;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

TEST(Extract, BrightnessAndSmoothingGiveTheFilteredPicture) {
  const std::string fixture = "mpeg2_es.m2v";
  const ReferenceVideo& v = Reference(fixture);
  ASSERT_GT(v.frames.size(), 5u);
  // The smoothing number selects the filter applied to the expected picture: 0 none, 1 weak, 2
  // normal, 3 strong.
  struct Case { const char* option; int brightness; int smoothing; };
  const Case cases[] = {{"--brightness 150", 150, 0}, {"--brightness 40 --smooth weak", 40, 1},
                        {"--smooth normal", 100, 2}, {"--smooth strong", 100, 3}};
  for (const Case& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(Extract(fixture, dir.Path(), std::string("--bmp --start 4 --end 4 ") + c.option), 0);
    CDibImage written;
    ASSERT_TRUE(written.LoadBmp(dir.File(Name(4, ".bmp"))));
    // Brightness is part of the colour conversion, and smoothing then works on the converted
    // picture. The expected image has to follow this order, as the second case uses both.
    CDibImage expected = ExpectedImage(v, 4, c.brightness);
    if (c.smoothing == 1) expected.SmoothWeak();
    if (c.smoothing == 2) expected.SmoothNormal();
    if (c.smoothing == 3) expected.SmoothStrong();
    EXPECT_GE(ImagePsnr(written, expected), 45.0) << c.option;
    // And it differs from the plain picture where the option changes it.
    EXPECT_LT(ImagePsnr(written, ExpectedImage(v, 4)), 45.0) << c.option;
  }
}

TEST(Extract, JpegAtTheChosenQuality) {
  const std::string fixture = "mpeg2_es.m2v";
  const ReferenceVideo& v = Reference(fixture);
  uintmax_t sizes[2] = {};
  double psnrs[2] = {};
  int i = 0;
  // The order matters: the lower quality fills slot 0 and the higher one slot 1, and the last two
  // checks compare the slots.
  for (int quality : {30, 95}) {
    ScratchDir dir;
    ASSERT_EQ(Extract(fixture, dir.Path(),
                      "--start 7 --end 7 --jpeg-quality " + std::to_string(quality)), 0);
    ASSERT_EQ(WrittenIndices(dir.Path(), ".jpg"), std::set<int>{7});
    CDibImage image;
    ASSERT_TRUE(ReadJpegFile(dir.File(Name(7, ".jpg")), image));
    // The colour-bar source loses much in libjpeg's own chroma subsampling;
    // a flipped or misplaced picture would score far below these figures.
    psnrs[i] = ImagePsnr(image, ExpectedImage(v, 7));
    EXPECT_GE(psnrs[i], 20.0) << quality;
    // The index moves on only here, after psnrs has been filled for the same quality.
    sizes[i++] = fs::file_size(dir.File(Name(7, ".jpg")));
  }
  EXPECT_LT(sizes[0], sizes[1]);
  // A larger file alone would not show that the quality option improves the picture, so the gain
  // must also exceed 2 dB.
  EXPECT_GT(psnrs[1], psnrs[0] + 2.0);
}

// Ctrl-C, SIGTERM and SIGHUP all stop the job as the stop button does, each
// with its own exit status. SIGKILL cannot be handled; even then every
// picture under its name is whole (each is renamed into place complete) and
// no temporary file is left.
struct StopSignal { int number; int status; const char* name; };
using testsupport::PrintTo;

class ExtractStops : public ::testing::TestWithParam<StopSignal> {};

TEST_P(ExtractStops, AtTheNextPictureAndKeepsWhatWasWritten) {
  ScratchDir dir;
  const std::string sample = std::string(FRAMVESTA_SOURCE_DIR) + "/samples/sample_vcd.mpg";
  const bool killed = GetParam().number == SIGKILL;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string out = dir.Path().string();
    execl(CliPath().c_str(), "framvesta-cli", "extract", sample.c_str(), "--out", out.c_str(),
          "--bmp", "--smooth", "strong", "--quiet", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child at once, so the test program's exit
    // handlers and the destructor of its copy of dir do not run there.
    _exit(127);
  }
  // Wait until a few pictures are there, then send the signal.
  WaitUntilReadyOrEnded(child, [&] {
    // With an error code, a folder that cannot be opened counts as empty instead of throwing, and
    // the wait goes on.
    std::error_code ec;
    return std::distance(fs::directory_iterator(dir.Path(), ec), fs::directory_iterator()) >= 3;
  });
  kill(child, GetParam().number);
  int status = 0;
  // The child must have ended before the folder is read, or the list of pictures could still
  // change.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // This also checks for temporary files, after SIGKILL too: a name with another extension or
  // length is reported.
  const std::set<int> written = WrittenIndices(dir.Path(), ".bmp");
  // Exit status 0 means that the job was complete, so this run says nothing about stopping and is
  // skipped rather than failed.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    GTEST_SKIP() << "the job finished before the signal arrived";
  }
  // SIGKILL must show as death by signal. For the others the process has to exit by itself with
  // the status expected.
  if (killed) {
    ASSERT_TRUE(WIFSIGNALED(status));
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  }
  ASSERT_FALSE(written.empty());
  EXPECT_LT(written.size(), 250u);
  if (!killed) {
    // The pictures written so far are numbered from 0 without gaps (the
    // writers finish what they hold before the job ends).
    EXPECT_EQ(*written.begin(), 0);
    // The numbers are distinct and sorted, so a first of 0 and a last of size - 1 leave no room
    // for a gap: {0, 1, 3} has size 3 but ends at 3, not 2. After SIGKILL this is not asked for.
    EXPECT_EQ(*written.rbegin(), static_cast<int>(written.size()) - 1);
  }
  // Uncompressed pictures of the same dimensions have the same file size, so the first one serves
  // as the measure for the rest and a file cut short stands out.
  const uintmax_t whole = fs::file_size(dir.File(Name(*written.begin(), ".bmp")));
  for (int i : written) {
    CDibImage image;
    EXPECT_TRUE(image.LoadBmp(dir.File(Name(i, ".bmp")))) << i;
    EXPECT_EQ(fs::file_size(dir.File(Name(i, ".bmp"))), whole) << i;
  }
}

// The statuses follow the shell's rule of 128 plus the signal number: SIGINT 2 gives 130, SIGTERM
// 15 gives 143, SIGHUP 1 gives 129. The 0 for SIGKILL is not compared, as that process has no exit
// status.
INSTANTIATE_TEST_SUITE_P(Signals, ExtractStops,
                         ::testing::Values(StopSignal{SIGINT, 130, "SIGINT"}, StopSignal{SIGTERM, 143, "SIGTERM"},
                                           StopSignal{SIGHUP, 129, "SIGHUP"}, StopSignal{SIGKILL, 0, "SIGKILL"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
