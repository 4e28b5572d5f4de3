// `framvesta-cli scenes` end to end: the stills of the film of known shots
// and of the still-choice film (black start, a repeated shot, a blurred
// start), the pictures byte for byte those `extract` writes of the same
// frames with the same options, and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/stills/ShotFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

namespace fs = std::filesystem;

// Gives the frame numbers in the names of the written files, in name order, which is frame order
// because the numbers are zero-padded. It takes six characters from the first digit on, so
// shot_000012.bmp gives 12. A prefix containing a digit would be read as the number, and a name
// without digits is skipped.
std::vector<int> FramesWritten(const fs::path& dir) {
  std::vector<int> frames;
  for (const auto& [name, bytes] : FilesIn(dir)) {
    size_t digits = name.find_first_of("0123456789");
    if (digits != std::string::npos) frames.push_back(std::stoi(name.substr(digits, 6)));
  }
  return frames;
}

// One set of picture options with the file name parts they lead to. The extension and prefix must
// agree with the options, since the test builds the expected names from them.
struct OptionCase {
  std::string name;
  std::string options;
  std::string extension;
  std::string prefix;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class ScenesOptions : public ::testing::TestWithParam<OptionCase> {};

// Runs scenes once, checks the chosen frames against the known shot changes, then runs extract on
// two of those frames with the same options and compares the files.
TEST_P(ScenesOptions, WritesOneStillPerShotAsExtractWritesIt) {
  const OptionCase& c = GetParam();
  const std::string film = ShotFixtureDir() + "/shots_mpeg2enc.m2v";
  ScratchDir dir;
  const CommandResult r = RunCli("scenes '" + film + "' --out '" + dir.File("s") + "' --quiet " + c.options);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Wrote 8 stills of 8 shots"), std::string::npos) << r.out;
  const std::vector<int> frames = FramesWritten(dir.Path() / "s");
  const ShotTruth truth = ReadShotTruth();
  // A film with n changes has n + 1 shots, so the eight stills go with seven changes. The first
  // still belongs to the start of the film, and still i + 1 to change i.
  ASSERT_EQ(frames.size(), truth.changes.size() + 1);
  EXPECT_EQ(frames[0], 0);
  for (size_t i = 0; i < truth.changes.size(); ++i) {
    // A change is known as a range of frames, and the still may lie one frame outside it on either
    // side.
    EXPECT_GE(frames[i + 1], truth.changes[i].first - 1);
    EXPECT_LE(frames[i + 1], truth.changes[i].last + 1);
  }
  // Each still is the picture extract writes of its frame.
  const std::map<std::string, std::string> stills = FilesIn(dir.Path() / "s");
  // Two stills stand for all of them, as each comparison costs a full run of extract. Start and
  // end are the same frame, so each run writes that one picture.
  for (int f : {frames[1], frames[4]}) {
    const std::string range = std::to_string(f);
    const CommandResult e = RunCli("extract '" + film + "' --out '" + dir.File("e") + "' --quiet --start " + range +
                                   " --end " + range + " " + c.options);
    ASSERT_EQ(e.status, 0) << e.out;
    char name[32];
    std::snprintf(name, sizeof name, "%06d", f);
    // For example, frame 51 with the prefix shot_ and .bmp gives shot_000051.bmp.
    const std::string file = c.prefix + name + c.extension;
    // Both rounds write into the same folder, so by the second it also holds the first picture.
    // The file is therefore looked up by name and the files are not counted.
    const std::map<std::string, std::string> extracted = FilesIn(dir.Path() / "e");
    ASSERT_EQ(extracted.count(file), 1u) << file;
    ASSERT_EQ(stills.count(file), 1u) << file;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary pictures, as
    // EXPECT_EQ would.
    EXPECT_TRUE(stills.at(file) == extracted.at(file)) << file;
  }
}

// The first case gives no format option and so covers the default, which is JPEG.
INSTANTIATE_TEST_SUITE_P(Formats, ScenesOptions,
                         ::testing::Values(OptionCase{"jpeg", "", ".jpg", ""},
                                           OptionCase{"png_square_bt601", "--png --square-pixels --colours bt601",
                                                      ".png", ""},
                                           OptionCase{"bmp_prefix", "--bmp --prefix shot_", ".bmp", "shot_"}),
                         [](const ::testing::TestParamInfo<OptionCase>& p) { return p.param.name; });

// The still-choice film: a black start, bars, yuvtestsrc, the bars again,
// and testsrc blurred for its first 12 frames.
struct ChoiceCase {
  std::string name;
  std::string options;
  std::vector<std::pair<int, int>> stills;  // each still's frame, as a range
  std::string said;                         // in the summary line
};

// Serves ChoiceCase as the overload above serves OptionCase.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ScenesChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Checks both which frames were chosen and what the summary says was left out, since the same
// three stills can come about for different reasons.
TEST_P(ScenesChoice, SkipsBlackRepeatedAndBlurredFrames) {
  const ChoiceCase& c = GetParam();
  ScratchDir dir;
  const CommandResult r = RunCli("scenes '" + ShotFixtureDir() + "/shots_repeat.m2v' --out '" + dir.File("s") +
                                 "' --quiet " + c.options);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
  const std::vector<int> frames = FramesWritten(dir.Path() / "s");
  ASSERT_EQ(frames.size(), c.stills.size()) << ::testing::PrintToString(frames);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_GE(frames[i], c.stills[i].first) << i;
    EXPECT_LE(frames[i], c.stills[i].second) << i;
  }
}

// Frames 0 to 11 are black, so the first still is 12. The second bars, near 92, repeat the first
// and give no still, except in the range case: starting at 60 leaves the first bars out, so
// nothing earlier matches them. The last shot starts near 132 with 12 blurred frames. By default
// its still is taken at the start, blur and all, while --best moves it to 144 or later. With
// --min-shot 0 the black start becomes a shot of its own without a usable frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenesChoice,
    ::testing::Values(
        ChoiceCase{"first_frame", "", {{12, 12}, {51, 53}, {131, 133}}, "1 repeated an earlier still"},
        ChoiceCase{"sharpest_of_the_first_second", "--best", {{12, 37}, {51, 77}, {144, 157}},
                   "1 repeated an earlier still"},
        ChoiceCase{"black_shot_of_its_own", "--min-shot 0", {{12, 12}, {51, 53}, {131, 133}},
                   "1 had only black, blank or damaged frames"},
        ChoiceCase{"range", "--start 60 --end 140", {{60, 60}, {91, 93}, {131, 133}}, "of 3 shots"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& p) { return p.param.name; });

// The naming template and the manifest of extract: one entry per still
// written, under the template's name, with its frame and picture type.
TEST(ScenesCommand, NamesStillsAndListsThemInTheManifest) {
  ScratchDir dir;
  const CommandResult r = RunCli("scenes '" + ShotFixtureDir() + "/shots_repeat.m2v' --out '" + dir.File("s") +
                                 "' --name '{source}_{frame:4}_{type}' --manifest '" + dir.File("m.csv") +
                                 "' --png --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::map<std::string, std::string> files = FilesIn(dir.Path() / "s");
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
  // The template fills in the source name without its extension, frame 12 padded to four digits,
  // and the picture type. The map sorts by name, so the lowest frame comes first.
  EXPECT_EQ(names[0], "shots_repeat_0012_I.png");
  std::ifstream in(dir.File("m.csv"));
  std::string header, line;
  std::getline(in, header);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves later columns free to change.
  EXPECT_EQ(header.rfind("file,source,frame,", 0), 0u) << header;
  int entries = 0;
  while (std::getline(in, line)) {
    ++entries;
    // The file is the first field, and cutting at the first comma relies on its path holding none.
    // Only the last part of the path is compared, because FilesIn gives bare names.
    const std::string file = line.substr(0, line.find(','));
    EXPECT_EQ(files.count(fs::path(file).filename().string()), 1u) << line;
  }
  EXPECT_EQ(entries, 3);
}

// --no-clobber resumes a run: the stills that stand there are kept (and
// listed as kept in the manifest), only the missing one is written.
TEST(ScenesCommand, NoClobberWritesOnlyTheMissingStills) {
  const std::string film = ShotFixtureDir() + "/shots_repeat.m2v";
  ScratchDir dir;
  const std::string out = dir.File("s");
  ASSERT_EQ(RunCli("scenes '" + film + "' --out '" + out + "' --quiet").status, 0);
  const std::map<std::string, std::string> before = FilesIn(dir.Path() / "s");
  ASSERT_EQ(before.size(), 3u);
  // The map is ordered, so this removes the still with the lowest frame. The gap is thus at the
  // start of the run, with the kept stills after it.
  fs::remove(dir.Path() / "s" / before.begin()->first);
  const CommandResult r = RunCli("scenes '" + film + "' --out '" + out + "' --quiet --no-clobber --manifest '" +
                                 dir.File("m.json") + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  // The four shots add up as one still written, two kept and one shot that repeats an earlier
  // still.
  EXPECT_NE(r.out.find("Wrote 1 still of 4 shots"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kept 2 stills that stood there already"), std::string::npos) << r.out;
  // This compares contents as well as names, so the still made anew must equal the removed one
  // byte for byte, and the kept ones must be unchanged.
  EXPECT_EQ(FilesIn(dir.Path() / "s"), before);
  std::ifstream in(dir.File("m.json"));
  const nlohmann::json manifest = ParseJson(in);
  // The manifest covers the whole set and not just this run's work: one new picture and two kept
  // ones.
  ASSERT_EQ(manifest["pictures"].size(), 3u);
  int kept = 0;
  for (const nlohmann::json& p : manifest["pictures"]) kept += p["kept"].get<bool>() ? 1 : 0;
  EXPECT_EQ(kept, 2);
}

// --progress json: objects a line, the last one with every frame scanned
// and every still written.
TEST(ScenesCommand, ProgressJsonCountsTheScanAndTheStills) {
  const std::string film = ShotFixtureDir() + "/shots_repeat.m2v";
  ScratchDir dir;
  const CommandResult r = RunCli("scenes '" + film + "' --out '" + dir.File("s") + "' --progress json");
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  nlohmann::json last;
  int objects = 0;
  while (std::getline(lines, line)) {
    // The captured output can hold other lines besides the progress objects, and these are passed
    // over.
    if (line.empty() || line[0] != '{') continue;
    // Overwritten in each round, so after the loop it holds the final object, which the checks on
    // the totals need.
    last = ParseJson(line);
    ++objects;
    for (const char* key : {"source", "frames_done", "frames_total", "pictures_written", "elapsed"})
      EXPECT_TRUE(last.contains(key)) << line;
  }
  ASSERT_GE(objects, 1) << r.out;
  EXPECT_EQ(last["source"], film);
  EXPECT_EQ(last["frames_done"], last["frames_total"]);
  // Three stills come from four shots, because the repeated one gives none.
  EXPECT_EQ(last["pictures_written"], 3);
}

// Status 2 stands for arguments that are refused and 3 for an input that cannot be opened.
TEST(ScenesCommand, RefusesWrongArguments) {
  const std::string film = ShotFixtureDir() + "/shots_repeat.m2v";
  ScratchDir dir;
  // Besides bad numbers and unknown endings, the cases cover outputs that would collide: a sheet
  // or manifest written over the film itself, and a manifest given the same path as its sheet.
  const struct {
    std::string args;
    int status;
  } cases[] = {
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --sensitivity 0", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --sensitivity 101", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --min-shot -1", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --start 9999", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --prefix a/b", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --name '{frame}/x'", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --manifest '" + film + "'", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --manifest '" + dir.File("m.txt") + "'", 2},
      {"scenes '" + dir.File("missing.m2v") + "' --out '" + dir.File("a") + "'", 3},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --grid 0x3", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --grid 4", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --width 20", 2},
      {"sheet '" + film + "' --out '" + film + "'", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.bmp") + "'", 2},
      {"scenes '" + film + "' --out '" + dir.File("a") + "' --progress text", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --manifest '" + dir.File("a.png") + "'", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --manifest '" + film + "'", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --manifest '" + dir.File("m.txt") + "'", 2},
      {"sheet '" + film + "' --out '" + dir.File("a.png") + "' --name '{bogus}'", 2},
  };
  for (const auto& c : cases) {
    const CommandResult r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
  }
  // Refusals must come before any output is created. A sheet drawn first and then rejected for its
  // manifest or its name template would be found here.
  EXPECT_FALSE(fs::exists(dir.File("a.png")));
  EXPECT_FALSE(fs::exists(dir.File("a.bmp")));
}

}  // namespace
