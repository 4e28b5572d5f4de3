// The picture size at which a stream's samples become square, from its
// display aspect ratio.
#pragma once

#include <cstdint>

#include "decoder/input/MpegHeaders.h"

// The sample aspect ratio (width of a sample over its height) that the
// sequence header gives; 1 for square samples and for codes that name none.
double SampleAspectRatio(const MpegHeaders& headers, bool isMpeg2);

// The height is kept and the width becomes horizontal_size times the sample
// aspect ratio, rounded to the nearest whole sample (at least 1).
void SquarePixelSize(const MpegHeaders& headers, bool isMpeg2, int32_t* width, int32_t* height);
