// The contact sheet of ContactSheet.h: one seek and decode per tile through
// FetchFramePicture, the tile's picture scaled to the column width with its
// proportions kept (Catmull-Rom, as the still tools scale), the text drawn
// by CSheetText.
#include "stills/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "image/Resample.h"
#include "stills/FrameScan.h"
#include "stills/SheetText.h"

std::vector<int32_t> EvenSheetFrames(int32_t start, int32_t end, int32_t count) {
  std::vector<int32_t> frames;
  if (end < start || count <= 0) return frames;
  const int64_t n = int64_t{end} - start + 1;
  if (n <= count) {
    for (int32_t f = start; f <= end; ++f) frames.push_back(f);
    return frames;
  }
  for (int64_t k = 0; k < count; ++k) frames.push_back(static_cast<int32_t>(start + ((2 * k + 1) * n) / (2 * count)));
  return frames;
}

std::string FrameTimeText(int32_t index, double framesPerSecond) {
  char text[48];
  if (!(framesPerSecond > 0)) {
    std::snprintf(text, sizeof text, "#%d", static_cast<int>(index));
    return text;
  }
  // Milliseconds rounded down, so the time printed never lies past the
  // frame's own start.
  const int64_t ms = static_cast<int64_t>(std::floor(index * 1000.0 / framesPerSecond + 1e-6));
  std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return text;
}

namespace {

std::string SizeText(uint64_t bytes) {
  char text[32];
  if (bytes >= 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.2f GB", bytes / (1024.0 * 1024 * 1024));
  } else if (bytes >= 1024ull * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  }
  return text;
}

std::string RateText(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", fps);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s + " fps";
}

void Fill(CDibImage& image, uint8_t grey) {
  std::fill(image.PixelData(), image.PixelData() + static_cast<size_t>(image.Stride()) * image.Height(), grey);
}

// Copies src into dst with its top-left corner at (x, y) from the top.
void Paste(const CDibImage& src, CDibImage& dst, int32_t x, int32_t y) {
  for (int32_t row = 0; row < src.Height(); ++row) {
    const int32_t dy = y + row;
    if (dy < 0 || dy >= dst.Height()) continue;
    const uint8_t* s = src.PixelData() + static_cast<ptrdiff_t>(src.Height() - 1 - row) * src.Stride();
    uint8_t* d = dst.PixelData() + static_cast<ptrdiff_t>(dst.Height() - 1 - dy) * dst.Stride();
    const int32_t w = std::min(src.Width(), dst.Width() - x);
    if (w > 0) std::copy(s, s + 3 * w, d + 3 * x);
  }
}

}  // namespace

SheetResult MakeContactSheet(const SheetSource& source, const std::vector<int32_t>& frames,
                             const SheetLayout& layout, const StillOptions& options, IJobHost& host) {
  SheetResult result;
  if (frames.empty()) {
    result.error = "no frame to show";
    return result;
  }
  const int32_t columns = std::max(1, layout.columns);
  // As many rows as the frames fill: the layout's for an even sheet, more
  // or fewer for one frame per shot.
  const int32_t rows = static_cast<int32_t>((frames.size() + columns - 1) / columns);
  const int32_t margin = std::clamp(layout.width / 160, 4, 16);
  const int32_t tileWidth = (layout.width - margin * (columns + 1)) / columns;
  if (tileWidth < 16) {
    result.error = "the sheet is too narrow for " + std::to_string(columns) + " columns";
    return result;
  }

  // The first frame that decodes gives the tiles their proportions (square
  // pixels included); a frame of another size is fitted into the same tile.
  // The pictures are fetched one at a time, so the memory stays that of one
  // picture beside the sheet however many tiles there are.
  auto stopWanted = [&] { return JobState.load() == JOB_STOP || host.StopWanted(); };
  CDibImage picture;
  uint8_t pictureType = 0;
  size_t fetched = frames.size();
  for (size_t i = 0; i < frames.size() && fetched == frames.size(); ++i) {
    if (stopWanted()) {
      result.stopped = true;
      return result;
    }
    if (FetchFramePicture(source.path, frames[i], options, host, &picture, &pictureType)) fetched = i;
  }
  if (fetched == frames.size()) {
    result.error = "no frame of the range can be decoded";
    return result;
  }
  const int32_t pictureWidth = picture.Width();
  const int32_t pictureHeight = picture.Height();
  const int32_t tileHeight = std::max<int32_t>(
      1, static_cast<int32_t>(std::lround(static_cast<double>(tileWidth) * pictureHeight / pictureWidth)));

  CSheetText title, label;
  const int32_t labelSize = std::clamp(tileWidth / 16, 10, 22);
  const int32_t titleSize = std::clamp(layout.width / 48, 12, 32);
  if (!title.Open(titleSize) || !label.Open(labelSize)) {
    result.error = title.Error().empty() ? label.Error() : title.Error();
    return result;
  }
  const int32_t headerHeight = margin + title.LineHeight() + label.LineHeight() + margin;
  const int32_t cellHeight = tileHeight + label.LineHeight() + margin;
  const int32_t sheetHeight = headerHeight + rows * cellHeight + margin;
  if (!result.image.Create(layout.width, sheetHeight, 24)) {
    result.error = "not enough memory for a sheet of " + std::to_string(layout.width) + "x" +
                   std::to_string(sheetHeight) + " pixels";
    return result;
  }
  Fill(result.image, 24);
  result.headerHeight = headerHeight;

  std::string details = "Duration " + (source.framesPerSecond > 0
                                           ? FrameTimeText(source.frames, source.framesPerSecond)
                                           : std::to_string(source.frames) + " frames");
  details += "  \xC2\xB7  " + std::to_string(source.width) + "\xC3\x97" + std::to_string(source.height);
  if (source.framesPerSecond > 0) details += "  \xC2\xB7  " + RateText(source.framesPerSecond);
  details += "  \xC2\xB7  " + SizeText(source.fileBytes);
  details += "  \xC2\xB7  " + std::to_string(source.frames) + " frames";
  const int32_t textWidth = layout.width - 2 * margin;
  title.Draw(result.image, margin, margin, source.displayName, 255, 255, 255, textWidth);
  label.Draw(result.image, margin, margin + title.LineHeight(), details, 200, 200, 200, textWidth);

  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > fetched && stopWanted()) {
      result.stopped = true;
      return result;
    }
    bool have = i == fetched;
    if (i > fetched) have = FetchFramePicture(source.path, frames[i], options, host, &picture, &pictureType);
    host.FrameShown(ShownFrame{.index = frames[i]});
    SheetTile tile;
    tile.frame = frames[i];
    const int32_t column = static_cast<int32_t>(i % columns);
    const int32_t row = static_cast<int32_t>(i / columns);
    tile.x = margin + column * (tileWidth + margin);
    tile.y = headerHeight + row * cellHeight;
    if (have) {
      // The tile keeps the first frame's proportions; a picture of other
      // proportions is scaled to fit inside it.
      const CDibImage& p = picture;
      int32_t w = tileWidth, h = tileHeight;
      if (p.Width() * tileHeight != p.Height() * tileWidth) {
        const double scale = std::min(static_cast<double>(tileWidth) / p.Width(),
                                      static_cast<double>(tileHeight) / p.Height());
        w = std::max(1, static_cast<int32_t>(std::lround(p.Width() * scale)));
        h = std::max(1, static_cast<int32_t>(std::lround(p.Height() * scale)));
      }
      CDibImage scaled;
      if (scaled.Create(w, h, 24) &&
          ResampleCubic(p.PixelData(), p.Width(), p.Height(), p.Stride(), scaled.PixelData(), w, h,
                        scaled.Stride())) {
        Paste(scaled, result.image, tile.x, tile.y);
        tile.width = w;
        tile.height = h;
        tile.drawn = true;
        tile.pictureType = pictureType;
      }
    }
    const std::string text =
        (source.label ? source.label(frames[i], tile.pictureType)
                      : FrameTimeText(frames[i], source.framesPerSecond) + "  #" + std::to_string(frames[i])) +
        (tile.drawn ? "" : "  (cannot be decoded)");
    label.Draw(result.image, tile.x, tile.y + tileHeight + margin / 4, text, 230, 230, 230, tileWidth);
    result.tiles.push_back(tile);
  }
  return result;
}
