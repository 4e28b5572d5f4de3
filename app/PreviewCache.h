// The pictures the preview showed last, kept around the current position so
// that stepping back and forth, and small moves of the slider, show a frame
// already drawn without decoding it again. The pictures are held as the
// preview drew them (QImage shares their pixels, so keeping one copies
// nothing). Everything held belongs to one key (the file and the options
// that change a picture); a new key drops it all.
#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>

class CPreviewCache {
 public:
  struct Entry {
    QImage picture;
    double sampleAspect = 1.0;
  };

  // At most budgetBytes of pictures (at least one picture is kept).
  explicit CPreviewCache(size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}

  // Keeps what is held when key is the key it belongs to, drops it otherwise.
  void SetKey(const QString& key);
  // The picture of frame index under the key now set; null when none is held.
  const Entry* Find(int32_t index) const;
  // Holds frame index's picture. When over the budget, the pictures farthest
  // from index go first.
  void Put(int32_t index, const QImage& picture, double sampleAspect);
  void Clear();

  size_t Count() const { return entries_.size(); }
  size_t Bytes() const { return bytes_; }

  // A GOP or two of large pictures: sixteen 1920x1080 frames, some seventy
  // of a DVD's.
  static constexpr size_t kDefaultBudget = size_t{128} << 20;

 private:
  const size_t budget_;
  QString key_;
  std::map<int32_t, Entry> entries_;
  size_t bytes_ = 0;
};
