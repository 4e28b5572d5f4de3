// Picture names from a template, and the facts a picture is tagged with:
// the display time at the file's frame rate and the GOP time code (ISO/IEC
// 13818-2 clause 6.3.8, counted as SMPTE 12M counts drop frames).
#include "extract/PictureNaming.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Rounds to the nearest whole count, so 29.97 gives 30 and 23.976 gives 24. A rate of zero or less
// gives 0, which FrameNumberToTimeCode raises to 1 before dividing by it.
int32_t WholeRate(double fps) { return fps > 0 ? static_cast<int32_t>(fps + 0.5) : 0; }

}  // namespace

// The result is a string literal, so the caller frees nothing. Type 0 falls to "?", which then
// also appears in a name built with {type}.
const char* PictureTypeLetter(uint8_t t) {
  switch (t) {
    case 1: return "I";
    case 2: return "P";
    case 3: return "B";
    case 4: return "D";
    default: return "?";
  }
}

void FrameNumberToTimeCode(int64_t n, int32_t whole, bool drop, int32_t* hours, int32_t* minutes,
                           int32_t* seconds, int32_t* pictures) {
  if (whole <= 0) whole = 1;
  if (n < 0) n = 0;
  if (drop && (whole == 30 || whole == 60)) {
    // Picture numbers 0 and 1 (0 to 3 at 60) are left out at the start of
    // every minute but each tenth: a ten-minute block holds 9 short minutes.
    const int64_t dropPerMinute = whole / 15;
    // At 30 a short minute has 1798 pictures and a ten-minute block 17982.
    const int64_t perMinute = int64_t{whole} * 60 - dropPerMinute;
    const int64_t perTenMinutes = int64_t{whole} * 600 - 9 * dropPerMinute;
    const int64_t tens = n / perTenMinutes;
    const int64_t rest = n % perTenMinutes;
    // Turns the count of real pictures into the number on the dropping clock by adding back the
    // skipped numbers, 18 for each full block at 30. Plain division below then works for both ways
    // of counting.
    n += 9 * dropPerMinute * tens;
    // The first minute of a block is full length, hence the shift before dividing. At 30, picture
    // 1799 gains nothing and reads 00:00:59;29, while 1800 gains 2 and reads 00:01:00;02.
    if (rest >= dropPerMinute) n += dropPerMinute * ((rest - dropPerMinute) / perMinute);
  }
  // Hours are not wrapped at 24; they keep growing with n.
  const int64_t perHour = int64_t{whole} * 3600;
  *hours = static_cast<int32_t>(n / perHour);
  n %= perHour;
  *minutes = static_cast<int32_t>(n / (int64_t{whole} * 60));
  n %= int64_t{whole} * 60;
  *seconds = static_cast<int32_t>(n / whole);
  *pictures = static_cast<int32_t>(n % whole);
}

std::shared_ptr<const CPictureNaming> CPictureNaming::Make(const std::string& templ, const NamingSource& source,
                                                           std::string* problem) {
  auto naming = std::make_shared<CPictureNaming>();
  naming->source_ = source;
  // Rounding hides the difference between 30 and 29.97, so the flag is also tested against the
  // exact rate: 29.97 lies below 29.999 and keeps it, 30.0 loses it.
  const int32_t whole = WholeRate(source.framesPerSecond);
  // Drop-frame counting belongs to the NTSC rates only, as in reading.
  naming->source_.dropFrame = source.dropFrame && (whole == 30 || whole == 60) &&
                              source.framesPerSecond < whole - 0.001;
  naming->stem_ = std::filesystem::path(source.file).stem().string();
  naming->default_ = templ == kDefaultTemplate;
  bool unique = false;
  bool timed = false;
  std::string text;
  // Literal characters and escaped braces gather in one run. It must be flushed before a field is
  // appended and once after the loop, or text would land out of order or be lost.
  const auto flushText = [&] {
    if (text.empty()) return;
    Part p;
    p.text = text;
    naming->parts_.push_back(p);
    text.clear();
  };
  for (size_t i = 0; i < templ.size(); ++i) {
    const char c = templ[i];
    if (c == '/' || c == '\0') {
      *problem = c == '/' ? "holds a path separator ('/')" : "holds a NUL character";
      return nullptr;
    }
    if (c == '}') {
      // Doubled braces are consumed in pairs from the left: "{frame}}}" is the field followed by a
      // literal brace.
      if (i + 1 < templ.size() && templ[i + 1] == '}') {
        text += '}';
        ++i;
        continue;
      }
      *problem = "has a '}' that closes no field (write \"}}\" for a brace)";
      return nullptr;
    }
    if (c != '{') {
      text += c;
      continue;
    }
    if (i + 1 < templ.size() && templ[i + 1] == '{') {
      text += '{';
      ++i;
      continue;
    }
    const size_t close = templ.find('}', i);
    if (close == std::string::npos) {
      *problem = "has a '{' that no '}' closes";
      return nullptr;
    }
    const std::string field = templ.substr(i + 1, close - i - 1);
    // Without a colon, find returns npos and the whole field becomes the name.
    const std::string name = field.substr(0, field.find(':'));
    const std::string format = field.size() > name.size() ? field.substr(name.size() + 1) : std::string();
    Part p;
    if (name == "prefix") p.kind = Part::Kind::Prefix;
    else if (name == "frame") p.kind = Part::Kind::Frame;
    else if (name == "time") p.kind = Part::Kind::Time;
    else if (name == "timecode") p.kind = Part::Kind::TimeCode;
    else if (name == "type") p.kind = Part::Kind::Type;
    else if (name == "source") p.kind = Part::Kind::Source;
    else {
      *problem = "has an unknown field {" + field +
                 "} (the fields are {prefix}, {frame}, {frame:06}, {time}, {timecode}, {type}, {source})";
      return nullptr;
    }
    // The length differs whenever a colon is there, so "{frame:}" enters here with an empty format
    // and is refused.
    if (field.size() > name.size()) {
      // Only the frame takes a width: digits, a leading zero allowed.
      int width = 0;
      bool digits = p.kind == Part::Kind::Frame && !format.empty() && format.size() <= 3;
      for (const char d : format) {
        if (d < '0' || d > '9') digits = false;
        else width = width * 10 + (d - '0');
      }
      // "6" and "06" both give 6, as padding is with zeros either way; 0 and 13 are refused.
      if (!digits || width < 1 || width > 12) {
        *problem = p.kind == Part::Kind::Frame ? "has {" + field + "}: the frame's width is 1 to 12 digits, as {frame:06}"
                                               : "has {" + field + "}: only {frame} takes a width";
        return nullptr;
      }
      p.width = width;
    }
    // Prefix, source and type can repeat from picture to picture, so they don't count towards
    // uniqueness.
    if (p.kind == Part::Kind::Frame || p.kind == Part::Kind::Time || p.kind == Part::Kind::TimeCode) unique = true;
    if (p.kind == Part::Kind::Time || p.kind == Part::Kind::TimeCode) timed = true;
    if (p.kind == Part::Kind::Type) naming->usesType_ = true;
    flushText();
    naming->parts_.push_back(p);
    // The loop's own increment then steps past the closing brace.
    i = close;
  }
  flushText();
  if (!unique) {
    *problem = "gives every picture the same name: it needs {frame}, {time} or {timecode}";
    return nullptr;
  }
  // Written as a negation so that a NaN rate is refused too.
  if (timed && !(source.framesPerSecond > 0)) {
    *problem = "uses {time} or {timecode}, but the file has no known frame rate";
    return nullptr;
  }
  return naming;
}

std::string CPictureNaming::Name(int32_t index, uint8_t pictureType) const {
  std::string name;
  for (const Part& p : parts_) {
    switch (p.kind) {
      case Part::Kind::Text: name += p.text; break;
      case Part::Kind::Prefix: name += source_.prefix; break;
      case Part::Kind::Frame: {
        char number[32];
        // The width is a minimum: at 6, index 42 gives 000042 and 1234567 keeps its seven digits.
        std::snprintf(number, sizeof number, "%0*d", p.width, index);
        name += number;
        break;
      }
      // Hyphens replace the colons in file names; the tags keep the colons.
      case Part::Kind::Time: name += TimeText(index, '-'); break;
      case Part::Kind::TimeCode: name += TimeCodeText(index, '-'); break;
      case Part::Kind::Type: name += PictureTypeLetter(pictureType); break;
      case Part::Kind::Source: name += stem_; break;
    }
  }
  return name;
}

// A template without time fields may have no known rate, so this returns 0 rather than dividing by
// it.
double CPictureNaming::Seconds(int32_t index) const {
  return source_.framesPerSecond > 0 ? index / source_.framesPerSecond : 0.0;
}

std::string CPictureNaming::TimeText(int32_t index, char sep) const {
  // Rounding once, before the split, lets the carry reach every part: 59.9996 s becomes 60000 ms
  // and prints as 00:01:00.000, never as 60 seconds.
  const int64_t ms = std::llround(Seconds(index) * 1000.0);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld%c%02lld%c%02lld.%03lld", static_cast<long long>(ms / 3600000), sep,
                static_cast<long long>(ms / 60000 % 60), sep, static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

std::string CPictureNaming::TimeCodeText(int32_t index, char sep) const {
  int32_t h = 0, m = 0, s = 0, f = 0;
  // The sum is made in 64 bits, so a large first frame plus the index cannot overflow.
  FrameNumberToTimeCode(int64_t{source_.firstFrame} + index, WholeRate(source_.framesPerSecond),
                        source_.dropFrame, &h, &m, &s, &f);
  const char colon = sep != 0 ? sep : ':';
  // A given separator also replaces the semicolon, so names don't show which counting was used.
  const char last = sep != 0 ? sep : source_.dropFrame ? ';' : ':';
  char text[48];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%02d%c%02d", h, colon, m, colon, s, last, f);
  return text;
}

// The frame number is unpadded here, whatever width the template sets.
std::vector<std::pair<std::string, std::string>> CPictureNaming::Tag(int32_t index) const {
  return {{"Source", source_.file},
          {"Frame", std::to_string(index)},
          {"Time", TimeText(index)},
          {"Timecode", TimeCodeText(index)}};
}

std::string CPictureNaming::TagComment(int32_t index) const {
  std::string comment;
  // Keeps the order of Tag and ends every line, the last included, with a newline.
  for (const auto& [key, value] : Tag(index)) comment += key + ": " + value + "\n";
  return comment;
}
