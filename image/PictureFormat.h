// The file formats pictures are written in, and the smoothing filters they
// may pass through first.
#pragma once

#include <cstdint>

// The values are the window's format choices in order and what its picture
// options keep (0 JPEG, 1 BMP, 2 PNG).
enum class PictureFormat : uint8_t { Jpeg = 0, Bmp = 1, Png = 2 };

// The file name extension of a format, with its dot.
constexpr const char* ExtensionOf(PictureFormat format) {
  return format == PictureFormat::Png ? ".png" : format == PictureFormat::Bmp ? ".bmp" : ".jpg";
}

// The 3 x 3 smoothing filters (CDibImage::Smooth); the values are those the
// settings files and the command line's --smooth keep.
enum class Smoothing : uint8_t { None = 0, Weak = 1, Normal = 2, Strong = 3 };

// A kept value (a settings file's, a window control's) as a format or a
// filter; a value that names none is JPEG / no smoothing.
constexpr PictureFormat PictureFormatOf(int value) {
  return value == 1 ? PictureFormat::Bmp : value == 2 ? PictureFormat::Png : PictureFormat::Jpeg;
}
constexpr Smoothing SmoothingOf(int value) {
  return value >= 1 && value <= 3 ? static_cast<Smoothing>(value) : Smoothing::None;
}
