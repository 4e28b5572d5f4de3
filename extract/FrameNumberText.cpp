// Frame numbers from text. Never fails: any text gives a number in range.
#include "FrameNumberText.h"

#include <cctype>
#include <cmath>
#include <limits>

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

}  // namespace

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
