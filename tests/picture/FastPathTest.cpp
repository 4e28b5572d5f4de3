// The fast decoding paths against the plain reference code: every fixture
// decoded with the fast paths, with them and the decoding on three threads,
// and with CMpegDecoder::plainPaths, must give the same planes, results and
// damage flags, picture by picture in coded order, and again after a seek
// into the middle of the stream. Damaged copies of some fixtures (slices
// broken off, cut short, or repeated with other contents so that they
// overlap) must too: the threads parse the slices in any order, and the
// outcome must still be that of the stream order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <ostream>

#include "tests/support/BitWriter.h"
#include "decoder/input/MpegDecoder.h"
#include "tests/support/TestPaths.h"

namespace {

// The current picture's planes after reconstructing it.
std::vector<uint8_t> DecodeCurrent(CMpegDecoder& d, int32_t* result) {
  *result = d.ReconstructPicture();
  uint16_t w[3], h[3];
  d.FramePlaneSizes(w, h);
  const size_t sizes[3] = {size_t(w[0]) * h[0], size_t(w[1]) * h[1], size_t(w[2]) * h[2]};
  std::vector<uint8_t> out(sizes[0] + sizes[1] + sizes[2]);
  uint8_t* dst[3] = {out.data(), out.data() + sizes[0], out.data() + sizes[0] + sizes[1]};
  d.CopyPicture(dst, w, h, true);
  return out;
}

void ExpectSameDecoding(const std::string& path) {
  CMpegDecoder fast, plain;
  plain.plainPaths = true;
  ASSERT_EQ(fast.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  ASSERT_EQ(plain.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  // The fast paths again with the reconstruction on three threads.
  CMpegDecoder threaded;
  ASSERT_EQ(threaded.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  threaded.SetReconstructionThreads(3);
  int pictures = 0;
  auto walk = [&](int limit) {
    for (int k = 0; k < limit; ++k) {
      int32_t rf = 0, rp = 0, rt = 0;
      const std::vector<uint8_t> a = DecodeCurrent(fast, &rf);
      const std::vector<uint8_t> b = DecodeCurrent(plain, &rp);
      const std::vector<uint8_t> t = DecodeCurrent(threaded, &rt);
      ASSERT_EQ(rf, rp) << "picture " << pictures;
      ASSERT_EQ(rt, rp) << "picture " << pictures;
      ASSERT_EQ(fast.GetDamage().lastError, plain.GetDamage().lastError) << "picture " << pictures;
      ASSERT_EQ(threaded.GetDamage().lastError, plain.GetDamage().lastError) << "picture " << pictures;
      ASSERT_EQ(fast.GetDamage().damaged, plain.GetDamage().damaged) << "picture " << pictures;
      ASSERT_EQ(threaded.GetDamage().damaged, plain.GetDamage().damaged)
          << "picture " << pictures;
      const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
      ASSERT_TRUE(mismatch.first == a.end())
          << "picture " << pictures << " differs at byte " << (mismatch.first - a.begin());
      const auto threadedMismatch = std::mismatch(t.begin(), t.end(), b.begin());
      ASSERT_TRUE(threadedMismatch.first == t.end())
          << "threaded: picture " << pictures << " differs at byte " << (threadedMismatch.first - t.begin());
      ++pictures;
      const int32_t nf = fast.NextPicture(), np = plain.NextPicture(), nt = threaded.NextPicture();
      ASSERT_EQ(nf, np) << "after picture " << pictures;
      ASSERT_EQ(nt, np) << "after picture " << pictures;
      if (nf != MPEG_OK) return;
    }
  };
  walk(1 << 20);
  ASSERT_GT(pictures, 0);

  // A seek reads headers backwards through the ring: the same again from
  // the middle of the stream.
  const int32_t middle = pictures / 4;
  const int32_t sf = fast.SeekFrame(middle), sp = plain.SeekFrame(middle), st = threaded.SeekFrame(middle);
  ASSERT_EQ(sf, sp);
  ASSERT_EQ(st, sp);
  walk(24);
}

class FastPath : public ::testing::TestWithParam<std::string> {};

TEST_P(FastPath, DecodesTheSamePlanesAsThePlainCode) { ExpectSameDecoding(FixturePath(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Fixtures, FastPath, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& p) { return TestNameOf(p.param); });

// Where the slices of a stream lie: [start, end) from the slice start code
// to the next start code, with the number of the picture they belong to.
struct SliceSpan {
  size_t start, end;
  int picture;
};

std::vector<SliceSpan> FindSlices(const std::vector<uint8_t>& s) {
  std::vector<size_t> codes;
  for (size_t i = 0; i + 3 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) codes.push_back(i);
  std::vector<SliceSpan> slices;
  int picture = -1;
  for (size_t k = 0; k < codes.size(); ++k) {
    const uint8_t code = s[codes[k] + 3];
    if (code == 0) ++picture;
    if (code >= 0x01 && code <= 0xAF && picture >= 0)
      slices.push_back({codes[k], k + 1 < codes.size() ? codes[k + 1] : s.size(), picture});
  }
  return slices;
}

struct DamagedCase {
  const char* fixture;
  int kind;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.fixture << ", damage kind " << c.kind; }

// 0: bytes overwritten, so that slices break off; 1: slices cut short; 2: a
// slice of one picture inserted after the slice of the same row in the next
// picture, so that two slices with other contents cover the same
// macroblocks and the later one must win; 3: as 2 for every slice, three
// times over, so that a picture holds far more macroblocks than it has.
std::vector<uint8_t> Damage(const std::vector<uint8_t>& bytes, int kind) {
  const std::vector<SliceSpan> slices = FindSlices(bytes);
  std::vector<uint8_t> out;
  std::mt19937 rng(7);
  if (kind == 0) {
    out = bytes;
    for (size_t k = 3; k < slices.size(); k += 7) {
      const SliceSpan& sl = slices[k];
      if (sl.end - sl.start < 16) continue;
      std::uniform_int_distribution<size_t> at(sl.start + 6, sl.end - 1);
      out[at(rng)] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    return out;
  }
  size_t copied = 0;
  for (size_t k = 0; k < slices.size(); ++k) {
    const SliceSpan& sl = slices[k];
    if (kind != 3 && k % 5 != 2) continue;
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
               bytes.begin() + static_cast<std::ptrdiff_t>(sl.end));
    copied = sl.end;
    if (kind == 1) {
      // Keep the first half of the slice only.
      out.resize(out.size() - (sl.end - sl.start) / 2);
      continue;
    }
    // The slice of the same code in the picture before, if there is one.
    for (size_t j = k; j-- > 0;) {
      if (slices[j].picture < sl.picture - 1) break;
      if (slices[j].picture == sl.picture - 1 && bytes[slices[j].start + 3] == bytes[sl.start + 3]) {
        for (int repeat = 0; repeat < (kind == 3 ? 3 : 1); ++repeat) {
          out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(slices[j].start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(slices[j].end));
          if (kind == 3)
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sl.start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(sl.end));
        }
        break;
      }
    }
  }
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied), bytes.end());
  return out;
}

class FastPathDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(FastPathDamaged, DecodesTheSamePlanesAsThePlainCode) {
  const std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(GetParam().fixture));
  ASSERT_FALSE(bytes.empty());
  ScratchDir dir;
  const std::string path = dir.File("damaged.mpg");
  WriteFileBytes(path, Damage(bytes, GetParam().kind));
  ExpectSameDecoding(path);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FastPathDamaged,
                         ::testing::Values(DamagedCase{"mpeg2_gops.m2v", 0}, DamagedCase{"mpeg2_gops.m2v", 1},
                                           DamagedCase{"mpeg2_gops.m2v", 2}, DamagedCase{"mpeg2_gops.m2v", 3},
                                           DamagedCase{"interlaced_fielddct.m2v", 0},
                                           DamagedCase{"interlaced_fielddct.m2v", 2},
                                           DamagedCase{"static_object_mpeg1.m1v", 0},
                                           DamagedCase{"static_object_mpeg1.m1v", 1},
                                           DamagedCase{"static_object_mpeg1.m1v", 2},
                                           DamagedCase{"static_object_mpeg1.m1v", 3}),
                         [](const ::testing::TestParamInfo<DamagedCase>& p) {
                           return TestNameOf(p.param.fixture) + "_" + std::to_string(p.param.kind);
                         });

}  // namespace
