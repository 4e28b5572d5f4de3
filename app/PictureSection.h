// The settings file's section of the window's picture options, [Picture]:
// the file format, colours, deinterlacing, square pixels, the averaging
// mode and the fast JPEG encoding. A section of its own, so that the keys of [Config] keep their
// meaning for any program that reads them.
#pragma once

#include <string>

inline constexpr const char* kPictureSection = "Picture";

struct PictureOptionValues {
  int format = 1;        // 0 JPG, 1 BMP, 2 PNG
  int colours = 0;       // 0 the program's own, 1 BT.601, 2 as the stream says
  int deinterlace = 0;   // 0 off, 1 blend, 2 one field, 3 adaptive
  bool squarePixels = false;
  int averageMode = 0;   // 0 mean, 1 median
  bool jpegFast = false;  // JPG files in the fast encoding
};

// Writes the keys Format, Colours, Deinterlace, SquarePixels, AverageMode,
// JpegFast.
bool SavePictureSection(const PictureOptionValues& values, const std::string& path, std::string* reason);
// Reads them, each clamped to its choices; a missing key gives the start
// value, a missing Format the one [Config]'s FileType names. FileType
// prevails where the two disagree (BMP is BMP; not BMP is JPG or PNG).
PictureOptionValues LoadPictureSection(const std::string& path, int fileType);
