// Making a progressive picture of an interlaced frame (progressive_frame 0,
// ISO/IEC 13818-2 clause 6.1.1.3): the two fields are the even and the odd
// rows of each plane, taken at different times.
#pragma once

#include <cstdint>

#include "extract/StillOptions.h"

// Writes the deinterlaced rows of one plane (width x height samples, rows
// packed, top row first) into dst, which must not overlap src. firstIsTop:
// the top field (the even rows, counted from 0) comes first in display
// order. Off copies the plane.
void DeinterlacePlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, DeinterlaceMode mode,
                      bool firstIsTop);
