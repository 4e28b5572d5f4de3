// The start codes of the video and system layers, each as the 32-bit word
// 0x000001xx that a reader peeks: ISO/IEC 13818-2 Table 6-1 (ISO/IEC 11172-2
// 2.4.2) and ISO/IEC 13818-1 Table 2-18 (ISO/IEC 11172-1 2.4.4). Signed and
// non-negative, so that they compare with signed and unsigned words alike.
#pragma once

#include <cstdint>

// Video layer.
inline constexpr int32_t kPictureStartCode = 0x100;
inline constexpr int32_t kFirstSliceCode = 0x101;  // slice_vertical_position 1
inline constexpr int32_t kLastSliceCode = 0x1AF;   // slice_vertical_position 175
inline constexpr int32_t kUserDataStartCode = 0x1B2;
inline constexpr int32_t kSequenceHeaderCode = 0x1B3;
inline constexpr int32_t kExtensionStartCode = 0x1B5;
inline constexpr int32_t kSequenceEndCode = 0x1B7;
inline constexpr int32_t kGroupStartCode = 0x1B8;

// System layer.
inline constexpr int32_t kIsoEndCode = 0x1B9;  // MPEG_program_end_code / iso_11172_end_code
inline constexpr int32_t kPackStartCode = 0x1BA;
inline constexpr int32_t kSystemHeaderCode = 0x1BB;
inline constexpr int32_t kVideoStream0Code = 0x1E0;  // stream_id 0xE0, the first video stream

// Whether a start code word is a slice's (slice_vertical_position 1 to 175).
constexpr bool IsSliceStartCode(uint32_t code) { return code >= kFirstSliceCode && code <= kLastSliceCode; }
