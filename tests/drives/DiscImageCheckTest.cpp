// The structure check of disc images: crafted Nero images, cue sheets and
// TOC files that the CD image library must never see, and the files an image
// is made of.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/CaseNames.h"
#include "drives/DiscImageCheck.h"
#include "fuzz/FuzzEntries.h"
#include "tests/drives/VideoCdImage.h"
#include "tests/support/TestPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes big-endian, highest byte first: 9344 (2336 * 4) goes out as 00 00 24 80. The chunk
// lengths, track fields and footer offset built below all pass through here.
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Copies exactly four characters and leaves out the terminator, so the tag must be at least four
// long.
void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// Appends the tag, a 32-bit length and the payload. A lengthOverride of 0 or more changes only the
// length field and never the bytes that follow, so a chunk can claim a size it does not have; -1
// writes the true size.
void Chunk(Bytes& b, const char* tag, const Bytes& data, int64_t lengthOverride = -1) {
  PutTag(b, tag);
  Put32(b, lengthOverride >= 0 ? static_cast<uint32_t>(lengthOverride) : static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}

// One track entry is five 32-bit words, 20 bytes in all, with the last word left zero. Entries can
// be joined into one payload, as the 100-track case does.
Bytes EtnfEntry(uint32_t offset, uint32_t bytes, uint32_t mode, uint32_t firstSector) {
  Bytes e;
  Put32(e, offset);
  Put32(e, bytes);
  Put32(e, mode);
  Put32(e, firstSector);
  Put32(e, 0);
  return e;
}

// A Nero image of `dataBytes` zero bytes of sectors, then the chunks, then
// the "NERO" footer pointing at them (or at footerOffset when given).
Bytes NeroImage(size_t dataBytes, const Bytes& chunks, int64_t footerOffset = -1) {
  // The sector bytes come first, so the chunk list starts at offset dataBytes. That is why
  // dataBytes is also the footer's default offset.
  Bytes b(dataBytes, 0);
  b.insert(b.end(), chunks.begin(), chunks.end());
  PutTag(b, "NERO");
  Put32(b, footerOffset >= 0 ? static_cast<uint32_t>(footerOffset) : static_cast<uint32_t>(dataBytes));
  return b;
}

// An empty result means that the check found nothing wrong. The whole image is in memory, so both
// sizes passed are the buffer's length.
std::string Problem(const Bytes& image) { return NeroImageProblem(image.data(), image.size(), image.size()); }

Bytes Sinf() {
  Bytes d;
  Put32(d, 1);
  return d;
}

// The track covers the data area exactly: four sectors of 2336 bytes, 9344 in all, from offset 0.
// If this image were refused, the refusals expected below would prove little.
TEST(NeroImageCheck, ASoundImagePasses) {
  Bytes chunks;
  Chunk(chunks, "ETNF", EtnfEntry(0, 2336 * 4, 3, 0));
  Chunk(chunks, "SINF", Sinf());
  Chunk(chunks, "END!", {});
  EXPECT_EQ(Problem(NeroImage(2336 * 4, chunks)), "");
}

// The name becomes part of the GoogleTest test name, so it may hold only letters, digits and
// underscores and must be unique in the list.
struct NeroCase {
  const char* name;
  Bytes image;
};
using testsupport::PrintTo;

std::vector<NeroCase> BrokenImages() {
  std::vector<NeroCase> cases;
  // Takes the chunks by value, so the caller's list stays without its END! chunk and can be
  // extended or reused, as etnf is for several cases.
  auto withEnd = [](Bytes chunks) {
    Chunk(chunks, "END!", {});
    return chunks;
  };
  Bytes etnf;
  Chunk(etnf, "ETNF", EtnfEntry(0, 2336 * 4, 3, 0));
  // The footer points to offset 1073741824 in an image of 9388 bytes: 9344 of data, 28 for ETNF, 8
  // for END! and 8 for the footer.
  cases.push_back({"footer_past_the_end", NeroImage(2336 * 4, withEnd(etnf), 1u << 30)});
  // Offset 0 lies in the zero sector bytes, while the real chunk list begins at 8192.
  cases.push_back({"footer_before_a_long_list", NeroImage(8192, withEnd(etnf), 0)});
  Bytes emptyCues;
  Chunk(emptyCues, "CUES", {});
  cases.push_back({"cue_table_without_entries", NeroImage(0, withEnd(emptyCues))});
  Bytes oddCuex;
  // 24 bytes make three entries of eight; only the first has bytes that are not zero.
  Bytes entries(8 * 3, 0);
  entries[4] = 0xff, entries[5] = 0xff, entries[6] = 0xff, entries[7] = 0x6a;  // -150
  Chunk(oddCuex, "CUEX", entries);
  cases.push_back({"cue_table_of_odd_length", NeroImage(0, withEnd(oddCuex))});
  Bytes longChunk;
  // The length field claims 0x7ffffff0 bytes, but only the 20 bytes of one entry follow.
  Chunk(longChunk, "ETNF", EtnfEntry(0, 2336, 3, 0), 0x7ffffff0);
  cases.push_back({"chunk_longer_than_the_file", NeroImage(2336, withEnd(longChunk))});
  // Uses etnf without withEnd, so the footer follows the track table directly.
  cases.push_back({"no_end_chunk", NeroImage(2336 * 4, etnf)});
  Bytes outside;
  // The track claims 934400 bytes, and the image holds 9344 bytes of sectors.
  Chunk(outside, "ETNF", EtnfEntry(0, 2336 * 400, 3, 0));
  cases.push_back({"track_past_the_data", NeroImage(2336 * 4, withEnd(outside))});
  Bytes badMode;
  Chunk(badMode, "ETNF", EtnfEntry(0, 2336, 9, 0));
  cases.push_back({"unknown_track_mode", NeroImage(2336, withEnd(badMode))});
  Bytes two = etnf;
  Chunk(two, "ETNF", EtnfEntry(0, 2336 * 4, 3, 0));
  cases.push_back({"two_track_tables", NeroImage(2336 * 4, withEnd(two))});
  Bytes many;
  Bytes hundred;
  for (int i = 0; i < 100; ++i) {
    // The entries have zero length, so they fit an image without sector data and none of them
    // reaches past it.
    const Bytes e = EtnfEntry(0, 0, 3, 0);
    hundred.insert(hundred.end(), e.begin(), e.end());
  }
  Chunk(many, "ETNF", hundred);
  cases.push_back({"more_than_99_tracks", NeroImage(0, withEnd(many))});
  Bytes shortDao = etnf;
  // The length field is true here (22) and the chunk fits in the file, so it is the size of the
  // table that is put to the test, not an overrun.
  Chunk(shortDao, "DAOI", Bytes(22, 0));
  cases.push_back({"dao_table_shorter_than_its_tracks", NeroImage(2336 * 4, withEnd(shortDao))});
  Bytes badSinf = etnf;
  // Two bytes, where Sinf() gives the chunk four.
  Chunk(badSinf, "SINF", Bytes(2, 0));
  cases.push_back({"session_chunk_of_two_bytes", NeroImage(2336 * 4, withEnd(badSinf))});
  Bytes noTracks;
  Chunk(noTracks, "SINF", Sinf());
  cases.push_back({"no_track", NeroImage(0, withEnd(noTracks))});
  return cases;
}

class BrokenNeroImage : public ::testing::TestWithParam<NeroCase> {};

// The text must also name the Nero image, so a message about something else does not count as the
// right refusal.
TEST_P(BrokenNeroImage, IsRefused) {
  const std::string why = Problem(GetParam().image);
  EXPECT_NE(why, "");
  EXPECT_NE(why.find("Nero image"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenNeroImage, ::testing::ValuesIn(BrokenImages()),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the caller inspects it. The string's own length is written, zero bytes included.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The same 152 bytes are tried under five names, so the verdict has to come from the content and
// not from the extension. notAnImage must stay false: a damaged image must not be taken for some
// other kind of file.
TEST(DiscImageCheck, ACrashingNeroImageIsRefusedUnderEveryImageName) {
  ScratchDir dir;
  Bytes chunks;
  Chunk(chunks, "CUES", {});
  Chunk(chunks, "END!", {});
  const Bytes image = NeroImage(128, chunks);
  for (const char* name : {"x.nrg", "x.bin", "x.cue", "x.toc", "x.mpg"}) {
    WriteFile(dir.File(name), std::string(image.begin(), image.end()));
    const DiscImageLayout layout = InspectDiscImage(dir.File(name));
    EXPECT_NE(layout.problem.find("damaged Nero image"), std::string::npos) << name << ": " << layout.problem;
    EXPECT_FALSE(layout.notAnImage) << name;
  }
}

// The text in says is looked for as a part of the problem, so the rest of the wording may change
// freely.
struct SheetCase {
  const char* name;
  const char* file;   // the sheet's name
  std::string text;   // the sheet
  const char* says;   // in the problem; "" for none
};

TEST(DiscImageCheck, SheetsSayWhatIsWrong) {
  const std::string track = "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  const std::vector<SheetCase> cases = {
      {"sound", "a.cue", "FILE \"data.bin\" BINARY\n" + track, ""},
      {"unquoted_name", "a.cue", "FILE data.bin BINARY\n" + track, ""},
      {"missing_data_file", "a.cue", "FILE \"gone.bin\" BINARY\n" + track, "gone.bin, which is missing"},
      {"absolute_path", "a.cue", "FILE \"/etc/hostname\" BINARY\n" + track, "outside the folder"},
      {"parent_folder", "a.cue", "FILE \"../data.bin\" BINARY\n" + track, "outside the folder"},
      {"two_files", "a.cue", "FILE \"data.bin\" BINARY\n" + track + "FILE \"other.bin\" BINARY\n" + track,
       "2 data files"},
      {"fifo_data_file", "a.cue", "FILE \"pipe.bin\" BINARY\n" + track, "not a regular file"},
      {"mode_1", "a.cue", "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n", "Mode 1"},
      {"toc_sound", "a.toc", "CD_ROM_XA\nTRACK MODE2_RAW\nDATAFILE \"data.bin\"\n", ""},
      {"toc_missing", "a.toc", "CD_ROM_XA\nTRACK MODE2_RAW\nDATAFILE \"gone.bin\" // comment\n", "missing"},
  };
  for (const SheetCase& c : cases) {
    // Each case needs a new folder: mkfifo fails when pipe.bin already exists, and a sheet left by
    // an earlier case could affect the result.
    ScratchDir dir;
    WriteFile(dir.File("data.bin"), std::string(2352 * 2, '\0'));
    WriteFile(dir.File("other.bin"), std::string(2352, '\0'));
    // Nothing writes to this pipe, so a plain open for reading would block. The check has to
    // refuse it by its file type before that.
    ASSERT_EQ(mkfifo(dir.File("pipe.bin").c_str(), 0600), 0);
    WriteFile(dir.File(c.file), c.text);
    const DiscImageLayout layout = InspectDiscImage(dir.File(c.file));
    // A sound sheet gives exactly two files, and the one at index 1 is the data file with its full
    // path in the folder.
    if (*c.says == '\0') {
      EXPECT_EQ(layout.problem, "") << c.name;
      ASSERT_EQ(layout.files.size(), 2u) << c.name;
      EXPECT_EQ(layout.files[1], dir.File("data.bin")) << c.name;
    } else {
      EXPECT_NE(layout.problem.find(c.says), std::string::npos) << c.name << ": " << layout.problem;
    }
  }
}

// Here the data file is inspected and not the sheet; the cue sheet of the same base name must
// still be listed.
TEST(DiscImageCheck, ABinIsMadeOfItsCueSheetAndTheSheetsDataFile) {
  ScratchDir dir;
  WriteFile(dir.File("d.bin"), std::string(2352 * 2, '\0'));
  WriteFile(dir.File("d.cue"), "FILE \"d.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const DiscImageLayout layout = InspectDiscImage(dir.File("d.bin"));
  EXPECT_EQ(layout.problem, "");
  EXPECT_NE(std::find(layout.files.begin(), layout.files.end(), dir.File("d.cue")), layout.files.end());
}

TEST(DiscImageCheck, TextThatIsNoSheetAndBinaryCueFilesMayBeReadAsWhatTheyHold) {
  ScratchDir dir;
  // The length is given because the text starts with a zero byte; without it the string would be
  // empty.
  WriteFile(dir.File("notes.cue"), std::string("\0\0\1\xb3", 4));
  EXPECT_TRUE(InspectDiscImage(dir.File("notes.cue")).notAnImage);
  WriteFile(dir.File("plain.nrg"), "not a Nero image at all");
  EXPECT_TRUE(InspectDiscImage(dir.File("plain.nrg")).notAnImage);
}

// A real Nero image (vcdxgen and vcdxbuild) with its chunk list and footer
// mutated, under each image name: whatever the check lets through must be
// handled by the image library without a fault (the sanitizer build checks
// the reads), as the fuzz target does it.
TEST(DiscImageCheck, MutatedNeroImagesAreRefusedOrReadSafely) {
  ScratchDir dir;
  const std::string image = MakeVideoCdImage(dir, {"short"}, "m", "nrg");
  ASSERT_NE(image, "");
  std::ifstream in(image, std::ios::binary);
  const std::vector<uint8_t> sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The unchanged image has to pass first, or the refusals counted below could not be put down to
  // the mutations.
  ASSERT_EQ(NeroImageProblem(sound.data(), sound.size(), sound.size()), "");
  // The seed is fixed, so a failing round comes back with the same bytes on the next run.
  std::mt19937 rng(24);
  int refused = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(1, static_cast<uint8_t>(round % 4));  // the name: .nrg, .bin, .cue, .toc
    bytes.insert(bytes.end(), sound.begin(), sound.end());
    const int flips = 1 + static_cast<int>(rng() % 4);
    // Overwrites one to four bytes among the last 120, where the footer and the end of the chunk
    // list lie. The name byte at the front stays as it is. A new value can equal the old one, so
    // some rounds may change nothing.
    for (int i = 0; i < flips; ++i) bytes[bytes.size() - 1 - rng() % 120] = static_cast<uint8_t>(rng());
    // Skips the name byte, which belongs to the fuzz entry's input and not to the image.
    if (NeroImageProblem(bytes.data() + 1, bytes.size() - 1, bytes.size() - 1) != "") ++refused;
    FuzzDiscImage(bytes.data(), bytes.size());
  }
  // At least one mutation must have hit something that the check looks at.
  EXPECT_GT(refused, 0);
}

}  // namespace
