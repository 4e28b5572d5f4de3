// The DVD-Video fixture of the disc tests (tests/data/make_dvd_fixture.sh):
// made once per build and script version in the build folder, so that the
// test programs, one process per case, share it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestPaths.h"

// The fixture folder (DVD/, dvd.iso, CSS/, streams/), or empty after a test
// failure when it cannot be made.
inline std::string DvdFixture() {
  static std::string made;
  if (!made.empty()) return made;
  const std::string script = FixturePath("make_dvd_fixture.sh");
  struct stat st {};
  if (stat(script.c_str(), &st) != 0) {
    ADD_FAILURE() << "no " << script;
    return {};
  }
  const std::filesystem::path cache = std::filesystem::path(FRAMVESTA_DVD_FIXTURE_CACHE) /
                                      ("dvd-" + std::to_string(st.st_mtim.tv_sec) + "-" + std::to_string(st.st_size));
  if (std::filesystem::exists(cache / "dvd.iso")) return made = cache.string();
  std::filesystem::create_directories(cache.parent_path());
  // Made under a name of its own, then renamed into place: a parallel test
  // sees the whole fixture or none.
  const std::filesystem::path temporary = cache.string() + ".part" + std::to_string(getpid());
  std::filesystem::remove_all(temporary);
  const CommandResult r = RunShell("sh '" + script + "' '" + temporary.string() + "'");
  if (r.status != 0) {
    ADD_FAILURE() << "cannot make the DVD fixture: " << r.out;
    return {};
  }
  std::error_code ec;
  std::filesystem::rename(temporary, cache, ec);
  if (ec) std::filesystem::remove_all(temporary);  // another test made it first
  return made = cache.string();
}

// A 525/60 disc made in dir (about 1.6 s): ffmpeg -target ntsc-dvd makes
// 2000 frames at 29.97, dvdauthor one title of two cells, split by a
// chapter mark at 0:33. Its folder, or empty after a test failure.
inline std::string MakeNtscDisc(ScratchDir& dir) {
  const std::string xml = dir.File("ntsc.xml");
  std::ofstream(xml) << "<dvdauthor dest=\"" << dir.File("NTSC") << "\"><vmgm/><titleset><titles>"
                     << "<video format=\"ntsc\"/><pgc><vob file=\"" << dir.File("a.mpg")
                     << "\" chapters=\"0,0:33\"/></pgc></titles></titleset></dvdauthor>";
  const CommandResult made = RunShell(
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 2000 "
      "-target ntsc-dvd -an '" + dir.File("a.mpg") + "' && VIDEO_FORMAT=NTSC dvdauthor -x '" + xml + "' 2>&1");
  if (made.status != 0) {
    ADD_FAILURE() << made.out;
    return {};
  }
  return dir.File("NTSC");
}
