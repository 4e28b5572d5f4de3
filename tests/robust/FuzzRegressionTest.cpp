// Every input a fuzz target once failed on, replayed through the same entry
// point (tests/data/regress/<target>-<what>.bin, where the target is decode,
// seek, count, extract, numbering, bmp, jpeg, disc or dvdifo). Each must end cleanly and soon; the
// sanitizer build turns any bad read or write into a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <thread>

#include "fuzz/FuzzEntries.h"
#include "tests/support/TestPaths.h"

namespace {

using Entry = void (*)(const uint8_t*, size_t);

const std::map<std::string, Entry>& Entries() {
  static const std::map<std::string, Entry> entries = {
      {"decode", FuzzDecode}, {"seek", FuzzSeek}, {"count", FuzzCount},
      {"extract", FuzzExtract}, {"numbering", FuzzNumbering}, {"bmp", FuzzBmp}, {"jpeg", FuzzJpeg},
      {"disc", FuzzDiscImage}, {"dvdifo", FuzzDvdIfo}};
  return entries;
}

std::vector<std::string> RegressionInputs() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FixturePath("regress"), ec)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, EndsCleanly) {
  const std::string name = GetParam();
  const auto entry = Entries().find(name.substr(0, name.find('-')));
  ASSERT_NE(entry, Entries().end()) << "no fuzz target for " << name;
  std::ifstream in(FixturePath("regress/" + name), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  // A hang cannot be interrupted from outside the thread, so it ends the
  // whole test program with a message instead of blocking the suite.
  std::packaged_task<void()> task([&] { entry->second(bytes.data(), bytes.size()); });
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within 60 s\n", name.c_str());
    std::_Exit(1);
  }
  worker.join();
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, ::testing::ValuesIn(RegressionInputs()),
                         [](const auto& p) { return TestNameOf(p.param); });

}  // namespace
