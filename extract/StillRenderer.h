// A frame's planes made into the picture a job writes, with the job's
// StillOptions: deinterlaced (for a frame that is not progressive), converted
// to colour, resampled to square pixels. Built once per job and then only
// read, so the job and every writer thread share one.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/ColourConversion.h"
#include "decoder/input/MpegHeaders.h"
#include "extract/StillOptions.h"

class CDibImage;

// What a frame needs beside its planes.
struct FrameFlags {
  bool interlaced = false;    // progressive_frame 0 (or a pair of field pictures)
  bool firstIsTop = true;     // the top field comes first in display order
  // picture_coding_type of the frame (of its first field): 1 I, 2 P, 3 B,
  // 4 D; 0 when not known. Names and tags of pictures may carry it.
  uint8_t pictureType = 0;
};

class CStillRenderer {
 public:
  // The picture size of the stream, the options, the stream's headers (for
  // the colour description and the aspect ratio) and the job's brightness.
  CStillRenderer(const StillOptions& options, const MpegHeaders& headers, bool isMpeg2,
                 const CBrightness& brightness);
  // The program's own conversion only, at brightness 100.
  CStillRenderer() = default;

  const StillOptions& Options() const { return options_; }
  int32_t OutputWidth() const { return outWidth_; }
  int32_t OutputHeight() const { return outHeight_; }
  bool Resamples() const { return options_.squarePixels && outWidth_ > 0; }
  // The width of a sample over its height, as the sequence header gives it
  // (1 for square samples): the shape a viewer shows the picture in,
  // whether or not the written picture is resampled.
  double SampleAspect() const { return sampleAspect_; }

  // Converts the planes into image (created with the picture's size),
  // deinterlacing first when the options and the frame ask for it; scratch
  // holds the deinterlaced planes.
  void Render(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
              const uint16_t heights[3], const FrameFlags& flags, std::vector<uint8_t>& scratch) const;
  // The picture of width x height samples (the planes may be larger, to
  // whole macroblocks) converted straight into image at image's own size
  // (the preview's): deinterlaced as Render does, then each plane resampled
  // to that size (the chroma planes too, so that each pixel has its own
  // chroma), then
  // converted. Costs what the smaller of the two sizes costs to convert;
  // no file's bytes come from it. False when the planes cannot be resampled.
  bool RenderScaled(CDibImage& image, int32_t width, int32_t height, const uint8_t* const planes[3],
                    const uint16_t widths[3], const uint16_t heights[3], const FrameFlags& flags,
                    std::vector<uint8_t>& scratch) const;
  // The picture to write: picture itself, or with square pixels the picture
  // resampled into scaled. Null when scaled cannot be made.
  CDibImage* Finish(CDibImage& picture, CDibImage& scaled) const;

 private:
  StillOptions options_;
  CFrameConverter converter_;
  int32_t outWidth_ = 0;
  int32_t outHeight_ = 0;
  double sampleAspect_ = 1.0;
};
