// The decoder's own check of its input, below every front end: a layer
// opened on a FIFO or a device fails at once instead of blocking or reading
// without end, and regular files open as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "decoder/input/MpegInputFile.h"
#include "decoder/input/MpegLayer.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(InputFile, OnlyRegularFilesAreOpened) {
  ScratchDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    MpegInputKind kind;
    int32_t open;
  };
  const Case cases[] = {{FixturePath("mpeg1_es.m1v"), MpegInputKind::RegularFile, MPEG_OK},
                        {fifo, MpegInputKind::Fifo, MPEG_E_UNSUPPORTED},
                        {"/dev/zero", MpegInputKind::CharacterDevice, MPEG_E_UNSUPPORTED},
                        {dir.Path().string(), MpegInputKind::Directory, MPEG_E_UNSUPPORTED},
                        {dir.File("missing"), MpegInputKind::Missing, MPEG_E_FILE}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyInput(c.path.c_str()), c.kind) << c.path;
    EXPECT_EQ(IsReadableInput(c.kind), c.open == MPEG_OK) << c.path;
    int32_t r = 0;
    FILE* f = OpenInputFile(c.path.c_str(), &r);
    EXPECT_EQ(r, c.open) << c.path;
    EXPECT_EQ(f != nullptr, c.open == MPEG_OK) << c.path;
    if (f) fclose(f);
    CMpegLayer layer;
    EXPECT_EQ(layer.Open(c.path.c_str(), 0, 2048), c.open) << c.path;
  }
}

}  // namespace
