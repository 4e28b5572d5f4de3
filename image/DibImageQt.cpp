// CDibImage and Qt: rows copied between the bottom-up BGR block and Qt's
// top-down images, resources read through QFile.
#include "image/DibImageQt.h"

#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <cstring>
#include <vector>

// Pixels cross between the two layouts one row at a time, since RowFromTop flips the bottom-up
// block and the two sides may pad their lines differently; only width x 3 bytes of each row are
// copied. The functions that fill a CDibImage build a local one first and move it into the
// caller's on success, so a failure leaves the old picture intact. CaptureWindow gets this by
// ending in FromQImage.
QImage ToQImage(const CDibImage& image) {
  if (image.IsEmpty() || image.GetBitsPerPixel() != 24 || image.Width() <= 0 || image.Height() <= 0)
    return {};
  QImage out(image.Width(), image.Height(), QImage::Format_BGR888);
  if (out.isNull()) return {};
  const size_t rowBytes = static_cast<size_t>(image.Width()) * 3;
  for (int32_t r = 0; r < image.Height(); ++r) {
    std::memcpy(out.scanLine(r), image.RowFromTop(r), rowBytes);
  }
  return out;
}

bool FromQImage(const QImage& source, CDibImage& image) {
  if (source.isNull()) return false;
  // BGR888 has the block's byte order, so whole rows can be copied; any alpha channel is dropped
  // here.
  const QImage bgr = source.convertToFormat(QImage::Format_BGR888);
  CDibImage made;
  if (!made.Create(bgr.width(), bgr.height(), 24)) return false;
  const size_t rowBytes = static_cast<size_t>(bgr.width()) * 3;
  for (int r = 0; r < bgr.height(); ++r) {
    std::memcpy(made.RowFromTop(r), bgr.constScanLine(r), rowBytes);
  }
  image = std::move(made);
  return true;
}

bool LoadFromResource(CDibImage& image, const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  size_t skip = 0;
  // A packed DIB starts with its header size, 40 or 12, so its first byte can't be mistaken for
  // 'B' (66).
  if (bytes.size() >= static_cast<qsizetype>(dib::kFileHeaderSize) && bytes[0] == 'B' && bytes[1] == 'M')
    skip = dib::kFileHeaderSize;
  if (static_cast<size_t>(bytes.size()) <= skip) return false;
  std::vector<uint8_t> block(reinterpret_cast<const uint8_t*>(bytes.constData()) + skip,
                             reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
  CDibImage loaded;
  if (!loaded.Attach(std::move(block))) return false;
  image = std::move(loaded);
  return true;
}

bool CaptureWindow(CDibImage& image, QWidget* widget) {
  if (widget == nullptr || widget->width() <= 0 || widget->height() <= 0) return false;
  const QPixmap shot = widget->grab();
  if (shot.isNull()) return false;
  // grab() renders at the device pixel ratio; the image holds widget pixels.
  QImage pixels = shot.toImage();
  // At ratio 2 a 200 x 100 widget is grabbed as 400 x 200 and scaled back to 200 x 100.
  if (pixels.size() != widget->size())
    pixels = pixels.scaled(widget->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return FromQImage(pixels, image);
}
