// Reading a frame number typed by the user: a frame index ("250") or a time
// ("m:s", "h:m:s") converted with the frame rate, clamped to 0..lastIndex.
#pragma once

#include <cstdint>
#include <string>

int32_t FrameNumberFromText(const std::string& text, double framesPerSecond, int32_t lastIndex);
