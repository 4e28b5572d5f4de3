// Nothing the command line writes lands on what it reads or on what the
// same run wrote: damage reports, averaged results and their copies, results
// put in place of sources that go to the trash, and the trash itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "image/DibImage.h"
#include "image/JpegFile.h"
#include "tests/drives/VideoCdImage.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

namespace fs = std::filesystem;

// A file that does not exist reads as an empty string, not as an error. ReportOverAFile relies on
// this for o/000002.jpg, which is not there before the run.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Single quotes keep the shell from touching spaces and dollar signs; the text itself must hold no
// single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Writes a plain grey picture: at 24 bits a row has w * 3 bytes, all set to the same value. The
// ASSERTs only leave this helper, so after a failure the calling test is marked as failed but runs
// on.
void SaveUniformJpeg(const std::string& path, int32_t w, int32_t h, uint8_t value) {
  CDibImage image;
  ASSERT_TRUE(image.Create(w, h, 24));
  for (int32_t y = 0; y < h; ++y) std::fill_n(image.RowFromTop(y), w * 3, value);
  ASSERT_TRUE(WriteJpegFile(path, image, 90));
}

// A report over a file that must stay: the command is refused and the file
// keeps its bytes. IN is a copy of a small video, DISC a Video CD image
// (DISC.cue with DISC.bin), OUT the picture folder.
struct ReportCase {
  const char* name;
  // IN, DISC, OUT and DIR are replaced by scratch paths. DIR becomes the folder with its closing
  // slash, which is why the cases write DIRlink.json without one.
  std::string args;
  std::string kept;  // the file that must keep its bytes
};
using testsupport::PrintTo;

class ReportOverAFile : public ::testing::TestWithParam<ReportCase> {};

// Builds everything the cases can name, runs the one command and compares the kept file before and
// after. The exit status alone would not do, since a run could overwrite the file and then fail.
TEST_P(ReportOverAFile, IsRefusedAndTheFileStays) {
  ScratchDir dir;
  fs::copy_file(FixturePath("mpeg1_system.mpg"), dir.File("in.mpg"));
  // The disc image is made only for the cases that name it. DISC stands for the path without an
  // extension, so DISC.cue and DISC.bin become d.cue and d.bin.
  if (GetParam().args.find("DISC") != std::string::npos) ASSERT_NE(MakeVideoCdImage(dir, {"short"}, "d"), "");
  // A picture of an earlier run, and a link to the input.
  fs::create_directories(dir.File("o"));
  // Only 000001.jpg exists beforehand; 000002.jpg is left out so that one case can aim the report
  // at a picture the run has yet to create.
  SaveUniformJpeg(dir.File("o/000001.jpg"), 16, 16, 90);
  fs::create_symlink(dir.File("in.mpg"), dir.File("link.json"));
  // One pass over the case's words, so that no path put in is searched again:
  // the scratch folder's random name can hold "IN" or "OUT".
  const std::pair<std::string, std::string> tokens[] = {
      {"IN", dir.File("in.mpg")}, {"DISC", dir.File("d")}, {"OUT", dir.File("o")}, {"DIR", dir.File("")}};
  const std::string& words = GetParam().args;
  std::string args;
  for (size_t i = 0; i < words.size();) {
    // Looks for a placeholder that starts exactly at position i. None is the beginning of another
    // (DISC and DIR part at the third letter), so the order of the table does not matter. For
    // DIRf.yuv the folder is put in, i moves on by 3, and f.yuv is then copied letter by letter.
    const auto token = std::find_if(std::begin(tokens), std::end(tokens),
                                    [&](const auto& t) { return words.compare(i, t.first.size(), t.first) == 0; });
    if (token == std::end(tokens)) {
      args += words[i++];
    } else {
      args += token->second;
      i += token->first.size();
    }
  }
  const std::string kept = dir.File(GetParam().kept);
  const std::string before = Bytes(kept);
  const CommandResult r = RunCli(args + " --quiet");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("not written over"), std::string::npos) << r.out;
  const std::string after = Bytes(kept);
  // The extraction may replace its own pictures, so equal bytes cannot be asked for here. FF D8 is
  // how a JPEG file begins; a JSON report in its place would start differently.
  if (GetParam().kept.rfind(".jpg") != std::string::npos) {
    // The run writes its own picture there; the report never replaces it.
    EXPECT_EQ(after.substr(0, 2), "\xff\xd8") << GetParam().kept << " is no picture now";
  } else {
    EXPECT_TRUE(after == before) << GetParam().kept << " changed";
  }
  // Guards against an empty comparison: if the setup had not made the file, both reads would be
  // empty and count as equal. 000002.jpg is exempt because it is new in the run.
  if (GetParam().kept != "o/000002.jpg") EXPECT_GT(before.size(), 100u);
}

// Most cases aim an output at an input, directly, through a link or through the data file behind a
// cue sheet. In report_over_the_frames_written two outputs of one run share a name instead, and
// in.mpg is merely the file that has to stay unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportOverAFile,
    ::testing::Values(ReportCase{"extract_report_over_the_video", "extract IN --out OUT --report IN", "in.mpg"},
                      ReportCase{"decode_report_over_the_video", "decode IN --null --report IN", "in.mpg"},
                      ReportCase{"report_over_the_data_file_of_a_cue_sheet",
                                 "extract DISC.cue --out OUT --report DISC.bin", "d.bin"},
                      ReportCase{"report_over_the_cue_sheet", "decode DISC.cue --null --report DISC.cue", "d.cue"},
                      ReportCase{"report_over_a_picture_of_the_run", "extract IN --out OUT --report OUT/000001.jpg",
                                 "o/000001.jpg"},
                      ReportCase{"report_over_a_new_picture_of_the_run",
                                 "extract IN --out OUT --report OUT/000002.jpg", "o/000002.jpg"},
                      ReportCase{"report_through_a_link_to_the_video", "extract IN --out OUT --report DIRlink.json",
                                 "in.mpg"},
                      ReportCase{"report_over_the_frames_written", "decode IN --yuv DIRf.yuv --report DIRf.yuv",
                                 "in.mpg"},
                      ReportCase{"frames_over_the_data_file", "decode DISC.cue --yuv DISC.bin", "d.bin"},
                      ReportCase{"average_over_the_data_file", "average DISC.cue --out DISC.bin", "d.bin"}),
    [](const auto& p) { return std::string(p.param.name); });

// Standard error is dropped, so the captured text is standard output alone and must parse as one
// JSON value; any other line mixed in would break the parse.
TEST(CliReport, ADashWritesTheReportAloneToStandardOutput) {
  ScratchDir dir;
  std::string out;
  const int status = RunCommand(CliPath() + " extract " + Quote(FixturePath("mpeg1_system.mpg")) + " --out " +
                                    Quote(dir.File("o")) + " --report - --quiet 2>/dev/null",
                                &out);
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json report = ParseJsonOrDiscarded(out);
  ASSERT_FALSE(report.is_discarded()) << out;
  EXPECT_EQ(report["damaged_pictures"], 0);
  // The dash must not be taken as a file name, neither in the working folder nor beside the
  // output.
  EXPECT_FALSE(fs::exists("-"));
  EXPECT_FALSE(fs::exists(dir.File("-")));
}

// The averaged result and its copies take the same checks; under
// auto-numbering nothing is replaced at all.
TEST(CliAverageOutputs, ACopyOverASourceIsRefused) {
  // The folder holds both r.jpg and r_800x600.jpg, and a copy is named after the result with its
  // size added. With the result in x/ nothing collides; with --out r.jpg the result and its copy
  // would both land on sources, which ends in status 2.
  ScratchDir dir;
  SaveUniformJpeg(dir.File("r.jpg"), 16, 16, 10);
  SaveUniformJpeg(dir.File("r_800x600.jpg"), 16, 16, 20);
  const std::string before = Bytes(dir.File("r_800x600.jpg"));
  const CommandResult r = RunCli("average " + Quote(dir.Path().string()) + " --out " + Quote(dir.File("x/r.jpg")) +
                                 " --also-800x600 --quiet");
  EXPECT_EQ(r.status, 0) << r.out;  // the copy goes to x/, beside the result
  const CommandResult over = RunCli("average " + Quote(dir.Path().string()) + " --out " + Quote(dir.File("r.jpg")) +
                                    " --also-800x600 --quiet");
  EXPECT_EQ(over.status, 2) << over.out;
  EXPECT_NE(over.out.find("one of the pictures"), std::string::npos) << over.out;
  EXPECT_TRUE(Bytes(dir.File("r_800x600.jpg")) == before);
}

TEST(CliAverageOutputs, AutoNumberingPicksANumberAtWhichTheCopiesAreFreeToo) {
  ScratchDir src;
  ScratchDir out;
  SaveUniformJpeg(src.File("a.jpg"), 16, 16, 10);
  // Takes only the copy's name at number 0; avg000000.jpg itself is free. A check of the result's
  // name alone would choose 0 and replace this file, so the whole set has to move on to 000001.
  SaveUniformJpeg(out.File("avg000000_1024x768.jpg"), 16, 16, 200);
  const std::string before = Bytes(out.File("avg000000_1024x768.jpg"));
  const CommandResult r = RunCli("average " + Quote(src.Path().string()) + " --out " + Quote(out.File("avg.jpg")) +
                                 " --also-1024x768 --auto-number --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Bytes(out.File("avg000000_1024x768.jpg")) == before);
  EXPECT_FALSE(fs::exists(out.File("avg000000.jpg")));
  EXPECT_TRUE(fs::exists(out.File("avg000001.jpg")));
  EXPECT_TRUE(fs::exists(out.File("avg000001_1024x768.jpg")));
}

// --trash-sources in a data home without its trash folders.
class TrashSources : public ::testing::Test {
 protected:
  // Changes into the work folder first, so that anything written to a relative path by mistake
  // lands where the tests look for it. XDG_DATA_HOME is set for this one command and decides where
  // the trash goes.
  CommandResult Run(const std::string& args, const std::string& dataHome) {
    CommandResult r;
    r.status = RunCommand("cd " + Quote(work_.Path().string()) + " && XDG_DATA_HOME=" + Quote(dataHome) + " " +
                              CliPath() + " " + args + " --quiet 2>&1",
                          &r.out);
    return r;
  }
  std::string DataHome() const { return work_.File("data"); }
  std::string Trashed(const std::string& name) const { return work_.File("data/Trash/files/" + name); }
  // Sources are kept apart from the data home and the working folder, so counting the entries of
  // src_ sees nothing but pictures and leftovers of the run.
  ScratchDir work_;
  ScratchDir src_;
};

// The output has the name of a source, so a.jpg must reach the trash with its old bytes before the
// result takes its place; in the reverse order the trash would receive the average.
TEST_F(TrashSources, AverageOntoASourceMovesItToTheTrashFirst) {
  SaveUniformJpeg(src_.File("a.jpg"), 16, 16, 10);
  SaveUniformJpeg(src_.File("b.jpg"), 16, 16, 30);
  const std::string original = Bytes(src_.File("a.jpg"));
  const CommandResult r = Run("average " + Quote(src_.Path().string()) + " --out " + Quote(src_.File("a.jpg")) +
                                  " --trash-sources",
                              DataHome());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Bytes(Trashed("a.jpg")) == original);
  EXPECT_TRUE(fs::exists(Trashed("b.jpg")));
  // The desktop trash keeps each file under files/ and a matching .trashinfo record under info/,
  // from which it can be restored.
  EXPECT_TRUE(fs::exists(work_.File("data/Trash/info/a.jpg.trashinfo")));
  struct stat st {};
  ASSERT_EQ(stat(work_.File("data/Trash").c_str(), &st), 0);
  // Masks off the file type and compares the permissions: the new trash folder is open to its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CDibImage result;
  ASSERT_TRUE(ReadJpegFile(src_.File("a.jpg"), result));
  // The mean of 10 and 30 is 20; the margin of 2 allows for JPEG rounding.
  EXPECT_NEAR(result.RowFromTop(0)[0], 20, 2);
  EXPECT_FALSE(fs::exists(work_.File("files")));  // nothing beside the working folder
  EXPECT_FALSE(fs::exists(work_.File("info")));
}

TEST_F(TrashSources, EnlargeInPlacePutsEachOriginalInTheTrash) {
  SaveUniformJpeg(src_.File("one.jpg"), 16, 8, 50);
  SaveUniformJpeg(src_.File("two.jpg"), 16, 8, 90);
  const std::string original = Bytes(src_.File("one.jpg"));
  const CommandResult refused = Run("enlarge " + Quote(src_.Path().string()) + " --out " +
                                        Quote(src_.Path().string()) + " --scale x2",
                                    DataHome());
  EXPECT_EQ(refused.status, 2) << refused.out;
  const CommandResult r = Run("enlarge " + Quote(src_.Path().string()) + " --out " + Quote(src_.Path().string()) +
                                  " --scale x2 --trash-sources",
                              DataHome());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Bytes(Trashed("one.jpg")) == original);
  EXPECT_TRUE(fs::exists(Trashed("two.jpg")));
  CDibImage big;
  ASSERT_TRUE(ReadJpegFile(src_.File("one.jpg"), big));
  // 16 pixels wide at x2 gives 32, so this is the result and not the source.
  EXPECT_EQ(big.Width(), 32);
  // Two sources, two results of the same names: a third entry would be a leftover file.
  EXPECT_EQ(std::distance(fs::directory_iterator(src_.Path()), {}), 2);
}

TEST_F(TrashSources, ATrashThatCannotBeMadeKeepsEverySource) {
  SaveUniformJpeg(src_.File("one.jpg"), 16, 8, 50);
  const std::string original = Bytes(src_.File("one.jpg"));
  // A regular file stands where the data home should be, so no folder can be created under it. The
  // temporary stream closes at the end of the statement, and the file is complete before the run
  // starts.
  std::ofstream(work_.File("blocked")) << "a file where the data home should be";
  const CommandResult r = Run("enlarge " + Quote(src_.Path().string()) + " --out " + Quote(src_.Path().string()) +
                                  " --scale x2 --trash-sources",
                              work_.File("blocked"));
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("trash"), std::string::npos) << r.out;
  EXPECT_TRUE(Bytes(src_.File("one.jpg")) == original);
  // Still one entry: the failed run leaves no partial or renamed result beside the source.
  EXPECT_EQ(std::distance(fs::directory_iterator(src_.Path()), {}), 1);
  EXPECT_FALSE(fs::exists(work_.File("files")));
}

}  // namespace

namespace {

// A FIFO wherever a file is read or written: each run ends (the shell's
// timeout would say 124) with the documented status.
struct FifoCase {
  const char* name;
  const char* fifo;  // made in the scratch folder
  std::string args;  // DIR: the scratch folder
  // 0 where the FIFO is one unreadable picture among others and the run goes on, 3 where it is the
  // input itself, 4 where it stands in the place of an output.
  int status;
  const char* says;
};
using testsupport::PrintTo;

class FifoInPlace : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoInPlace, TheRunEndsAndSaysSo) {
  ScratchDir dir;
  fs::create_directories(dir.File("pics"));
  fs::create_directories(dir.File("o"));
  // A readable picture beside the FIFO, so that the folder commands still have something to work
  // on and can end with status 0.
  SaveUniformJpeg(dir.File("pics/a.jpg"), 16, 16, 40);
  // The sheet names d.bin, which exists only in the case that creates it as a FIFO.
  std::ofstream(dir.File("d.cue")) << "FILE \"d.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  // Comes after the folders are made, since some cases put the FIFO inside pics or o.
  ASSERT_EQ(mkfifo(dir.File(GetParam().fifo).c_str(), 0600), 0);
  std::string args = GetParam().args;
  // The slash is part of the placeholder, four characters in all, because the path put in already
  // ends with one.
  for (size_t at; (at = args.find("DIR/")) != std::string::npos;) args.replace(at, 4, dir.File(""));
  const CommandResult r = RunShell(CliPath() + " " + args + " --quiet");
  EXPECT_EQ(r.status, GetParam().status) << r.out;
  EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
}

// In picture_name the FIFO has the name of the first picture, 000000.jpg, so the extraction meets
// it at its very first write.
INSTANTIATE_TEST_SUITE_P(
    Cases, FifoInPlace,
    ::testing::Values(
        FifoCase{"average_folder", "pics/pipe.jpg", "average DIR/pics --out DIR/o/avg.jpg", 0, "1 file could not be read"},
        FifoCase{"enlarge_folder", "pics/pipe.jpg", "enlarge DIR/pics --out DIR/o --scale x2", 0, "1 file could not be read"},
        FifoCase{"picture_name", "o/000000.jpg",
                 "extract " + FixturePath("mpeg1_system.mpg") + " --out DIR/o --end 2", 4, "000000.jpg"},
        FifoCase{"data_file_of_a_cue_sheet", "d.bin", "decode DIR/d.cue --null", 3, "not a regular file"},
        FifoCase{"report", "r.json", "decode " + FixturePath("mpeg1_system.mpg") + " --null --report DIR/r.json", 4,
                 "not a regular file"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
