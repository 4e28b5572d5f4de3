// extract's naming and bookkeeping end to end: name templates and their
// refusals, tags inside the pictures, several sources in one run, keeping
// pictures that exist, JSON progress, the manifest's refusals, and every
// form of frame argument.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace fs = std::filesystem;

namespace {

const std::string kDropFrame = FixturePath("dropframe_timecode.m2v");  // 40 frames at 29.97, from 00:00:59;28
const std::string kLate = FixturePath("timecode_late.m2v");            // 50 frames at 25, from 01:00:00:00
const std::string kEs = FixturePath("mpeg2_es.m2v");                   // 50 frames at 25

// Quotes for the shell without escaping, so the text must not contain a single quote itself.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// Binary mode keeps every byte, which the whole-file comparisons below need. A file that cannot be
// opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The stream closes on return, so a command started afterwards
// sees the full text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Directory order is unspecified, so the names are sorted before they are compared. Because frame
// numbers are padded with zeros, front and back are also the lowest and highest frame. A missing
// folder throws here.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExtractName, TemplateFieldsNameTheFiles) {
  ScratchDir dir;
  const CommandResult r = RunCli("extract " + Q(kLate) + " --out " + Q(dir.File("o")) +
                                 " --end 3 --prefix p --name '{prefix}{source}_{timecode}_{type}_{frame:02}_{time}'");
  ASSERT_EQ(r.status, 0) << r.out;
  // Frame 1 is 1/25 s = 0.040 s into the file, while its time code counts on from the stream's own
  // 01:00:00:00. Colons become hyphens in both fields, {frame:02} pads to two digits, and the
  // extension is added although the template has none.
  EXPECT_EQ(Names(dir.Path() / "o"),
            (std::vector<std::string>{"ptimecode_late_01-00-00-00_I_00_00-00-00.000.jpg",
                                      "ptimecode_late_01-00-00-01_B_01_00-00-00.040.jpg",
                                      "ptimecode_late_01-00-00-02_B_02_00-00-00.080.jpg",
                                      "ptimecode_late_01-00-00-03_P_03_00-00-00.120.jpg"}));
}

TEST(ExtractName, RefusedTemplatesWriteNothing) {
  // {type} and {source} are well formed but give several frames the same name. The others hold a
  // path separator, an unclosed brace, an unknown field, a width that is no number, or nothing at
  // all.
  for (const char* bad : {"{type}", "{source}", "a/{frame}", "{frame", "{fram}", "{frame:x}", ""}) {
    ScratchDir dir;
    const CommandResult r = RunCli("extract " + Q(kEs) + " --out " + Q(dir.File("o")) + " --name '" + bad + "'");
    EXPECT_EQ(r.status, 2) << bad << ": " << r.out;
    EXPECT_NE(r.out.find("--name"), std::string::npos) << r.out;
    // The folder itself must be absent, so the template has to be checked before any output is
    // prepared.
    EXPECT_FALSE(fs::exists(dir.File("o"))) << bad;
  }
}

// The JPEG markers of a file: (marker, payload) up to the start of scan.
std::vector<std::pair<int, std::string>> JpegSegments(const std::string& bytes) {
  std::vector<std::pair<int, std::string>> segments;
  // Skips the two-byte start-of-image marker, which carries no length.
  size_t i = 2;
  while (i + 4 <= bytes.size() && static_cast<uint8_t>(bytes[i]) == 0xFF) {
    const int marker = static_cast<uint8_t>(bytes[i + 1]);
    // The length is big-endian and counts its own two bytes but not the marker. A length of 10
    // means 8 bytes of payload at i + 4 and the next marker at i + 12.
    const size_t length = (static_cast<uint8_t>(bytes[i + 2]) << 8) | static_cast<uint8_t>(bytes[i + 3]);
    segments.push_back({marker, bytes.substr(i + 4, length - 2)});
    // Compressed picture data follows the scan header without a length of its own, so stepping
    // from segment to segment ends here.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return segments;
}

// The text chunks of a PNG file: keyword and text.
std::vector<std::pair<std::string, std::string>> PngText(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> text;
  // The chunks start after the eight-byte PNG signature.
  size_t i = 8;
  while (i + 12 <= bytes.size()) {
    // Unlike in JPEG, this length counts the data alone. The length field, type and checksum add 4
    // bytes each, hence the 12 in the loop condition and in the step; the checksum is not
    // verified.
    const size_t length = (static_cast<uint8_t>(bytes[i]) << 24) | (static_cast<uint8_t>(bytes[i + 1]) << 16) |
                          (static_cast<uint8_t>(bytes[i + 2]) << 8) | static_cast<uint8_t>(bytes[i + 3]);
    const std::string type = bytes.substr(i + 4, 4);
    const std::string data = bytes.substr(i + 8, length);
    if (type == "tEXt") {
      // A zero byte separates the keyword from its text.
      const size_t nul = data.find('\0');
      text.push_back({data.substr(0, nul), data.substr(nul + 1)});
    }
    i += 12 + length;
  }
  return text;
}

TEST(ExtractTag, JpegCommentPngTextAndUntouchedDefaults) {
  ScratchDir dir;
  // Start and end are both 25, so each run writes a single picture, number 000025.
  const std::string args = "extract " + Q(kLate) + " --start 25 --end 25 --quiet --out ";
  ASSERT_EQ(RunCli(args + Q(dir.File("plain"))).status, 0);
  ASSERT_EQ(RunCli(args + Q(dir.File("tagged")) + " --tag").status, 0);
  ASSERT_EQ(RunCli(args + Q(dir.File("png")) + " --tag --png").status, 0);
  ASSERT_EQ(RunCli(args + Q(dir.File("bmp")) + " --bmp").status, 0);
  ASSERT_EQ(RunCli(args + Q(dir.File("bmptag")) + " --tag --bmp").status, 0);
  const std::string plain = ReadText(dir.File("plain/000025.jpg"));
  const std::string tagged = ReadText(dir.File("tagged/000025.jpg"));
  for (const auto& [marker, payload] : JpegSegments(plain)) EXPECT_NE(marker, 0xFE) << "no comment by default";
  std::string comment;
  size_t at = 0;
  for (const auto& [marker, payload] : JpegSegments(tagged)) {
    if (marker == 0xFE) comment = payload;
  }
  // Frame 25 at 25 frames per second is exactly one second in. Time counts from the start of the
  // file, Timecode from the stream's first code, 01:00:00:00.
  EXPECT_EQ(comment, "Source: " + kLate + "\nFrame: 25\nTime: 00:00:01.000\nTimecode: 01:00:01:00\n");
  // Without its comment the tagged file is the untagged one, byte for byte.
  at = tagged.find("\xFF\xFE");
  ASSERT_NE(at, std::string::npos);
  // The cut is the two marker bytes, the two length bytes and the payload, hence 4 +
  // comment.size(). What remains must equal the plain file, so tagging may not change how the
  // picture is encoded.
  EXPECT_EQ(tagged.substr(0, at) + tagged.substr(at + 4 + comment.size()), plain);
  // Compared as a list, so the order of the chunks counts as well as their text.
  EXPECT_EQ(PngText(ReadText(dir.File("png/000025.png"))),
            (std::vector<std::pair<std::string, std::string>>{
                {"Source", kLate}, {"Frame", "25"}, {"Time", "00:00:01.000"}, {"Timecode", "01:00:01:00"}}));
  // For BMP the tag option is accepted but changes no byte of the file.
  EXPECT_EQ(ReadText(dir.File("bmp/000025.bmp")), ReadText(dir.File("bmptag/000025.bmp")));
}

TEST(ExtractSources, EachIntoItsOwnFolderWithTheWorstStatus) {
  ScratchDir dir;
  fs::create_directories(dir.Path() / "other");
  // A second source with the same file name forces two output folders to compete for one name; the
  // later one gets the suffix -2.
  fs::copy_file(kEs, dir.Path() / "other" / "mpeg2_es.m2v");
  // The missing source stands before a readable one, so the run has to carry on after the failure
  // for timecode_late to appear.
  const CommandResult r = RunCli("extract " + Q(kEs) + " " + Q(dir.File("other/mpeg2_es.m2v")) + " " +
                                 Q(dir.File("missing.mpg")) + " " + Q(kLate) + " --out " + Q(dir.File("o")) +
                                 " --end 4 --quiet --manifest " + Q(dir.File("m.json")));
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(Names(dir.Path() / "o"), (std::vector<std::string>{"mpeg2_es", "mpeg2_es-2", "timecode_late"}));
  for (const char* sub : {"mpeg2_es", "mpeg2_es-2", "timecode_late"}) EXPECT_EQ(FilesIn(dir.Path() / "o" / sub).size(), 5u);
  // Both sources are copies of one file, so names and contents must match; a mix-up between the
  // folders would show here.
  EXPECT_EQ(FilesIn(dir.Path() / "o" / "mpeg2_es"), FilesIn(dir.Path() / "o" / "mpeg2_es-2"));
  size_t summaries = 0;
  // Stepping one past each match lets the search find the next summary instead of the same one
  // again.
  for (size_t at = 0; (at = r.out.find("Wrote 5 pictures", at)) != std::string::npos; ++at) ++summaries;
  EXPECT_EQ(summaries, 3u) << r.out;
  EXPECT_NE(r.out.find("missing.mpg"), std::string::npos) << r.out;
  const nlohmann::json m = ParseJson(ReadText(dir.File("m.json")));
  EXPECT_EQ(m["complete"], false);  // one source could not be read
  ASSERT_EQ(m["pictures"].size(), 15u);
  // Pictures are listed in the order of the sources, five each: 0 to 4, 5 to 9, then 10 to 14.
  // Entry 10 is therefore frame 0 of the late stream and carries its first time code.
  EXPECT_EQ(m["pictures"][10]["source"], kLate);
  EXPECT_EQ(m["pictures"][10]["timecode"], "01:00:00:00");
  // All sources readable: status 0.
  EXPECT_EQ(RunCli("extract " + Q(kEs) + " " + Q(kLate) + " --out " + Q(dir.File("p")) + " --end 1 --quiet").status, 0);
}

TEST(ExtractNoClobber, KeepsWhatExistsAndWritesWhatIsMissing) {
  ScratchDir dir;
  const std::string out = dir.File("o");
  ASSERT_EQ(RunCli("extract " + Q(kEs) + " --out " + Q(out) + " --quiet").status, 0);
  const auto whole = FilesIn(out);
  ASSERT_EQ(whole.size(), 50u);
  // An earlier run that ended after frame 9, with one picture replaced by
  // the user and one removed.
  for (int i = 10; i < 50; ++i) fs::remove(dir.Path() / "o" / (std::string(i < 10 ? "00000" : "0000") + std::to_string(i) + ".jpg"));
  // Not a picture at all: the file's existence alone must protect it, whatever it holds.
  WriteText(dir.File("o/000003.jpg"), "mine");
  fs::remove(dir.File("o/000005.jpg"));
  const CommandResult r = RunCli("extract " + Q(kEs) + " --out " + Q(out) + " --no-clobber --quiet --manifest " +
                                 Q(dir.File("m.json")));
  ASSERT_EQ(r.status, 0) << r.out;
  // Ten files were left, 0 to 9, and frame 5 was removed as well. That makes 9 kept and 50 - 9 =
  // 41 written.
  EXPECT_NE(r.out.find("Wrote 41 pictures"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kept 9 pictures"), std::string::npos) << r.out;
  auto now = FilesIn(out);
  EXPECT_EQ(now["000003.jpg"], "mine");
  // Only the copy in memory is put back, so that one comparison can check the other 49 files
  // against the first run.
  now["000003.jpg"] = whole.at("000003.jpg");
  EXPECT_EQ(now, whole);
  const nlohmann::json m = ParseJson(ReadText(dir.File("m.json")));
  // The manifest describes the complete set, the kept pictures as well as the new ones.
  ASSERT_EQ(m["pictures"].size(), 50u);
  for (const nlohmann::json& p : m["pictures"]) {
    const int frame = p["frame"].get<int>();
    EXPECT_EQ(p["kept"], frame < 10 && frame != 5) << frame;
  }
  // The default still replaces.
  ASSERT_EQ(RunCli("extract " + Q(kEs) + " --out " + Q(out) + " --end 3 --quiet").status, 0);
  EXPECT_EQ(ReadText(dir.File("o/000003.jpg")), whole.at("000003.jpg"));
}

// A stopped run leaves a manifest of what it wrote; a second run with
// --no-clobber completes the folder.
TEST(ExtractNoClobber, ResumesAStoppedRunWhoseManifestListsWhatWasWritten) {
  ScratchDir dir;
  const std::string sample = std::string(FRAMVESTA_SOURCE_DIR) + "/samples/sample_vcd.mpg";
  const std::string out = dir.File("o");
  const std::string manifest = dir.File("m.json");
  // The child is started directly, not through a shell, so its process id is the program's own and
  // the signal reaches it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(CliPath().c_str(), "framvesta-cli", "extract", sample.c_str(), "--out", out.c_str(), "--bmp", "--smooth",
          "strong", "--quiet", "--end", "199", "--manifest", manifest.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the child at once, without running the exit handlers
    // it inherited from the test program.
    _exit(127);
  }
  // Waits for three entries, so the signal arrives after output has begun. The folder may not
  // exist yet; with the error code that counts as not ready instead of throwing.
  WaitUntilReadyOrEnded(child, [&] {
    std::error_code ec;
    return fs::exists(out, ec) && std::distance(fs::directory_iterator(out, ec), fs::directory_iterator()) >= 3;
  });
  kill(child, SIGINT);
  int status = 0;
  // This call has to collect the child, so the wait above must leave an ended child uncollected.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The program must catch the signal and exit by itself. Being killed by it would fail here, and
  // no manifest could be expected.
  ASSERT_TRUE(WIFEXITED(status));
  // A fast machine may finish all 200 frames first; then there is no stopped run to examine.
  if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the job finished before the signal arrived";
  // 128 plus the number of the signal, 2 for SIGINT.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const nlohmann::json stopped = ParseJson(ReadText(manifest));
  EXPECT_EQ(stopped["complete"], false);
  const size_t before = FilesIn(out).size();
  // The counts agree in both directions: no picture on disk goes unlisted, and no listed one is
  // absent.
  ASSERT_EQ(stopped["pictures"].size(), before);
  for (const nlohmann::json& p : stopped["pictures"]) EXPECT_TRUE(fs::exists(p["file"].get<std::string>()));
  // The same options as the stopped run, so both produce the same file names and the earlier
  // pictures are recognised.
  const CommandResult r = RunCli("extract " + Q(sample) + " --out " + Q(out) + " --bmp --smooth strong --quiet "
                                 "--end 199 --no-clobber --manifest " + Q(manifest));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(FilesIn(out).size(), 200u);
  const nlohmann::json resumed = ParseJson(ReadText(manifest));
  EXPECT_EQ(resumed["complete"], true);
  size_t kept = 0;
  for (const nlohmann::json& p : resumed["pictures"]) kept += p["kept"].get<bool>() ? 1 : 0;
  // Everything the stopped run wrote is kept and none of it is made again, so this run writes 200
  // - before pictures.
  EXPECT_EQ(kept, before);
}

TEST(ExtractProgress, JsonLinesOnStandardError) {
  ScratchDir dir;
  std::string err;
  // The order of the redirections matters: standard error first takes over the captured pipe, then
  // standard output is dropped. The other way round, both would be lost.
  const int status = RunCommand("'" + CliPath() + "' extract " + Q(kEs) + " --out " + Q(dir.File("o")) +
                                    " --every 2 --progress json 2>&1 >/dev/null",
                                &err);
  ASSERT_EQ(status, 0) << err;
  std::istringstream lines(err);
  std::string line;
  nlohmann::json last;
  int count = 0;
  while (std::getline(lines, line)) {
    const nlohmann::json j = ParseJson(line);  // every line is one object
    // Counts the frames to go through, not the pictures to write, so --every 2 does not halve it.
    EXPECT_EQ(j["frames_total"], 50);
    EXPECT_GE(j["elapsed"].get<double>(), 0.0);
    last = j;
    ++count;
  }
  ASSERT_GE(count, 1);
  EXPECT_EQ(last["source"], kEs);
  // The last line must show the finished state: all 50 frames done, and pictures written for 0, 2,
  // 4 up to 48, which makes 25.
  EXPECT_EQ(last["frames_done"], 50);
  EXPECT_EQ(last["pictures_written"], 25);
}

TEST(ExtractManifest, RefusedOverAnInputOrTheReportOrThroughALink) {
  ScratchDir dir;
  // The input is given a .json name so that the manifest's extension is acceptable and only the
  // clash with the input can cause the refusal. The m.txt case below tests the extension by
  // itself.
  fs::copy_file(kEs, dir.Path() / "clip.json");
  const std::string input = dir.File("clip.json");
  const std::string before = ReadText(input);
  const CommandResult over = RunCli("extract " + Q(input) + " --out " + Q(dir.File("o")) + " --manifest " + Q(input));
  EXPECT_EQ(over.status, 2) << over.out;
  EXPECT_EQ(ReadText(input), before);
  EXPECT_EQ(RunCli("extract " + Q(kEs) + " --out " + Q(dir.File("o")) + " --manifest " + Q(dir.File("m.txt"))).status, 2);
  const CommandResult same = RunCli("extract " + Q(kEs) + " --out " + Q(dir.File("o")) + " --manifest " +
                                    Q(dir.File("r.json")) + " --report " + Q(dir.File("r.json")));
  EXPECT_EQ(same.status, 2) << same.out;
  // Never through a link: what it points to stays as it is.
  WriteText(dir.File("target"), "keep");
  fs::create_symlink(dir.File("target"), dir.File("link.json"));
  const CommandResult link = RunCli("extract " + Q(kEs) + " --out " + Q(dir.File("o")) + " --end 1 --quiet --manifest " +
                                    Q(dir.File("link.json")));
  EXPECT_EQ(link.status, 2) << link.out;
  EXPECT_EQ(ReadText(dir.File("target")), "keep");
  // The link must survive as well: replacing it with a regular file would leave the target intact
  // but still be wrong.
  EXPECT_TRUE(fs::is_symlink(dir.File("link.json")));
  // One damage report cannot describe several sources.
  EXPECT_EQ(RunCli("extract " + Q(kEs) + " " + Q(kLate) + " --out " + Q(dir.File("o")) + " --report " +
                   Q(dir.File("r2.json"))).status,
            2);
}

// Every form of frame argument through the command line: the first and last
// frame written say which frames they became.
TEST(ExtractTimes, EveryFormOfFrameArgument) {
  // An empty end leaves the option out. For refused cases first and last are unused and stay 0.
  struct Case { const std::string* file; const char* start; const char* end; int status; int first; int last; };
  // In the drop-frame file 00:00:59;28 is frame 0 and ;29 is frame 1. The codes 00:01:00;00 and
  // ;01 do not exist, so ;02 is frame 2 and ;03 frame 3. Decimal seconds pick the frame on screen,
  // rounding down: 0.5 x 29.97 = 14.985 gives 14. A time without decimals is rounded to the
  // nearest frame, so 0:1 becomes 29.97, then 30. In the late file 01:00:01:24 is 25 + 24 = 49.
  const Case cases[] = {
      {&kDropFrame, "00:00:59;29", "00:01:00;03", 0, 1, 3},  // drop frame at 29.97
      {&kDropFrame, "0.05", "0.1", 0, 1, 2},                 // the frames shown at those times
      {&kDropFrame, "0:0.5", "0:00:00.9", 0, 14, 26},
      {&kDropFrame, "1", "0:1", 0, 1, 30},                   // today's forms: an index, a rounded time
      {&kLate, "01:00:01:00", "01:00:01:05", 0, 25, 30},     // time codes that start late
      {&kLate, "1.5", "01:00:01:24", 0, 37, 49},
      {&kDropFrame, "00:00:10;00", "", 2, 0, 0},             // before the first frame
      {&kDropFrame, "00:01:00;00", "", 2, 0, 0},             // no such drop-frame code
      {&kLate, "00:00:00;05", "", 2, 0, 0},                  // no drop frames at 25
      {&kLate, "1:2.5:3", "", 2, 0, 0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::string args = "extract " + Q(*c.file) + " --out " + Q(dir.File("o")) + " --quiet --start '" + c.start + "'";
    if (*c.end) args += std::string(" --end '") + c.end + "'";
    const CommandResult r = RunCli(args);
    ASSERT_EQ(r.status, c.status) << c.start << " " << c.end << ": " << r.out;
    // A refused command need not leave a folder, and listing a missing one would throw.
    if (c.status != 0) continue;
    const std::vector<std::string> names = Names(dir.Path() / "o");
    ASSERT_FALSE(names.empty());
    // stoi stops at the dot, so 000014.jpg reads as 14.
    EXPECT_EQ(std::stoi(names.front()), c.first) << c.start;
    EXPECT_EQ(std::stoi(names.back()), c.last) << c.end;
    // The count shows that no frame between the two ends is missing: 14 to 26 must give 13 files.
    EXPECT_EQ(names.size(), static_cast<size_t>(c.last - c.first + 1));
  }
}

TEST(ExtractHelp, ListsTheManifestSchema) {
  const CommandResult r = RunCli("extract --help");
  EXPECT_EQ(r.status, 0);
  // The quoted keys are searched with their quotation marks, so a mention of the bare word in the
  // help text is not enough.
  for (const char* key : {"--manifest", "\"timecode\"", "\"damaged\"", "--no-clobber", "--progress", "--name"})
    EXPECT_NE(r.out.find(key), std::string::npos) << key;
}

}  // namespace
