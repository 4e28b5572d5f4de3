// Reading a frame number typed by the user: a frame index ("250"), a time
// ("m:s", "h:m:s", with fractions on the command line) converted with the
// frame rate, or on the command line a SMPTE time code.
#pragma once

#include <cstdint>
#include <string>

// The window's fields: never fails; any text gives a number clamped to
// 0..lastIndex (the leading digits of each part count, the rest is ignored).
int32_t FrameNumberFromText(const std::string& text, double framesPerSecond, int32_t lastIndex);

// What a strictly read frame argument turned out to be.
enum class FrameText { Invalid, Index, Time, TimeCode };

// What a time code on the command line is read against: the stream's frame
// rate and the time-code frame number of its first frame (index 0).
struct FrameClock {
  double framesPerSecond = 0;
  int32_t firstFrame = 0;
};

// The command line's reading: the whole text, blanks around it aside, must be
// - a frame index: decimal digits only ("250");
// - a time: seconds, m:s or h:m:s, with a fraction of the seconds only when
//   there is one ("62.5", "1:02.5", "1:02:03.250"); the last part may be
//   any number of seconds; whole m:s and h:m:s become frames as in the
//   window's fields (rounded), a time with a fraction becomes the frame shown
//   at that time (the last frame that begins at or before it);
// - a SMPTE time code hh:mm:ss:ff, or hh:mm:ss;ff in drop-frame counting
//   (29.97 or 59.94 frames per second): the frame whose GOP time code it is,
//   as an index counted from the first frame (negative when it lies before
//   it). With a known frame rate, ff must lie below the whole rate and a
//   drop-frame code must exist (not ff 0 or 1, at 59.94 0 to 3, at the
//   start of a minute that is not a tenth).
// The value is not clamped to the file; huge values saturate at INT64_MAX.
// *frame is written only when the result is not Invalid.
FrameText ParseFrameArgument(const std::string& text, const FrameClock& clock, int64_t* frame);
// The same with the first frame's time code at 00:00:00:00.
FrameText ParseFrameArgument(const std::string& text, double framesPerSecond, int64_t* frame);
