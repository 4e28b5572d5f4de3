// The order of the steps: fields are told apart on the decoded planes (each
// plane's rows alternate between the fields, chroma rows included, ISO/IEC
// 13818-2 clause 6.1.1.8), before any conversion mixes rows; the colour
// conversion then works on progressive planes; the resampling to square
// pixels comes last, on the colour picture, with the cubic resampler of the
// picture tools.
#include "extract/StillRenderer.h"

#include "image/DibImage.h"
#include "extract/Deinterlace.h"
#include "image/Resample.h"
#include "extract/SquarePixels.h"

CStillRenderer::CStillRenderer(const StillOptions& options, const MpegHeaders& headers, bool isMpeg2,
                               const CBrightness& brightness)
    : options_(options), converter_(options.colours, headers, brightness),
      sampleAspect_(SampleAspectRatio(headers, isMpeg2)) {
  if (options.squarePixels) SquarePixelSize(headers, isMpeg2, &outWidth_, &outHeight_);
}

void CStillRenderer::Render(CDibImage& image, const uint8_t* const planes[3], const uint16_t widths[3],
                            const uint16_t heights[3], const FrameFlags& flags,
                            std::vector<uint8_t>& scratch) const {
  if (options_.deinterlace == DeinterlaceMode::Off || !flags.interlaced) {
    converter_.Convert(image, planes, widths, heights);
    return;
  }
  size_t bytes[3], total = 0;
  for (int i = 0; i < 3; ++i) {
    bytes[i] = static_cast<size_t>(widths[i]) * heights[i];
    total += bytes[i];
  }
  scratch.resize(total);
  const uint8_t* out[3];
  uint8_t* to = scratch.data();
  for (int i = 0; i < 3; ++i) {
    DeinterlacePlane(planes[i], to, widths[i], heights[i], options_.deinterlace, flags.firstIsTop);
    out[i] = to;
    to += bytes[i];
  }
  converter_.Convert(image, out, widths, heights);
}

CDibImage* CStillRenderer::Finish(CDibImage& picture, CDibImage& scaled) const {
  if (!Resamples() || (outWidth_ == picture.Width() && outHeight_ == picture.Height())) return &picture;
  if (scaled.Width() != outWidth_ || scaled.Height() != outHeight_ || scaled.GetBitsPerPixel() != 24) {
    if (!scaled.Create(outWidth_, outHeight_, 24)) return nullptr;
  }
  if (!ResampleCubic(picture.PixelData(), picture.Width(), picture.Height(), picture.Stride(), scaled.PixelData(),
                     outWidth_, outHeight_, scaled.Stride())) {
    return nullptr;
  }
  return &scaled;
}
