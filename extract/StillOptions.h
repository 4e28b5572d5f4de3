// The choices a still can be made with beyond the window's own: the colour
// conversion, square pixels, deinterlacing and the file format. Each is off
// by default, and off it leaves every picture exactly as the window makes it.
#pragma once

#include <cstdint>

// How Y, Cb and Cr become red, green and blue.
enum class ColourMode : uint8_t {
  // The program's own conversion: full-range luma scaled by the brightness,
  // fixed chroma terms (1.402 Cr, 1.773 Cb).
  Classic,
  // Studio range (luma 16-235, chroma 16-240) expanded to full range with the
  // ITU-R BT.601 matrix, as players show it.
  Bt601,
  // The matrix the sequence display extension names (ISO/IEC 13818-2 Table
  // 6-9), else BT.601.
  Auto,
};

// What a frame that is not progressive (progressive_frame 0) is made into.
enum class DeinterlaceMode : uint8_t {
  Off,       // both fields as they are
  Blend,     // each line mixed with its neighbours of the other field
  Field,     // the first field in display order, the other's lines interpolated
  Adaptive,  // both fields where still, interpolated along edges where moving
};

struct StillOptions {
  ColourMode colours = ColourMode::Classic;
  DeinterlaceMode deinterlace = DeinterlaceMode::Off;
  bool squarePixels = false;

  // Whether any choice departs from the window's pictures.
  bool Changed() const {
    return colours != ColourMode::Classic || deinterlace != DeinterlaceMode::Off || squarePixels;
  }
};
