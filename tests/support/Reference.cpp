// Reference decodes through ffmpeg and ffprobe, run as black boxes.
#include "tests/support/Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "image/DibImage.h"
#include "tests/support/TestPaths.h"

namespace {

// Builds shell commands for ffprobe and ffmpeg, runs them through RunCommand and parses what they
// print. A decode takes three runs in a fixed order: the probe gives the size and pixel format,
// these give the frame size by which the raw output is cut, and a last probe gives the picture
// types. Psnr and TopDownBgr serve the comparison of such frames with other pictures.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

bool DecodeWithFfmpeg(const std::string& path, ReferenceVideo* v) {
  std::string probe;
  if (RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,pix_fmt "
                 "-of default=noprint_wrappers=1 " + Quote(path), &probe) != 0) {
    ADD_FAILURE() << "ffprobe failed on " << path;
    return false;
  }
  std::istringstream lines(probe);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "width") v->width = std::stoi(value);
    if (key == "height") v->height = std::stoi(value);
    if (key == "pix_fmt") v->pixelFormat = value;
  }
  // Only the start of the name is compared, so a deeper format such as yuv422p10le also becomes
  // 8-bit yuv422p. FrameBytes counts one byte per sample and relies on this.
  if (v->pixelFormat.rfind("yuv422", 0) == 0) {
    v->pixelFormat = "yuv422p";
    v->chromaWidth = (v->width + 1) / 2;
    v->chromaHeight = v->height;
  } else if (v->pixelFormat.rfind("yuv444", 0) == 0) {
    v->pixelFormat = "yuv444p";
    v->chromaWidth = v->width;
    v->chromaHeight = v->height;
  } else {
    v->pixelFormat = "yuv420p";
    // Odd sizes round up: a 35x17 picture has 18x9 chroma planes.
    v->chromaWidth = (v->width + 1) / 2;
    v->chromaHeight = (v->height + 1) / 2;
  }
  std::string raw;
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so frames
  // stay in step with the types read below.
  if (RunCommand("ffmpeg -v error -i " + Quote(path) + " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt " +
                 v->pixelFormat + " -", &raw) != 0) {
    ADD_FAILURE() << "ffmpeg failed on " << path;
    return false;
  }
  const size_t n = v->FrameBytes();
  // A frame size of 0 would never advance, hence the check on n. An incomplete frame at the end is
  // left out.
  for (size_t at = 0; n > 0 && at + n <= raw.size(); at += n) {
    v->frames.emplace_back(raw.begin() + static_cast<ptrdiff_t>(at),
                           raw.begin() + static_cast<ptrdiff_t>(at + n));
  }
  std::string types;
  if (RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 " +
                 Quote(path), &types) != 0) {
    ADD_FAILURE() << "ffprobe failed on " << path;
    return false;
  }
  // Line ends and separators in the csv text are skipped.
  for (char c : types) {
    if (c == 'I' || c == 'P' || c == 'B') v->types.push_back(c);
  }
  return true;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  // Equal runs, and empty ones, would divide by zero below. When every byte is off by 1, sum
  // equals n and the result is about 48.1 dB.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

std::vector<uint8_t> TopDownBgr(const CDibImage& image) {
  std::vector<uint8_t> out;
  for (int32_t r = 0; r < image.Height(); ++r) {
    const uint8_t* row = image.RowFromTop(r);
    out.insert(out.end(), row, row + 3 * image.Width());
  }
  return out;
}
