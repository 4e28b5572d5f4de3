// Frame numbers from text: the window's lenient reading, which never fails
// and clamps, and the command line's strict one, which refuses what is
// neither an index nor a time.
#include "extract/FrameNumberText.h"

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

FrameText ParseFrameArgument(const std::string& input, double fps, int64_t* frame) {
  const size_t first = input.find_first_not_of(" \t");
  if (first == std::string::npos) return FrameText::Invalid;
  const std::string text = input.substr(first, input.find_last_not_of(" \t") - first + 1);
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1) {
    parts.push_back(text.substr(from, colon - from));
  }
  parts.push_back(text.substr(from));
  if (parts.size() > 3) return FrameText::Invalid;
  int64_t values[3] = {};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!StrictDigits(parts[i], &values[i])) return FrameText::Invalid;
  }
  if (parts.size() == 1) {
    *frame = values[0];
    return FrameText::Index;
  }
  // m:s or h:m:s; the same rounding as the window's fields. Computed in
  // double, where absurd times cannot overflow, then saturated.
  double seconds = 0;
  for (size_t i = 0; i < parts.size(); ++i) seconds = seconds * 60 + static_cast<double>(values[i]);
  const double value = std::trunc(seconds * fps + 0.5);
  constexpr double kLimit = 9.2e18;  // below INT64_MAX, exactly representable
  *frame = value >= kLimit ? std::numeric_limits<int64_t>::max() : value > 0 ? static_cast<int64_t>(value) : 0;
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
