// A contact sheet: a grid of frames of a range (evenly spaced, or one per
// shot), each with its time and frame index under it, below a header with
// the file's name, duration, picture size, frame rate and size in bytes.
// Each thumbnail is the picture `extract` writes of its frame, resampled
// (bicubic) onto the tile; the time printed is that frame's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "extract/ExtractionJob.h"
#include "extract/StillOptions.h"
#include "image/DibImage.h"

struct SheetLayout {
  int32_t columns = 4;
  int32_t rows = 5;
  int32_t width = 1280;  // of the whole sheet, in pixels
};

// The frames of an evenly spaced sheet of count tiles over start..end: the
// middle frame of each of count equal parts (every frame once when the range
// has count frames or fewer).
std::vector<int32_t> EvenSheetFrames(int32_t start, int32_t end, int32_t count);

// "h:mm:ss.mmm" for the time of frame index at the rate (the frame's
// display time from the first frame), or "#index" alone without a rate.
std::string FrameTimeText(int32_t index, double framesPerSecond);

struct SheetSource {
  std::string path;
  std::string displayName;  // the file's name as the header shows it
  double framesPerSecond = 0;
  int32_t frames = 0;       // in the file (N + 1), for the duration
  int32_t width = 0;        // the picture size of the stream
  int32_t height = 0;
  uint64_t fileBytes = 0;
  // Each tile's label from its frame index and picture coding type; null:
  // the frame's time and index.
  std::function<std::string(int32_t index, uint8_t pictureType)> label;
};

// Where each tile's picture went on the sheet, for the tests and reports.
struct SheetTile {
  int32_t frame = 0;
  int32_t x = 0, y = 0;           // top-left corner, from the top of the sheet
  int32_t width = 0, height = 0;  // of the picture
  bool drawn = false;             // false: the frame could not be decoded
  uint8_t pictureType = 0;        // picture_coding_type of the frame, 0 when not decoded
};

struct SheetResult {
  CDibImage image;
  std::vector<SheetTile> tiles;
  int32_t headerHeight = 0;
  std::string error;  // why there is no sheet (empty when there is one)
  bool stopped = false;
};

// Makes the sheet of the frames (in the order given) with the options of the
// still pictures, in the layout's columns and as many rows as they fill
// (the layout's rows say how many frames an even sheet takes). The host hears of each frame fetched (its
// progress) and is asked for stops.
SheetResult MakeContactSheet(const SheetSource& source, const std::vector<int32_t>& frames,
                             const SheetLayout& layout, const StillOptions& options, IJobHost& host);
