// The order of the steps: fields are told apart on the decoded planes (each
// plane's rows alternate between the fields, chroma rows included, ISO/IEC
// 13818-2 clause 6.1.1.8), before any conversion mixes rows; the colour
// conversion then works on progressive planes; the resampling to square
// pixels comes last, on the colour picture, with the cubic resampler of the
// picture tools.
#include "extract/StillRenderer.h"

#include <algorithm>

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

bool CStillRenderer::RenderScaled(CDibImage& image, int32_t width, int32_t height, const uint8_t* const planes[3],
                                  const uint16_t widths[3], const uint16_t heights[3], const FrameFlags& flags,
                                  std::vector<uint8_t>& scratch) const {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  width = std::min<int32_t>(width, widths[0]);
  height = std::min<int32_t>(height, heights[0]);
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return false;
  if (w == width && h == height) {
    Render(image, planes, widths, heights, flags, scratch);
    return true;
  }
  size_t bytes[3];
  int32_t fromWidths[3], fromHeights[3];
  uint16_t toWidths[3], toHeights[3];
  for (int i = 0; i < 3; ++i) {
    bytes[i] = static_cast<size_t>(widths[i]) * heights[i];
    const bool halfX = i > 0 && widths[i] < widths[0];
    const bool halfY = i > 0 && heights[i] < heights[0];
    // The picture's own samples of the plane, without the macroblock fill.
    fromWidths[i] = std::min<int32_t>(halfX ? (width + 1) / 2 : width, widths[i]);
    fromHeights[i] = std::min<int32_t>(halfY ? (height + 1) / 2 : height, heights[i]);
    // A chroma plane subsampled in a direction stays so (half the size,
    // rounded up), as ForEachFramePixel reads it.
    // Every plane goes to the full size: each pixel of the small picture
    // gets chroma of its own, not one shared by two pixels of it.
    toWidths[i] = static_cast<uint16_t>(w);
    toHeights[i] = static_cast<uint16_t>(h);
  }
  const bool deinterlace = options_.deinterlace != DeinterlaceMode::Off && flags.interlaced;
  size_t scaled = 0;
  for (int i = 0; i < 3; ++i) scaled += static_cast<size_t>(toWidths[i]) * toHeights[i];
  scratch.resize((deinterlace ? bytes[0] + bytes[1] + bytes[2] : 0) + scaled);
  const uint8_t* from[3] = {planes[0], planes[1], planes[2]};
  uint8_t* to = scratch.data();
  if (deinterlace) {
    for (int i = 0; i < 3; ++i) {
      DeinterlacePlane(planes[i], to, widths[i], heights[i], options_.deinterlace, flags.firstIsTop);
      from[i] = to;
      to += bytes[i];
    }
  }
  const uint8_t* out[3];
  for (int i = 0; i < 3; ++i) {
    if (fromWidths[i] <= 0 || fromHeights[i] <= 0 ||
        !ResamplePlane(from[i], fromWidths[i], fromHeights[i], widths[i], to, toWidths[i], toHeights[i],
                       toWidths[i])) {
      return false;
    }
    out[i] = to;
    to += static_cast<size_t>(toWidths[i]) * toHeights[i];
  }
  converter_.Convert(image, out, toWidths, toHeights);
  return true;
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
