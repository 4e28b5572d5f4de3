// The fast decoding paths against the plain reference code: every fixture
// decoded with the fast paths, with them and the reconstruction on three
// threads, and with CMpegDecoder::plainPaths, must give the same planes byte
// for byte, picture by picture in coded order, and again after a seek into
// the middle of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "MpegDecoder.h"
#include "TestPaths.h"

namespace {

std::vector<std::string> FixtureStreams() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(FRAMVESTA_TEST_DATA)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".m1v" || ext == ".m2v" || ext == ".mpg" || ext == ".dat" || ext == ".vob")
      names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The current picture's planes after reconstructing it.
std::vector<uint8_t> DecodeCurrent(CMpegDecoder& d, int32_t* result) {
  *result = d.pictureDecoder.ReconstructPicture();
  uint16_t w[3], h[3];
  d.pictureDecoder.FramePlaneSizes(w, h);
  const size_t sizes[3] = {size_t(w[0]) * h[0], size_t(w[1]) * h[1], size_t(w[2]) * h[2]};
  std::vector<uint8_t> out(sizes[0] + sizes[1] + sizes[2]);
  uint8_t* dst[3] = {out.data(), out.data() + sizes[0], out.data() + sizes[0] + sizes[1]};
  d.pictureDecoder.CopyPicture(dst, w, h, d.pictureDecoder.current, true);
  return out;
}

class FastPath : public ::testing::TestWithParam<std::string> {};

TEST_P(FastPath, DecodesTheSamePlanesAsThePlainCode) {
  const std::string path = FixturePath(GetParam());
  CMpegDecoder fast, plain;
  plain.plainPaths = true;
  ASSERT_EQ(fast.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  ASSERT_EQ(plain.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  // The fast paths again with the reconstruction on three threads.
  CMpegDecoder threaded;
  ASSERT_EQ(threaded.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), MPEG_OK);
  threaded.pictureDecoder.SetReconstructionThreads(3);
  int pictures = 0;
  auto walk = [&](int limit) {
    for (int k = 0; k < limit; ++k) {
      int32_t rf = 0, rp = 0, rt = 0;
      const std::vector<uint8_t> a = DecodeCurrent(fast, &rf);
      const std::vector<uint8_t> b = DecodeCurrent(plain, &rp);
      const std::vector<uint8_t> t = DecodeCurrent(threaded, &rt);
      ASSERT_EQ(rf, rp) << "picture " << pictures;
      ASSERT_EQ(rt, rp) << "picture " << pictures;
      ASSERT_EQ(fast.pictureDecoder.lastError, plain.pictureDecoder.lastError) << "picture " << pictures;
      ASSERT_EQ(threaded.pictureDecoder.lastError, plain.pictureDecoder.lastError) << "picture " << pictures;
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

INSTANTIATE_TEST_SUITE_P(Fixtures, FastPath, ::testing::ValuesIn(FixtureStreams()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string n = p.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
