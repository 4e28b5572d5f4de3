// Frame numbers from text: the window's lenient reading, which never fails
// and clamps, and the command line's strict one, which refuses what is
// neither an index nor a time.
#include "extract/FrameNumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The leading integer of s, as atoi reads it (blanks, sign, digits), with
// values beyond 32 bits saturated instead of overflowing.
int64_t LeadingInteger(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i++] - '0');
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  }
  return negative ? -v : v;
}

// The whole of s as a decimal number of at least one digit, saturated at
// INT64_MAX; false for anything else (signs, blanks, hex, exponents).
bool StrictDigits(const std::string& s, int64_t* value) {
  if (s.empty()) return false;
  int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    v = v > (std::numeric_limits<int64_t>::max() - digit) / 10 ? std::numeric_limits<int64_t>::max()
                                                              : v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

namespace {

constexpr double kLimit = 9.2e18;  // below INT64_MAX, exactly representable

int64_t Saturated(double value) {
  return value >= kLimit ? std::numeric_limits<int64_t>::max() : value > 0 ? static_cast<int64_t>(value) : 0;
}

// "ss" or "ss.fff": the whole seconds and the fraction (digits on both sides
// of the point).
bool Seconds(const std::string& s, double* seconds, bool* fraction) {
  const size_t point = s.find('.');
  int64_t whole = 0;
  if (point == std::string::npos) {
    *fraction = false;
    if (!StrictDigits(s, &whole)) return false;
    *seconds = static_cast<double>(whole);
    return true;
  }
  int64_t digits = 0;
  const std::string tail = s.substr(point + 1);
  if (!StrictDigits(s.substr(0, point), &whole) || tail.size() > 9 || !StrictDigits(tail, &digits)) return false;
  *fraction = true;
  *seconds = static_cast<double>(whole) + static_cast<double>(digits) / std::pow(10.0, static_cast<double>(tail.size()));
  return true;
}

// hh:mm:ss:ff or hh:mm:ss;ff (drop frame) as a frame number counted from
// 00:00:00:00, as a GOP time code is read (ISO/IEC 13818-2 clause 6.3.8 with
// SMPTE 12M drop-frame counting).
FrameText TimeCode(const std::string& text, const FrameClock& clock, int64_t* frame) {
  const bool drop = text.find(';') != std::string::npos;
  std::string s = text;
  if (drop) {
    // Only the separator before the pictures may be ';'.
    if (std::count(s.begin(), s.end(), ';') != 1 || s.rfind(';') < s.rfind(':')) return FrameText::Invalid;
    s[s.rfind(';')] = ':';
  }
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = s.find(':', from)) != std::string::npos; from = colon + 1) {
    parts.push_back(s.substr(from, colon - from));
  }
  parts.push_back(s.substr(from));
  if (parts.size() != 4) return FrameText::Invalid;
  int64_t v[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (parts[i].size() > 9 || !StrictDigits(parts[i], &v[i])) return FrameText::Invalid;
  }
  const int64_t hours = v[0], minutes = v[1], seconds = v[2], pictures = v[3];
  if (minutes > 59 || seconds > 59) return FrameText::Invalid;
  const double fps = clock.framesPerSecond;
  const int64_t whole = fps > 0 ? static_cast<int64_t>(fps + 0.5) : 0;
  const bool ntsc = (whole == 30 || whole == 60) && fps < whole - 0.001;
  const int64_t dropPerMinute = whole / 15;
  if (whole > 0) {
    if (pictures >= whole) return FrameText::Invalid;
    if (drop && !ntsc) return FrameText::Invalid;  // drop frames exist at 29.97 and 59.94 only
    if (drop && seconds == 0 && minutes % 10 != 0 && pictures < dropPerMinute) return FrameText::Invalid;
  }
  const int64_t rate = whole > 0 ? whole : 1;
  int64_t n = ((hours * 60 + minutes) * 60 + seconds) * rate + pictures;
  if (drop && whole > 0) {
    const int64_t totalMinutes = hours * 60 + minutes;
    n -= dropPerMinute * (totalMinutes - totalMinutes / 10);
  }
  *frame = n - clock.firstFrame;
  return FrameText::TimeCode;
}

}  // namespace

FrameText ParseFrameArgument(const std::string& input, double fps, int64_t* frame) {
  return ParseFrameArgument(input, FrameClock{fps, 0}, frame);
}

FrameText ParseFrameArgument(const std::string& input, const FrameClock& clock, int64_t* frame) {
  const size_t first = input.find_first_not_of(" \t");
  if (first == std::string::npos) return FrameText::Invalid;
  const std::string text = input.substr(first, input.find_last_not_of(" \t") - first + 1);
  if (text.size() > 64) return FrameText::Invalid;
  const double fps = clock.framesPerSecond;
  if (text.find(';') != std::string::npos || std::count(text.begin(), text.end(), ':') == 3) {
    return TimeCode(text, clock, frame);
  }
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1) {
    parts.push_back(text.substr(from, colon - from));
  }
  parts.push_back(text.substr(from));
  if (parts.size() > 3) return FrameText::Invalid;
  int64_t values[3] = {};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!StrictDigits(parts[i], &values[i])) return FrameText::Invalid;
  }
  double last = 0;
  bool fraction = false;
  if (!Seconds(parts.back(), &last, &fraction)) return FrameText::Invalid;
  if (parts.size() == 1 && !fraction) {
    StrictDigits(parts[0], &values[0]);
    *frame = values[0];
    return FrameText::Index;
  }
  // Computed in double, where absurd times cannot overflow, then saturated.
  double seconds = 0;
  for (size_t i = 0; i + 1 < parts.size(); ++i) seconds = seconds * 60 + static_cast<double>(values[i]);
  seconds = seconds * 60 * (parts.size() > 1 ? 1 : 0) + last;
  if (!fraction) {
    // m:s or h:m:s; the same rounding as the window's fields.
    *frame = Saturated(std::trunc(seconds * fps + 0.5));
  } else {
    // The frame shown at that time: frame k is shown from k / fps on. The
    // small allowance keeps a time written with its frame's start
    // (0.1 at 30 fps) from falling just short of it.
    *frame = Saturated(std::floor(seconds * fps + 1e-6));
  }
  return FrameText::Time;
}

int32_t FrameNumberFromText(const std::string& input, double fps, int32_t lastIndex) {
  const std::string text = input.substr(0, 127);
  double value = 0;
  const size_t lastColon = text.rfind(':');
  if (lastColon == std::string::npos) {
    value = static_cast<double>(LeadingInteger(text));
  } else {
    const int64_t seconds = LeadingInteger(text.substr(lastColon + 1));
    const std::string rest = text.substr(0, lastColon);
    int64_t minutes = 0;
    int64_t hours = 0;
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
      minutes = LeadingInteger(rest.substr(colon + 1));
      hours = LeadingInteger(rest);
    } else {
      minutes = LeadingInteger(rest);
    }
    value = std::trunc(static_cast<double>(hours * 3600 + minutes * 60 + seconds) * fps + 0.5);
  }
  if (!(value >= 0)) value = 0;
  if (value > lastIndex) value = lastIndex;
  return static_cast<int32_t>(value);
}
