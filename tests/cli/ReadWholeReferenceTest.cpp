// Streams that must be read whole, against ffmpeg and ffprobe: streams
// written one after another (each starting its time codes again), a damaged
// GOP header and a damaged sequence header in the middle, program
// streams and Video CD tracks cut inside a packet, a video packet without
// payload or without a length, and a picture start code that damage put into
// slice data. Each is made from a committed fixture by the test. `info`
// counts what ffprobe counts, `decode` gives that many frames in order, and
// where nothing is damaged every frame matches ffmpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "tests/support/BitWriter.h"
#include "tests/support/Reference.h"
#include "tests/support/TestPaths.h"
#include "tests/support/JsonText.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) { return ReadFileBytes(FixturePath(name)); }

// Offset of the n-th (from 0) occurrence of the four bytes 00 00 01 code.
size_t NthStartCode(const Bytes& b, uint8_t code, int n) {
  for (size_t i = 0; i + 3 < b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code && n-- == 0) return i;
  }
  ADD_FAILURE() << "start code " << int{code} << " not found";
  return 0;
}

Bytes Concatenated(std::initializer_list<const char*> names) {
  Bytes out;
  for (const char* n : names) {
    const Bytes b = Fixture(n);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

Bytes Cut(const char* name, size_t length) {
  Bytes b = Fixture(name);
  b.resize(std::min(length, b.size()));
  return b;
}

// The file less its first `length` bytes: a recording or download that lost
// its start begins inside a slice, an extension or a packet.
Bytes HeadCut(const char* name, size_t length) {
  const Bytes b = Fixture(name);
  return Bytes(b.begin() + static_cast<ptrdiff_t>(std::min(length, b.size())), b.end());
}

// A program stream whose only video stream is 0xE1 (as mplex writes stills).
Bytes VideoStreamE1() {
  Bytes b = Fixture("mplex_dvd.mpg");
  for (size_t i = 0; i + 3 < b.size(); ++i) {
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == 0xE0) b[i + 3] = 0xE1;
  }
  return b;
}

// The 10th video packet of a program stream with its PES_packet_length set
// to 0 (length not given).
Bytes PesWithoutLength() {
  Bytes b = Fixture("mpeg2_program.mpg");
  const size_t at = NthStartCode(b, 0xE0, 9);
  b[at + 4] = b[at + 5] = 0;
  return b;
}

// The 10th video packet of a program stream emptied: its header only.
Bytes EmptyPes() {
  const Bytes b = Fixture("mpeg2_program.mpg");
  const size_t at = NthStartCode(b, 0xE0, 9);
  const size_t length = (static_cast<size_t>(b[at + 4]) << 8) | b[at + 5];
  const size_t headerData = b[at + 8];
  Bytes out(b.begin(), b.begin() + static_cast<ptrdiff_t>(at + 9 + headerData));
  out[at + 4] = 0;
  out[at + 5] = static_cast<uint8_t>(3 + headerData);
  out.insert(out.end(), b.begin() + static_cast<ptrdiff_t>(at + 6 + length), b.end());
  return out;
}

// 00 00 01 00 written 200 bytes into the first slice of the sixth picture.
Bytes PictureCodeInSlice(const char* name) {
  Bytes b = Fixture(name);
  const size_t picture = NthStartCode(b, 0x00, 5);
  size_t slice = picture;
  while (!(b[slice] == 0 && b[slice + 1] == 0 && b[slice + 2] == 1 && b[slice + 3] == 0x01)) ++slice;
  const Bytes code = {0x00, 0x00, 0x01, 0x00};
  b.insert(b.begin() + static_cast<ptrdiff_t>(slice + 200), code.begin(), code.end());
  return b;
}

// The fifth GOP header of mpeg2_gops.m2v says 10 hours more than it should
// (time_code_hours, ISO/IEC 13818-2 clause 6.2.2.6).
Bytes DamagedGopTimeCode() {
  Bytes b = Fixture("mpeg2_gops.m2v");
  const size_t at = NthStartCode(b, 0xB8, 4) + 4;
  b[at] = static_cast<uint8_t>((b[at] & 0x83) | (10 << 2));
  return b;
}

// The fifth sequence header of mpeg2_gops.m2v says 50 frames per second
// (frame_rate_code 6) where every other says 25.
Bytes DamagedFrameRate() {
  Bytes b = Fixture("mpeg2_gops.m2v");
  const size_t at = NthStartCode(b, 0xB3, 4) + 7;
  b[at] = static_cast<uint8_t>((b[at] & 0xF0) | 6);
  return b;
}

// 600 frames in 50 GOPs made by ffmpeg, the 21st GOP header 10 hours off:
// between the places the check at open looks at, so the damage is met only
// while the frames are read.
Bytes DamagedGopBetweenCheckedPlaces() {
  ScratchDir dir;
  const std::string made = dir.File("long.m2v");
  std::string said;
  if (RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 600 -c:v mpeg2video -g 12 "
                 "-bf 2 -q:v 8 '" + made + "' 2>&1",
                 &said) != 0) {
    ADD_FAILURE() << said;
    return {};
  }
  Bytes b = ReadFileBytes(made);
  const size_t at = NthStartCode(b, 0xB8, 20) + 4;
  b[at] = static_cast<uint8_t>((b[at] & 0x83) | (10 << 2));
  return b;
}

struct WholeCase {
  const char* name;
  const char* extension;
  std::function<Bytes()> make;
  bool intact;  // every frame decodes as ffmpeg decodes it
  // When set, the fixture whose frames are the truth: the damage loses no
  // byte of video (ffmpeg itself drops what follows a packet without length).
  const char* original = nullptr;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class ReadWhole : public ::testing::TestWithParam<WholeCase> {};

int FfprobeFrames(const std::string& path) {
  std::string out;
  if (RunCommand("ffprobe -v quiet -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                 "-of csv=p=0 '" + path + "'", &out) != 0)
    return -1;
  return std::atoi(out.c_str());
}

TEST_P(ReadWhole, CountsAndDecodesWhatFfmpegDoes) {
  const WholeCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File(std::string(c.name) + c.extension);
  WriteFileBytes(path, c.make());
  const int expected = FfprobeFrames(c.original ? FixturePath(c.original) : path);
  ASSERT_GT(expected, 0);

  std::string info;
  ASSERT_EQ(RunCommand(CliPath() + " info --json '" + path + "'", &info), 0) << info;
  const nlohmann::json j = ParseJsonOrDiscarded(info);
  ASSERT_TRUE(j.is_object()) << info;
  EXPECT_EQ(j["frames"].get<int>(), expected);

  const std::string yuv = dir.File("out.yuv");
  std::string said;
  EXPECT_EQ(RunCommand(CliPath() + " decode --quiet --yuv '" + yuv + "' '" + path + "' 2>&1", &said), 0) << said;
  const Bytes ours = ReadFileBytes(yuv);
  ReferenceVideo ref;
  ASSERT_TRUE(DecodeWithFfmpeg(c.original ? FixturePath(c.original) : path, &ref));
  const size_t frameBytes = ref.FrameBytes();
  ASSERT_GT(frameBytes, 0u);
  EXPECT_EQ(ours.size() / frameBytes, static_cast<size_t>(expected));
  if (!c.intact) return;
  ASSERT_EQ(ours.size(), ref.frames.size() * frameBytes);
  for (size_t k = 0; k < ref.frames.size(); ++k) {
    EXPECT_GE(Psnr(ours.data() + k * frameBytes, ref.frames[k].data(), frameBytes), 55.0) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReadWhole,
    ::testing::Values(
        WholeCase{"concatenated_mpeg1", ".m1v",
                  [] { return Concatenated({"mpeg1_es.m1v", "static_object_mpeg1.m1v", "mpeg1_es.m1v"}); }, true},
        WholeCase{"concatenated_mpeg2", ".m2v", [] { return Concatenated({"mpeg2_es.m2v", "closed_gop.m2v"}); },
                  true},
        WholeCase{"concatenated_program_streams", ".mpg",
                  [] { return Concatenated({"mpeg2_program.mpg", "mpeg2_program.mpg"}); }, true},
        WholeCase{"damaged_gop_time_code", ".m2v", DamagedGopTimeCode, true},
        WholeCase{"damaged_sequence_header", ".m2v", DamagedFrameRate, true},
        WholeCase{"damaged_gop_between_checked_places", ".m2v", DamagedGopBetweenCheckedPlaces, true},
        WholeCase{"program_stream_cut", ".mpg", [] { return Cut("mpeg2_program.mpg", 100000); }, false},
        WholeCase{"vcd_track_cut", ".dat", [] { return Cut("vcd_track_cdxa.dat", 300000); }, false},
        WholeCase{"pes_without_length", ".mpg", PesWithoutLength, true, "mpeg2_program.mpg"},
        WholeCase{"empty_pes", ".mpg", EmptyPes, false},
        WholeCase{"picture_code_in_slice_mpeg1", ".m1v", [] { return PictureCodeInSlice("mpeg1_es.m1v"); }, false},
        WholeCase{"picture_code_in_slice_mpeg2", ".m2v", [] { return PictureCodeInSlice("mpeg2_gops.m2v"); },
                  false},
        // mplex ends each file with the end code: joined, it lies between two packs.
        WholeCase{"mplex_system_streams_joined", ".mpg", [] { return Concatenated({"mplex_mpeg1.mpg", "mplex_mpeg1.mpg"}); },
                  true},
        WholeCase{"mplex_program_streams_joined", ".mpg", [] { return Concatenated({"mplex_dvd.mpg", "mplex_dvd.mpg"}); },
                  true},
        // Files that lost their start: the frames from the first sequence
        // header on that can be shown.
        WholeCase{"elementary_stream_cut_at_the_head", ".m2v", [] { return HeadCut("mpeg2_gops.m2v", 23456); }, true},
        WholeCase{"mpeg1_stream_cut_at_the_head", ".m1v", [] { return HeadCut("ten_seconds_small.m1v", 9999); }, true},
        WholeCase{"program_stream_cut_at_the_head", ".mpg", [] { return HeadCut("mpeg2_dvd.mpg", 30000); }, true},
        WholeCase{"system_stream_cut_at_the_head", ".mpg", [] { return HeadCut("mpeg1_system.mpg", 100001); }, true},
        // 3:2 pulldown film: one still per coded frame.
        WholeCase{"pulldown_film", ".m2v", [] { return Fixture("pulldown_film.m2v"); }, true},
        WholeCase{"rate_extension_12fps", ".m2v", [] { return Fixture("rate_extension_12fps.m2v"); }, true},
        WholeCase{"only_video_stream_e1", ".mpg", VideoStreamE1, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// Streams written one after another: the pictures are named 0, 1, 2, ... in
// display order, each name once, as many as ffprobe counts, with exit 0.
void ExpectEveryFrameNamedOnce(const std::string& name, const Bytes& stream);

// The folder holds exactly the pictures first, first + 1, ... (count of them).
void ExpectNames(const std::string& out, int first, int count) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "%06d.jpg", first + i);
    EXPECT_EQ(names[static_cast<size_t>(i)], want);
  }
}

TEST(ReadWholeExtract, ConcatenatedStreamsNameEveryFrameOnce) {
  ExpectEveryFrameNamedOnce("three.m1v", Concatenated({"mpeg1_es.m1v", "static_object_mpeg1.m1v", "mpeg1_es.m1v"}));
}

// The damaged GOP header is met in the walk: the frames from there on are
// numbered by counting, and the whole file is written.
TEST(ReadWholeExtract, DamagedGopMetWhileReadingNamesEveryFrameOnce) {
  ExpectEveryFrameNamedOnce("damaged_gop.m2v", DamagedGopBetweenCheckedPlaces());
}

// A range that starts just after the damaged GOP: the place the time codes
// seek to is not where they say, and the range is found by counting.
TEST(ReadWholeExtract, RangeAfterDamagedGopIsWrittenWhole) {
  ScratchDir dir;
  const std::string path = dir.File("damaged_gop.m2v");
  WriteFileBytes(path, DamagedGopBetweenCheckedPlaces());
  const std::string out = dir.File("frames");
  std::string said;
  ASSERT_EQ(RunCommand(CliPath() + " extract --quiet --jpeg-quality 50 --start 252 --end 292 --out '" + out + "' '" +
                           path + "' 2>&1",
                       &said),
            0)
      << said;
  ExpectNames(out, 252, 41);
}

void ExpectEveryFrameNamedOnce(const std::string& name, const Bytes& stream) {
  ScratchDir dir;
  const std::string path = dir.File(name);
  WriteFileBytes(path, stream);
  const int expected = FfprobeFrames(path);
  ASSERT_GT(expected, 0);
  const std::string out = dir.File("frames");
  std::string said;
  ASSERT_EQ(RunCommand(CliPath() + " extract --quiet --jpeg-quality 50 --out '" + out + "' '" + path + "' 2>&1",
                       &said),
            0)
      << said;
  ExpectNames(out, 0, expected);
}

}  // namespace

namespace {

// Three sequences with time codes that run on, the middle one of another
// picture size.
const char* const kSizeParts[] = {"size_change_a.m2v", "size_change_b.m2v", "size_change_c.m2v"};

Bytes SizeChangeStream(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A new picture size mid-stream: each sequence is decoded at its own size.
// ffmpeg, given the whole file, drops a frame at each change, so the truth
// is ffmpeg's decode of each sequence alone. A range that starts inside a
// later sequence is decoded at that sequence's size too.
TEST(ReadWholeSizeChange, EachSequenceAtItsOwnSize) {
  ScratchDir dir;
  std::vector<std::vector<uint8_t>> frames;  // every frame of the stream, in order
  std::vector<Bytes> parts;
  for (const char* part : kSizeParts) {
    ReferenceVideo ref;
    ASSERT_TRUE(DecodeWithFfmpeg(FixturePath(part), &ref));
    ASSERT_EQ(ref.frames.size(), 25u);
    frames.insert(frames.end(), ref.frames.begin(), ref.frames.end());
    parts.push_back(Fixture(part));
  }
  const std::string path = dir.File("size_change.m2v");
  WriteFileBytes(path, SizeChangeStream(parts));
  struct Range {
    int start, end;
  };
  for (const Range r : {Range{0, 74}, Range{30, 35}, Range{20, 52}, Range{60, 60}}) {
    const std::string yuv = dir.File("out.yuv");
    std::string said;
    ASSERT_EQ(RunCommand(CliPath() + " decode --quiet --start " + std::to_string(r.start) + " --end " +
                             std::to_string(r.end) + " --yuv '" + yuv + "' '" + path + "' 2>&1",
                         &said),
              0)
        << said;
    const Bytes ours = ReadFileBytes(yuv);
    size_t at = 0;
    for (int k = r.start; k <= r.end; ++k) {
      const std::vector<uint8_t>& want = frames[static_cast<size_t>(k)];
      ASSERT_LE(at + want.size(), ours.size()) << "frame " << k << " of " << r.start << ".." << r.end;
      EXPECT_GE(Psnr(ours.data() + at, want.data(), want.size()), 55.0) << "frame " << k;
      at += want.size();
    }
    EXPECT_EQ(at, ours.size()) << r.start << ".." << r.end;
  }
}

// A new sequence whose size the frame stores cannot take (4272 pixels wide
// through its sequence extension): the walk ends before it with one sentence
// and exit 3, and no picture of the old size stands in for its frames.
TEST(ReadWholeSizeChange, SizeThatCannotBeDecodedEndsTheJob) {
  ScratchDir dir;
  std::vector<Bytes> sequences;
  for (const char* part : kSizeParts) sequences.push_back(Fixture(part));
  Bytes& middle = sequences[1];
  for (size_t i = 0; i + 6 < middle.size(); ++i) {
    // horizontal_size_extension 1 in every sequence extension (ISO/IEC
    // 13818-2 clause 6.2.2.3): its low bit is the top bit of the third byte.
    if (middle[i] == 0 && middle[i + 1] == 0 && middle[i + 2] == 1 && middle[i + 3] == 0xB5 &&
        (middle[i + 4] >> 4) == 1) {
      middle[i + 6] |= 0x80;
    }
  }
  const Bytes file = SizeChangeStream(sequences);
  const std::string path = dir.File("too_wide.m2v");
  WriteFileBytes(path, file);
  const std::string out = dir.File("frames");
  std::string said;
  EXPECT_EQ(RunCommand(CliPath() + " extract --quiet --bmp --out '" + out + "' '" + path + "' 2>&1", &said), 3);
  EXPECT_NE(said.find(path + ": ended after frame 24 of 0\u201374: the picture size changes to 4272 x 144"),
            std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  size_t written = 0;
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    ++written;
    EXPECT_LT(e.path().filename().string(), "000025.bmp");
  }
  EXPECT_EQ(written, 25u);
}

}  // namespace
