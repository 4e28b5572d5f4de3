// Reading a frame number typed by the user: a frame index ("250") or a time
// ("m:s", "h:m:s") converted with the frame rate.
#pragma once

#include <cstdint>
#include <string>

// The window's fields: never fails; any text gives a number clamped to
// 0..lastIndex (the leading digits of each part count, the rest is ignored).
int32_t FrameNumberFromText(const std::string& text, double framesPerSecond, int32_t lastIndex);

// What a strictly read frame argument turned out to be.
enum class FrameText { Invalid, Index, Time };

// The command line's reading: the whole text, blanks around it aside, must be
// a frame index (decimal digits only) or a time m:s or h:m:s (decimal digits
// in every part). A time becomes a frame as in the window's fields. The
// value is not clamped to the file; huge values saturate at INT64_MAX.
// *frame is written only when the result is not Invalid.
FrameText ParseFrameArgument(const std::string& text, double framesPerSecond, int64_t* frame);
