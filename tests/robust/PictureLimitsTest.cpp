// Picture sizes the frame stores refuse before allocating anything, through
// the decoder and the command line: a copy of a fixture whose sequence
// extensions claim a larger horizontal size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "decoder/input/MpegDecoder.h"
#include "tests/support/TestPaths.h"

namespace {

// mpeg2_es.m2v (176 x 144) with horizontal_size_value replaced in every
// sequence header and horizontal_size_extension set to `extension` in every
// sequence extension (ISO/IEC 13818-2 6.2.2.1, 6.2.2.3).
std::string WidenedStream(const ScratchDir& dir, uint16_t value, int extension) {
  std::ifstream in(FixturePath("mpeg2_es.m2v"), std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 0; i + 8 < d.size(); ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
    if (d[i + 3] == 0xB3) {
      d[i + 4] = static_cast<uint8_t>(value >> 4);
      d[i + 5] = static_cast<uint8_t>(((value & 15) << 4) | (d[i + 5] & 15));
    } else if (d[i + 3] == 0xB5 && (d[i + 4] >> 4) == 1) {
      d[i + 5] = static_cast<uint8_t>((d[i + 5] & 0xFE) | ((extension >> 1) & 1));
      d[i + 6] = static_cast<uint8_t>((d[i + 6] & 0x7F) | ((extension & 1) << 7));
    }
  }
  const std::string path = dir.File("wide.m2v");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
  return path;
}

TEST(PictureLimits, LargestSideOpensOneBeyondIsRefused) {
  ScratchDir dir;
  struct Case {
    uint16_t value;
    int extension;
    int32_t expected;
  };
  // 0 + (1 << 12) = 4096 is the largest side taken; 176 + 4096 is refused, and
  // so is 0 (a forbidden size).
  for (const Case c : {Case{0, 1, MPEG_OK}, Case{176, 1, MPEG_E_UNSUPPORTED}, Case{0, 0, MPEG_E_UNSUPPORTED}}) {
    const std::string path = WidenedStream(dir, c.value, c.extension);
    CMpegDecoder decoder;
    EXPECT_EQ(decoder.Open(path.c_str(), nullptr, 0, 0, 2048, 2048), c.expected)
        << c.value << " + " << c.extension << " << 12";
    if (c.expected == MPEG_OK) {
      uint16_t widths[3], heights[3];
      decoder.FramePlaneSizes(widths, heights);
      EXPECT_EQ(widths[0], 4096);
      EXPECT_EQ(decoder.ReconstructPicture(), 1);
    } else {
      EXPECT_EQ(decoder.GetDamage().lastError, MPEG_CLOSED);  // no frame stores
    }
  }
}

TEST(PictureLimits, CommandLineNamesTheSize) {
  ScratchDir dir;
  const std::string path = WidenedStream(dir, 176, 1);
  for (const char* command : {"info", "decode --null", "extract --bmp --out frames"}) {
    std::string out;
    const int status = RunCommand("cd '" + dir.Path().string() + "' && " + CliPath() + " " + command + " '" + path + "' 2>&1", &out);
    EXPECT_EQ(status, 3) << command << ": " << out;
    EXPECT_EQ(out, "framvesta-cli: " + path +
                       ": has a picture size of 4272 x 144, which is not supported (at most 4096 x 4096)\n")
        << command;
  }
}

}  // namespace
