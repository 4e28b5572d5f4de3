// The names and tags of extracted pictures. A name template such as
// "{source}-{timecode}-{type}" gives each picture its file name (the folder
// and the extension are added around it); the same facts, written into the
// picture itself, tell later where it came from.
//
// Fields of a template:
//   {prefix}      the prefix of the job
//   {frame}       the frame index, at least 6 digits; {frame:N} or {frame:0N}
//                 at least N digits (1 to 12), zero-padded
//   {time}        the display time of the frame, hh-mm-ss.mmm, from the
//                 file's first frame at the file's frame rate
//   {timecode}    the GOP time code of the frame with its pictures,
//                 hh-mm-ss-ff (SMPTE drop-frame counting where the stream
//                 sets drop_frame_flag at 29.97 or 59.94 frames per second)
//   {type}        the picture coding type: I, P, B (D for MPEG-1 D pictures)
//   {source}      the stem of the video file's name
// "{{" and "}}" stand for a brace. The default template, "{prefix}{frame}",
// gives the names the window writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the facts of a picture are read against.
struct NamingSource {
  std::string file;            // the video file as the user named it
  std::string prefix;          // the job's prefix
  double framesPerSecond = 0;  // the file's frame rate (the application's table)
  int32_t firstFrame = 0;      // the time code's frame number of frame index 0
  bool dropFrame = false;      // drop_frame_flag of the first GOP header
};

class CPictureNaming {
 public:
  // The template "{prefix}{frame}".
  static constexpr const char* kDefaultTemplate = "{prefix}{frame}";

  // A naming from a template, or null with *problem set to a sentence
  // fragment: an unknown field, a lone brace, a path separator or NUL, or a
  // template without {frame}, {time} or {timecode}, which would give two
  // pictures the same name.
  static std::shared_ptr<const CPictureNaming> Make(const std::string& templ, const NamingSource& source,
                                                    std::string* problem);

  // Whether the template is the default one, whose names the picture tools
  // (renumbering) read.
  bool IsDefault() const { return default_; }
  // Whether names need the picture coding type ({type}).
  bool UsesType() const { return usesType_; }

  // The name of a picture, without folder or extension. pictureType is
  // picture_coding_type (1 I, 2 P, 3 B, 4 D; 0 when not known).
  std::string Name(int32_t index, uint8_t pictureType) const;

  const NamingSource& Source() const { return source_; }
  // Display time in seconds of frame index (index / frame rate).
  double Seconds(int32_t index) const;
  // "hh:mm:ss.mmm" of Seconds(index), with sep between the parts.
  std::string TimeText(int32_t index, char sep = ':') const;
  // The GOP time code of frame index, "hh:mm:ss:ff" (";" before the
  // pictures in drop-frame counting), with sep between the parts instead
  // when sep is not 0.
  std::string TimeCodeText(int32_t index, char sep = 0) const;

  // What --tag writes into a picture: (keyword, text) pairs for the source
  // file, the frame index, the time and the time code.
  std::vector<std::pair<std::string, std::string>> Tag(int32_t index) const;
  // The tag as one comment ("Source: ...\nFrame: ...\n...").
  std::string TagComment(int32_t index) const;

 private:
  struct Part {
    enum class Kind : uint8_t { Text, Prefix, Frame, Time, TimeCode, Type, Source } kind = Kind::Text;
    std::string text;  // for Text
    int width = 6;     // for Frame
  };
  std::vector<Part> parts_;
  NamingSource source_;
  std::string stem_;
  bool default_ = false;
  bool usesType_ = false;
};

// The picture coding type as a letter: I, P, B or D ("?" when not known).
const char* PictureTypeLetter(uint8_t pictureType);

// The time code of frame number n counted from 00:00:00:00 at the whole
// frame rate `whole` (30 for 29.97), in drop-frame counting when drop is
// set and whole is 30 or 60: the inverse of reading a GOP time code.
void FrameNumberToTimeCode(int64_t n, int32_t whole, bool drop, int32_t* hours, int32_t* minutes,
                           int32_t* seconds, int32_t* pictures);
