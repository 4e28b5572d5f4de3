/*
 * Keeps pictures in an index-ordered map with a running byte total, so that eviction need only
 * compare the map's two ends.
 */
#include "app/PreviewCache.h"

#include <iterator>

void CPreviewCache::SetKey(const QString& key) {
  if (key == key_) return;
  Clear();
  key_ = key;
}

const CPreviewCache::Entry* CPreviewCache::Find(int32_t index) const {
  const auto it = entries_.find(index);
  return it == entries_.end() ? nullptr : &it->second;
}

void CPreviewCache::Put(int32_t index, const QImage& picture, double sampleAspect) {
  if (picture.isNull()) return;
  auto& entry = entries_[index];
  // An entry just made holds a null image of 0 bytes, so only a replaced picture is subtracted.
  bytes_ -= static_cast<size_t>(entry.picture.sizeInBytes());
  entry.picture = picture;
  entry.sampleAspect = sampleAspect;
  bytes_ += static_cast<size_t>(picture.sizeInBytes());
  // The farthest of the first and the last picture goes, until the rest fits.
  while (bytes_ > budget_ && entries_.size() > 1) {
    const auto first = entries_.begin();
    const auto last = std::prev(entries_.end());
    // With 4 to 12 held and index 10, 6 >= 2 drops 4; index itself is never dropped.
    const auto drop = (index - first->first) >= (last->first - index) ? first : last;
    bytes_ -= static_cast<size_t>(drop->second.picture.sizeInBytes());
    entries_.erase(drop);
  }
}

void CPreviewCache::Clear() {
  entries_.clear();
  bytes_ = 0;
}
