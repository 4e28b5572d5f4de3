// Frame numbering for a system stream joined from cells whose GOP time codes
// start again in each cell (a DVD-Video title: its cells in program-chain
// order, each recorded on its own), when the frames of every cell are known
// beforehand (a DVD cell's playback time). A frame's index is then the
// frames of the cells before its own plus its time-code number inside the
// cell (ISO/IEC 13818-2 clauses 6.3.8 and 6.3.9), so the title is numbered
// without counting its pictures, and a frame is found by going to its cell,
// and there to the GOP that holds it.
//
// What the cells claim is checked against the stream when the numbering is
// made: every cell must begin with a GOP header before its first picture,
// its time codes must give its frame count from its first GOP to its last
// picture, grow along the cell and leave none of its last frames out. A
// cell that disagrees means the numbering is not made (the caller counts
// the pictures instead). The index of a frame equals that of the counting
// index (MpegFrameIndex.h) for every stream the check passes, the leading
// B pictures of an open first GOP included (they are not numbered).
#pragma once

#include <cstdint>
#include <vector>

#include "decoder/input/MpegTypes.h"

class CMpegLayer;

struct MpegCell {
  int64_t begin = 0;  // the cell's bytes [begin, end) in the stream
  int64_t end = 0;
  int64_t frames = 0;  // the frames the cell shows; 0: not known
  // Stream offsets inside the cell where a GOP begins after a pack or two
  // (a DVD's video object units): where a seek lands. May be empty, and is
  // only trusted as far as the GOPs found there agree.
  std::vector<int64_t> entries;
};

class CMpegCellNumbering {
 public:
  // Checks the cells (in stream order, the first beginning at 0) against
  // the layer's stream as described above. False when any disagrees, the
  // stream is no system stream or a read fails. The layer returns to its
  // picture.
  bool Build(CMpegLayer& layer, std::vector<MpegCell> cells);

  // Number of frames numbered; the highest index is Frames() - 1.
  int32_t Frames() const { return frames_; }
  // The index of the layer's current picture (negative for the leading B
  // pictures of an open first GOP). False when its place lies in no cell
  // or it has no frame number.
  bool IndexOf(CMpegLayer& layer, int32_t* index) const;
  // Puts the layer on the first picture of frame n: to n's cell, there to
  // the last entry whose GOP begins at or before n (or to the byte place
  // the cell's rate gives), then picture by picture. MPEG_OK when frame n
  // was reached, MPEG_END when the layer stands on another picture (n lies
  // outside the frames, or its picture cannot be found), or a negative
  // code.
  MpegResult Seek(CMpegLayer& layer, int32_t n) const;

 private:
  struct Cell {
    int64_t begin = 0, end = 0;
    int64_t firstPlace = 0;   // of its first picture
    int32_t firstIndex = 0;   // the index of its first GOP's first frame
    int32_t firstNumber = 0;  // that frame's time-code number
    int32_t frames = 0;
    std::vector<int64_t> entries;
  };
  const Cell* CellAt(int64_t place) const;
  const Cell& CellOf(int32_t n) const;
  bool CheckCell(CMpegLayer& layer, Cell& cell) const;
  // Lands on the first picture of the GOP of the cell's entry k (-1: the
  // cell's first picture) and gives the index of its GOP's first frame.
  MpegResult LandOnEntry(CMpegLayer& layer, const Cell& cell, int k, int32_t* gopFirst) const;

  std::vector<Cell> cells_;
  int32_t frames_ = 0;
};
