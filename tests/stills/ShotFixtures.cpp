// Making and finding the shot fixtures: the generator runs under flock into
// a folder named after the script's contents, so an edited script makes a
// fresh set and the test processes of one run share one.
#include "tests/stills/ShotFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "tests/support/TestPaths.h"

namespace {

std::string ScriptPath() { return std::string(FRAMVESTA_SOURCE_DIR) + "/tests/stills/make_shot_fixtures.sh"; }

}  // namespace

std::string ShotFixtureDir() {
  std::ifstream in(ScriptPath(), std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A script that cannot be opened and an empty one both read as an empty string, so this one test
  // catches both before anything is hashed.
  if (script.empty()) {
    ADD_FAILURE() << "cannot read " << ScriptPath();
    return {};
  }
  std::ostringstream name;
  name << FRAMVESTA_SHOT_FIXTURES << "-" << std::hex << std::hash<std::string>{}(script);
  const std::string dir = name.str();
  // The done file is touched only after the script succeeds, so a folder left half made by a
  // stopped run is not taken as ready.
  if (std::filesystem::exists(dir + "/done")) return dir;
  // The done test is repeated under the lock: a process that waited while another made the set
  // finds it there and exits with 0 without running the script again.
  const std::string command = "flock '" + dir + ".lock' sh -c \"[ -f '" + dir + "/done' ] || ('" + ScriptPath() +
                              "' '" + dir + "' && touch '" + dir + "/done')\"";
  const CommandResult r = RunShell(command);
  if (r.status != 0 || !std::filesystem::exists(dir + "/done")) {
    ADD_FAILURE() << "cannot make the shot fixtures: " << r.out;
    return {};
  }
  return dir;
}

std::vector<std::string> ShotFixtureNames() {
  return {"shots_ffmpeg.m1v", "shots_mpeg2enc.m2v", "shots_mplex.mpg", "shots_longgop.m2v"};
}

ShotTruth ReadShotTruth() {
  ShotTruth truth;
  std::ifstream in(ShotFixtureDir() + "/shots_truth.txt");
  std::string kind;
  // Words are read one by one: "cut 30" gives first and last 30, "gradual 30 49" gives 30 to 49.
  // An unknown word is skipped, and a file that does not open gives an empty truth.
  while (in >> kind) {
    if (kind == "cut") {
      TruthChange c;
      in >> c.first;
      c.last = c.first;
      truth.changes.push_back(c);
    } else if (kind == "gradual") {
      TruthChange c;
      c.gradual = true;
      in >> c.first >> c.last;
      truth.changes.push_back(c);
    } else if (kind == "flash") {
      int f = 0;
      in >> f;
      truth.flashes.push_back(f);
    }
  }
  return truth;
}
