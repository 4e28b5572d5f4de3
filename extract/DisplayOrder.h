// Display order of decoded frames (ISO/IEC 13818-2 6.1.1.11): frames leave the
// decoder in coded order; a B frame is shown at once, an I or P frame is held
// until the next I or P frame arrives, and the last held frame is shown at the
// end of the stream. Frames are named by the caller's own handles (a buffer
// slot, a frame index), so the rule serves every front end.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class CDisplayOrder {
 public:
  // Forgets the held frame (after a seek).
  void Reset() { held_.reset(); }

  // A frame completed in coded order, with the picture_coding_type of its
  // picture(s); returns the handles to show now, in display order (none, one
  // or two).
  std::vector<int32_t> Push(uint8_t pictureCodingType, int32_t handle);

  // The end of the stream: the held frame, if any.
  std::optional<int32_t> Flush();

  // The handle of the frame that is held back, if any.
  std::optional<int32_t> Held() const { return held_; }

 private:
  std::optional<int32_t> held_;
};
