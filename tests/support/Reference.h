// ffmpeg and ffprobe as the outside judge: reference decodes of a fixture in
// display order, frame types, and a PSNR measure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDibImage;

struct ReferenceVideo {
  int width = 0;
  int height = 0;
  int chromaWidth = 0;
  int chromaHeight = 0;
  std::string pixelFormat;               // yuv420p, yuv422p or yuv444p
  std::vector<std::vector<uint8_t>> frames;  // Y, then Cb, then Cr
  std::vector<char> types;               // 'I', 'P', 'B' in display order

  size_t FrameBytes() const {
    return static_cast<size_t>(width * height + 2 * chromaWidth * chromaHeight);
  }
};

// Decodes the file with ffmpeg in its own pixel format. False (with a test
// failure) when ffmpeg or ffprobe cannot be run.
bool DecodeWithFfmpeg(const std::string& path, ReferenceVideo* video);

// PSNR in dB of two equally long byte runs (infinity when equal).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n);

// The rows of a 24-bit image top row first, packed: ffmpeg's bgr24 layout,
// for comparing our pictures with ffmpeg's conversions.
std::vector<uint8_t> TopDownBgr(const CDibImage& image);
