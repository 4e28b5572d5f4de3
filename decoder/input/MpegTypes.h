// Result codes and the small position records shared by every part of the
// MPEG decoder. Every operation returns one of the result codes and every
// decoder object keeps the last one in its state field; the decoder never
// throws and never prints.
#pragma once

#include <cstdint>

enum MpegResult : int32_t {
  MPEG_OK = 1,
  MPEG_END = 0,
  MPEG_E_NO_PICTURE = -2,
  MPEG_E_STATE = -3,
  MPEG_E_FILE = -4,
  MPEG_E_MEMORY = -5,
  MPEG_E_STREAM = -6,
  MPEG_E_POSITION = -7,
  MPEG_E_READ = -8,
  MPEG_E_UNSUPPORTED = -9,
  MPEG_E_PAST_END = -10,
  MPEG_E_LAYERS = -22,
  MPEG_RETRYING = -126,
  MPEG_CLOSED = -127,
};

// The result code of a count-or-code return (a refill's byte count, a
// position): its negative values are result codes.
constexpr MpegResult ResultOf(int32_t code) { return static_cast<MpegResult>(code); }

// A short English name for a result code, for front ends and test messages.
const char* MpegResultName(int32_t code);

// One run of video payload bytes in the file (ISO/IEC 11172-1 packet or
// ISO/IEC 13818-1 PES packet; the whole file for an elementary stream).
// A negative headerLength is a result code and marks the record invalid.
// Offsets and lengths are 64-bit so that files beyond 2 GB work (an
// elementary stream is one packet as long as the file).
struct MpegPacket {
  int32_t headerLength = -2;
  int64_t payloadOffset = 0;
  int64_t payloadLength = 0;

  friend bool operator==(const MpegPacket&, const MpegPacket&) = default;
};

// Where the current picture is: the packet its header begins in, the offset of
// the byte after the picture start code within that payload, and the running
// frame count since the last GOP header (the anchor for temporal_reference).
struct MpegPicturePos {
  uint8_t secondField = 0;
  MpegPacket packet;
  int64_t offset = 0;
  int32_t pictureCounter = -1;

  friend bool operator==(const MpegPicturePos&, const MpegPicturePos&) = default;
};

// The seven bytes of a GOP time code (ISO/IEC 13818-2 clause 6.3.8), kept in
// this order so that they can be copied as one block.
struct MpegTimeCode {
  uint8_t drop_frame_flag = 0;
  uint8_t time_code_hours = 0;
  uint8_t time_code_minutes = 0;
  uint8_t time_code_seconds = 0;
  uint8_t time_code_pictures = 0;
  uint8_t closed_gop = 0;
  uint8_t broken_link = 0;

  friend bool operator==(const MpegTimeCode&, const MpegTimeCode&) = default;
};

// What the decoder reports about the current picture of a layer.
struct MpegPictureInfo {
  uint8_t timeCodeValid = 0;
  MpegPicturePos position;
  MpegTimeCode timeCode;  // copied only when timeCodeValid is set
};
