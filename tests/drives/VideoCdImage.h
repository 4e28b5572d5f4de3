// Video CD images for the tests, made at test time: MPEG-1 system streams
// from ffmpeg (-target pal-vcd, synthetic sources, no audio), written as the
// tracks of a disc image by vcdimager or vcdxbuild. The streams are made once per test
// program; each image goes into the caller's scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

// The streams: "long" (testsrc2, 2 s, 50 frames) and "short" (mandelbrot,
// 1 s, 25 frames), so the long one makes the larger track.
inline std::string VcdStream(const std::string& which) {
  static std::unique_ptr<ScratchDir> dir;
  static std::map<std::string, std::string> made;
  auto it = made.find(which);
  if (it != made.end()) return it->second;
  if (!dir) dir = std::make_unique<ScratchDir>();
  const std::string source = which == "long" ? "testsrc2=size=352x288:rate=25 -t 2"
                                             : "mandelbrot=size=352x288:rate=25 -t 1";
  const std::string path = dir->File(which + ".mpg");
  std::string log;
  if (RunCommand("ffmpeg -v error -y -f lavfi -i " + source + " -target pal-vcd -an '" + path + "' 2>&1", &log) != 0) {
    ADD_FAILURE() << "ffmpeg cannot make the Video CD stream: " << log;
    return {};
  }
  made[which] = path;
  return path;
}

// A Video CD image whose MPEG tracks are the given streams in order, in
// dir: name.cue and name.bin (vcdimager), or name.nrg (vcdxgen and
// vcdxbuild) when the kind is "nrg". The path of the .cue or .nrg, or empty
// on failure.
inline std::string MakeVideoCdImage(const ScratchDir& dir, const std::vector<std::string>& streams,
                                    const std::string& name = "disc", const std::string& kind = "cue") {
  std::string tracks;
  for (const std::string& s : streams) {
    const std::string path = VcdStream(s);
    if (path.empty()) return {};
    tracks += " '" + path + "'";
  }
  const std::string folder = "cd '" + dir.Path().string() + "' && ";
  const std::string command =
      kind == "nrg" ? folder + "vcdxgen -t vcd2 -o '" + name + ".xml'" + tracks + " && vcdxbuild -i nrg -o nrg='" +
                          name + ".nrg' '" + name + ".xml'"
                    : folder + "vcdimager -t vcd2 -c '" + name + ".cue' -b '" + name + ".bin'" + tracks;
  std::string log;
  if (RunCommand(command + " 2>&1", &log) != 0) {
    ADD_FAILURE() << "cannot make the Video CD image: " << log;
    return {};
  }
  return dir.File(name + (kind == "nrg" ? ".nrg" : ".cue"));
}
