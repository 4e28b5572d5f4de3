// Shared checks of the layer's navigation: a forward walk from the first
// picture records every picture; backward steps, frame steps and seeks must
// land on the pictures of that walk with the same frame numbers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/input/MpegLayer.h"

namespace walk {

struct Picture {
  int64_t payloadOffset;
  int64_t offset;
  int secondField;
  int frame;
  int type;
  int structure;
  bool operator==(const Picture& o) const {
    return payloadOffset == o.payloadOffset && offset == o.offset && secondField == o.secondField &&
           frame == o.frame && type == o.type && structure == o.structure;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Picture& p) {
  return os << "{at " << p.payloadOffset << "+" << p.offset << " field2 " << p.secondField << " frame "
            << p.frame << " type " << p.type << " structure " << p.structure << "}";
}

inline Picture Here(CMpegLayer& layer) {
  int32_t n = -1;
  const int32_t r = layer.GetFrameNumber(&n);
  EXPECT_EQ(r, MPEG_OK);
  return {layer.position.packet.payloadOffset, layer.position.offset, layer.position.secondField, n,
          layer.headers.picture_coding_type, layer.headers.picture_structure};
}

inline std::vector<Picture> ForwardWalk(CMpegLayer& layer) {
  std::vector<Picture> out;
  EXPECT_EQ(layer.GoToFirstPicture(), MPEG_OK);
  out.push_back(Here(layer));
  while (layer.NextPicture() == MPEG_OK) out.push_back(Here(layer));
  return out;
}

// Index of the first picture of the frame that holds picture i.
inline size_t FrameStart(const std::vector<Picture>& pics, size_t i) {
  return pics[i].secondField && i > 0 ? i - 1 : i;
}

// Runs every navigation check on an open layer; label names the stream.
inline void CheckNavigation(CMpegLayer& layer, const std::string& label, int seekStarts = 3) {
  SCOPED_TRACE(label);
  const std::vector<Picture> pics = ForwardWalk(layer);
  ASSERT_FALSE(pics.empty());
  EXPECT_EQ(layer.state, MPEG_END);  // the walk ran into the end

  // NextPicture on the last picture: nothing changes.
  EXPECT_EQ(Here(layer), pics.back());

  // Backwards, picture by picture, from the last picture: the same pictures
  // and, after each GOP context recovery, the same frame numbers.
  ASSERT_EQ(layer.GoToLastPicture(), MPEG_OK);
  EXPECT_EQ(Here(layer), pics.back());
  for (size_t i = pics.size() - 1; i > 0; --i) {
    ASSERT_EQ(layer.PrevPicture(), MPEG_OK) << "from picture " << i;
    ASSERT_EQ(Here(layer), pics[i - 1]) << "back to picture " << i - 1;
  }
  EXPECT_EQ(layer.PrevPicture(), MPEG_END);
  EXPECT_EQ(Here(layer), pics.front());

  // NextFrame visits exactly the first pictures of the frames.
  std::vector<Picture> frameStarts;
  for (const Picture& p : pics) {
    if (!p.secondField) frameStarts.push_back(p);
  }
  ASSERT_EQ(layer.GoToFirstPicture(), MPEG_OK);
  std::vector<Picture> visited = {Here(layer)};
  while (layer.NextFrame() == MPEG_OK) visited.push_back(Here(layer));
  EXPECT_EQ(visited, frameStarts);

  // PrevFrame from every picture goes to the first picture of the frame
  // before (in coded order).
  for (size_t i = 0; i < pics.size(); ++i) {
    const size_t start = FrameStart(pics, i);
    ASSERT_EQ(layer.GoToFirstPicture(), MPEG_OK);
    for (size_t k = 0; k < i; ++k) ASSERT_EQ(layer.NextPicture(), MPEG_OK);
    const int32_t r = layer.PrevFrame();
    if (start == 0) {
      EXPECT_EQ(r, MPEG_END) << "from picture " << i;
      EXPECT_EQ(Here(layer), pics[i]);
    } else {
      EXPECT_EQ(r, MPEG_OK) << "from picture " << i;
      EXPECT_EQ(Here(layer), pics[FrameStart(pics, start - 1)]) << "from picture " << i;
    }
  }

  // SeekFrame (n) lands on the first picture of frame firstFrame + n from
  // any start.
  ASSERT_EQ(layer.CountFrames(), MPEG_OK);
  int lastFrame = layer.firstFrame;
  for (const Picture& p : pics) lastFrame = std::max(lastFrame, p.frame);
  EXPECT_EQ(layer.lastFrame, lastFrame);
  std::vector<size_t> starts = {0, pics.size() - 1, pics.size() / 2};
  starts.resize(std::min<size_t>(starts.size(), static_cast<size_t>(seekStarts)));
  for (size_t s : starts) {
    for (int target = layer.firstFrame; target <= layer.lastFrame; ++target) {
      const Picture* want = nullptr;
      for (const Picture& p : pics) {
        if (p.frame == target && !p.secondField) {
          want = &p;
          break;
        }
      }
      if (want == nullptr) continue;  // a frame number the stream does not carry
      ASSERT_EQ(layer.GoToFirstPicture(), MPEG_OK);
      for (size_t k = 0; k < s; ++k) ASSERT_EQ(layer.NextPicture(), MPEG_OK);
      ASSERT_EQ(layer.SeekFrame(target - layer.firstFrame), MPEG_OK)
          << "frame " << target << " from picture " << s;
      EXPECT_EQ(Here(layer), *want) << "frame " << target << " from picture " << s;
    }
  }
  EXPECT_EQ(layer.SeekFrame(layer.lastFrame - layer.firstFrame + 1), MPEG_END);
  EXPECT_EQ(layer.state, MPEG_E_STATE);
}

}  // namespace walk
