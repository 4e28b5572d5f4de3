// Coded order to display order: B frames pass straight through, reference
// frames (I, P, and the intra-only D pictures) wait for the next reference.
#include "DisplayOrder.h"

namespace {
constexpr uint8_t kPictureB = 3;
}

std::vector<int32_t> CDisplayOrder::Push(uint8_t pictureCodingType, int32_t handle) {
  std::vector<int32_t> show;
  if (pictureCodingType == kPictureB) {
    show.push_back(handle);
    return show;
  }
  if (held_) show.push_back(*held_);
  held_ = handle;
  return show;
}

std::optional<int32_t> CDisplayOrder::Flush() {
  std::optional<int32_t> last = held_;
  held_.reset();
  return last;
}
