// The settings commands of the main window against a stand-in window that
// behaves as the real one where loading depends on it: the controls limit
// their positions, and opening an empty source resets everything.
#include "app/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PrivateProfile.h"
#include "SettingsTestUtil.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// Holds the settings twice, as what the controls show (fields) and as what the program works with
// (members_). TakeFields copies the first to the second and PutFields the other way, so code that
// changes one side and then calls the wrong one loses its change. The slider positions exist once
// and are limited when they are set.
class FakeWindow : public ISettingsWindow {
 public:
  static constexpr int kFrames = 500;  // N of every source that exists

  // The controls.
  ConfigMembers fields;
  int brightness = 100, space = 1, spaceMax = 1, jpgQuality = 90;
  int sliderPos = 0, selStart = 0, selEnd = 0;
  // What happened, in order.
  std::vector<std::string> log;
  std::vector<int> previews;
  std::vector<std::string> messages;

  // ResetAll writes to the log itself, so the log is emptied afterwards. A test can then read an
  // empty log as proof that no logged call was made.
  FakeWindow() { ResetAll(); log.clear(); }

  // A prefix with a "/" is refused, as the real field refuses it.
  bool TakeFields() override {
    // The refusal comes before the copy, so members_ keeps its earlier values and the caller
    // learns of it from the result.
    if (fields.prefix.find('/') != std::string::npos) {
      messages.push_back("refused: " + fields.prefix);
      return false;
    }
    members_ = fields;
    return true;
  }
  void PutFields() override {
    bool set = members_.tgtDirSet;
    fields = members_;
    fields.tgtDirSet = set;
  }
  ConfigMembers& Members() override { return members_; }
  // Three outcomes matter to a loader. An empty name wipes all settings, a missing file gives a
  // message and changes nothing else, and an existing file takes the fields in again and sets the
  // frame range to 0 to 500. Strings must therefore be in the fields before this call, and frame
  // numbers from the file must be applied after it.
  void OpenSource() override {
    log.push_back("OpenSource " + members_.srcFile);
    if (members_.srcFile.empty()) return ResetAll();
    if (!fs::exists(members_.srcFile)) {
      messages.push_back("抱歉，在您所选的文件中找不到任何可显示的画面。");
      return;
    }
    TakeFields();
    members_.curFrame = 0;
    members_.startFrame = 0;
    members_.endFrame = kFrames;
    PutFields();
    // Until a source is open the upper limit is 1, so a Space of 5 set before this point would be
    // cut to 1.
    spaceMax = kFrames;
  }
  // The quality goes back to 90 here, whereas loading a file without JpgQuality gives 75. The
  // tests use this difference to tell a reset from a load.
  void ResetAll() override {
    log.push_back("ResetAll");
    members_ = ConfigMembers{};
    fields = members_;
    brightness = 100;
    space = 1;
    spaceMax = 1;
    jpgQuality = 90;
  }
  int BrightnessPosition() override { return brightness; }
  void SetBrightnessPosition(int p) override { brightness = std::clamp(p, 0, 200); log.push_back("Lum"); }
  int SpacePosition() override { return space; }
  void SetSpacePosition(int p) override { space = std::clamp(p, 1, spaceMax); }
  int JpgQualityPosition() override { return jpgQuality; }
  void SetJpgQualityPosition(int p) override { jpgQuality = std::clamp(p, 0, 100); }
  // The position is limited to the frames of the source, but the selection is stored as given, so
  // the tests see exactly which numbers the loader passed.
  void SetFrameSlider(int position, int s, int e) override {
    sliderPos = std::clamp(position, 0, kFrames);
    selStart = s;
    selEnd = e;
  }
  void RequestPreview(int frame) override { previews.push_back(frame); }

 private:
  ConfigMembers members_;
};

class SettingsFileTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so dir must stay above the two paths
  // that are built from it.
  ScratchDir dir;
  std::string ini = dir.File("framvesta.ini");
  std::string video = dir.File("clip.mpg");
  void SetUp() override { Spit(video, "stands in for a video"); }

  // A window with every setting away from its start value.
  void Fill(FakeWindow& w) {
    // Only the control side is filled. A save has to call TakeFields first, or it would write the
    // start values still in members_. The sliders are set directly, past their limits, so spaceMax
    // is raised as well.
    w.fields.prefix = "shot";
    w.fields.srcFile = video;
    w.fields.tgtDir = "/srv/图片 out";
    w.fields.tgtDirSet = true;
    w.fields.blur = 2;
    w.fields.curFrame = 120;
    w.fields.startFrame = 100;
    w.fields.endFrame = 300;
    w.fields.saveType = 0;
    w.fields.fileType = 0;
    w.brightness = 140;
    w.spaceMax = 500;
    w.space = 5;
    w.jpgQuality = 85;
  }
};

TEST_F(SettingsFileTest, SaveWritesTheConfigKeysInOrder) {
  FakeWindow w;
  Fill(w);
  std::string reason;
  ASSERT_TRUE(SaveSettings(w, {}, ini, &reason)) << reason;
  // The whole text is compared, so the order of the twelve keys counts too, and the Chinese folder
  // name must come out as the same UTF-8 bytes. The tgtDirSet flag is not among the keys.
  EXPECT_EQ(Slurp(ini), "[Config]\nPrefix=shot\nSrcFile=" + video +
                            "\nTgtDir=/srv/图片 out\nLum=140\nCurFrame=120\nStartFrame=100\nEndFrame=300\n"
                            "Space=5\nBlur=2\nJpgQuality=85\nSaveType=0\nFileType=0\n");
}

TEST_F(SettingsFileTest, SavingTwiceMakesTheBackupOfTheFirst) {
  FakeWindow w;
  Fill(w);
  ASSERT_TRUE(SaveSettings(w, {}, ini, nullptr));
  // There was no file before the first save, so it leaves no backup. The second save copies the
  // old file before replacing it, and the backup then holds Lum=140 while the file holds 10.
  EXPECT_FALSE(fs::exists(dir.File("framvesta.bak")));
  const std::string first = Slurp(ini);
  w.brightness = 10;
  ASSERT_TRUE(SaveSettings(w, {}, ini, nullptr));
  EXPECT_EQ(Slurp(dir.File("framvesta.bak")), first);
  EXPECT_EQ(ReadProfileInt("Config", "Lum", 0, ini), 10);
}

TEST_F(SettingsFileTest, SaveThenLoadGivesTheSameWindow) {
  FakeWindow saved;
  Fill(saved);
  ASSERT_TRUE(SaveSettings(saved, {}, ini, nullptr));
  // This window starts with spaceMax 1 and no source, so the checks below hold only if the loader
  // works in the right order.
  FakeWindow loaded;
  ASSERT_TRUE(LoadSettings(loaded, {}, ini, nullptr));
  EXPECT_EQ(loaded.fields.prefix, "shot");
  EXPECT_EQ(loaded.fields.srcFile, video);
  EXPECT_EQ(loaded.fields.tgtDir, "/srv/图片 out");
  // The flag is not stored in the file, so the loader has to set it itself when TgtDir holds a
  // folder.
  EXPECT_TRUE(loaded.Members().tgtDirSet);
  EXPECT_EQ(loaded.fields.blur, 2);
  // Opening the source sets these three to 0, 0 and 500. Finding 120, 100 and 300 shows that the
  // saved numbers were applied afterwards.
  EXPECT_EQ(loaded.fields.curFrame, 120);
  EXPECT_EQ(loaded.fields.startFrame, 100);
  EXPECT_EQ(loaded.fields.endFrame, 300);
  EXPECT_EQ(loaded.fields.saveType, 0);
  EXPECT_EQ(loaded.fields.fileType, 0);
  EXPECT_EQ(loaded.brightness, 140);
  // Space is 5 only when the source was opened first, since the limit before that is 1.
  EXPECT_EQ(loaded.space, 5);
  EXPECT_EQ(loaded.jpgQuality, 85);
  EXPECT_EQ(loaded.sliderPos, 120);
  EXPECT_EQ(loaded.selStart, 100);
  EXPECT_EQ(loaded.selEnd, 300);
  // Exactly one preview, of the saved frame: loading must not ask for frame 0 on the way.
  EXPECT_EQ(loaded.previews, std::vector<int>{120});
}

TEST_F(SettingsFileTest, LoadEdgeCases) {
  struct Case {
    const char* name;
    std::string config;  // lines of [Config]; SrcFile= is added unless given
    std::function<void(const FakeWindow&)> check;
  };
  const std::string src = "SrcFile=" + video + "\n";
  // A value beyond a slider is cut by the control and not by the loader, so Lum=300 ends at 200. A
  // missing key takes the read default, which for JpgQuality is 75 and not the 90 of a new window.
  const Case cases[] = {
      {"Lum beyond the slider", src + "Lum=300\n", [](const FakeWindow& w) { EXPECT_EQ(w.brightness, 200); }},
      {"no JpgQuality", src + "Lum=50\n", [](const FakeWindow& w) { EXPECT_EQ(w.jpgQuality, 75); }},
      {"no keys at all", src,
       [](const FakeWindow& w) {
         EXPECT_EQ(w.brightness, 100);
         EXPECT_EQ(w.space, 1);
         EXPECT_EQ(w.jpgQuality, 75);
         EXPECT_EQ(w.fields.saveType, 1);
         EXPECT_EQ(w.fields.fileType, 1);
         EXPECT_EQ(w.fields.curFrame, 0);
       }},
      {"empty SrcFile resets the strings but applies the rest",
       "Prefix=p\nSrcFile=\nTgtDir=/out\nLum=60\nCurFrame=3\nStartFrame=2\nEndFrame=4\nSpace=1\nBlur=3\n"
       "JpgQuality=40\nSaveType=0\nFileType=0\n",
       [](const FakeWindow& w) {
         // Opening the empty source resets the window after the strings were put in, so "p" and
         // "/out" are gone. The numbers are applied after that and survive, even without a video.
         EXPECT_EQ(w.fields.prefix, "");
         EXPECT_EQ(w.fields.tgtDir, "");
         EXPECT_FALSE(w.fields.tgtDirSet);
         EXPECT_EQ(w.brightness, 60);
         EXPECT_EQ(w.fields.curFrame, 3);
         EXPECT_EQ(w.fields.startFrame, 2);
         EXPECT_EQ(w.fields.endFrame, 4);
         EXPECT_EQ(w.fields.blur, 3);
         EXPECT_EQ(w.jpgQuality, 40);
         EXPECT_EQ(w.fields.saveType, 0);
         EXPECT_EQ(w.fields.fileType, 0);
       }},
      {"SrcFile that no longer exists: the message, then the rest",
       "Prefix=p\nSrcFile=/nowhere/gone.mpg\nTgtDir=/out\nLum=60\nJpgQuality=40\n",
       [](const FakeWindow& w) {
         // The message comes from the window's OpenSource and the load carries on. As no reset
         // takes place, the prefix and the target folder stay too.
         EXPECT_EQ(w.messages, std::vector<std::string>{"抱歉，在您所选的文件中找不到任何可显示的画面。"});
         EXPECT_EQ(w.fields.prefix, "p");
         EXPECT_EQ(w.fields.tgtDir, "/out");
         EXPECT_EQ(w.brightness, 60);
         EXPECT_EQ(w.jpgQuality, 40);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(ini, "[Config]\n" + c.config);
    FakeWindow w;
    std::string reason;
    // A source that is empty or gone still counts as a successful load; failure is kept for a
    // settings file that cannot be read.
    ASSERT_TRUE(LoadSettings(w, {}, ini, &reason)) << reason;
    c.check(w);
  }
}

TEST_F(SettingsFileTest, MissingFileLoadsTheReadDefaults) {
  FakeWindow w;
  Fill(w);
  // A missing file is not an error but is read as a file without keys. The filled window loses its
  // source and goes from 140 to 100 and from 85 to 75, so the defaults really are applied.
  ASSERT_TRUE(LoadSettings(w, {}, dir.File("none.ini"), nullptr));
  EXPECT_EQ(w.fields.srcFile, "");
  EXPECT_EQ(w.brightness, 100);
  EXPECT_EQ(w.jpgQuality, 75);
}

TEST_F(SettingsFileTest, UnreadableFileFailsAndChangesNothing) {
  fs::create_directory(ini);  // a folder where the file should be
  FakeWindow w;
  Fill(w);
  std::string reason;
  EXPECT_FALSE(LoadSettings(w, {}, ini, &reason));
  EXPECT_NE(reason.find("framvesta.ini"), std::string::npos) << reason;
  EXPECT_EQ(w.fields.prefix, "shot");
  EXPECT_EQ(w.brightness, 140);
  // The empty log shows that the file was found unreadable before the first change, with no source
  // opened, no reset done and no brightness set. Reading values as the window is being filled
  // would break this.
  EXPECT_TRUE(w.log.empty());
}

// The file as another INI reader sees it: Python's configparser, without
// interpolation (paths may hold '%').
TEST_F(SettingsFileTest, ForeignReaderReadsTheSavedValues) {
  if (RunCommand("python3 -c 'import configparser' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  FakeWindow w;
  Fill(w);
  // The prefix holds both characters that could mislead a reader: '%', which configparser would
  // otherwise expand, and a second '=', where the line must still be split at the first.
  w.fields.prefix = "100%_a=b";
  ASSERT_TRUE(SaveSettings(w, {}, ini, nullptr));
  std::string out;
  // Setting optionxform to str keeps the case of the keys; configparser turns them into lower case
  // by default, and the comparison below would fail.
  ASSERT_EQ(RunCommand("python3 -c \"import configparser,sys\n"
                       "p=configparser.ConfigParser(interpolation=None)\n"
                       "p.optionxform=str\n"
                       "p.read(sys.argv[1],encoding='utf-8')\n"
                       "[print(k+'|'+v) for k,v in p['Config'].items()]\" '" + ini + "'",
                       &out),
            0);
  EXPECT_EQ(out, "Prefix|100%_a=b\nSrcFile|" + video +
                     "\nTgtDir|/srv/图片 out\nLum|140\nCurFrame|120\nStartFrame|100\nEndFrame|300\nSpace|5\n"
                     "Blur|2\nJpgQuality|85\nSaveType|0\nFileType|0\n");
}

TEST_F(SettingsFileTest, ReadOnlyFileGivesTheFailureAndKeepsFileAndBackup) {
  Spit(ini, "[Config]\nLum=1\n");
  // The backup differs from the file so that an early copy would show. If the save made its backup
  // before finding the file read-only, this would become Lum=1 and the older settings would be
  // lost for nothing.
  Spit(dir.File("framvesta.bak"), "[Config]\nLum=0\n");
  fs::permissions(ini, fs::perms::owner_read);
  FakeWindow w;
  Fill(w);
  std::vector<std::string> told;
  // The prompts answer Yes to the question and collect what the user is told. The wait callback is
  // left empty, so the button code has to manage without one.
  SettingsPrompts prompts{[](const std::string&) { return true; },
                          [&](const std::string& m) { told.push_back(m); }, nullptr};
  OnSaveSettingsButton(w, {}, prompts, ini);
  ASSERT_EQ(told.size(), 1u);
  // Finding the text at position 0 means that the message begins with it; the system's reason
  // follows.
  EXPECT_EQ(told[0].rfind(kSaveFailed, 0), 0u) << told[0];
  EXPECT_NE(told[0].find("Permission denied"), std::string::npos) << told[0];
  EXPECT_EQ(Slurp(ini), "[Config]\nLum=1\n");
  EXPECT_EQ(Slurp(dir.File("framvesta.bak")), "[Config]\nLum=0\n");
}

TEST_F(SettingsFileTest, RefusedFieldSavesNothingAndAddsNoMessage) {
  Spit(ini, "[Config]\nLum=1\n");
  Spit(dir.File("framvesta.bak"), "[Config]\nLum=0\n");
  FakeWindow w;
  Fill(w);
  w.fields.prefix = "a/b";
  std::vector<std::string> told;
  SettingsPrompts prompts{[](const std::string&) { return true; },
                          [&](const std::string& m) { told.push_back(m); }, nullptr};
  OnSaveSettingsButton(w, {}, prompts, ini);
  // The window has already told the user why the prefix was refused, so the button adds no second
  // message. The save stops before the backup is made, and both files keep their text.
  EXPECT_EQ(w.messages, std::vector<std::string>{"refused: a/b"});
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(Slurp(ini), "[Config]\nLum=1\n");
  EXPECT_EQ(Slurp(dir.File("framvesta.bak")), "[Config]\nLum=0\n");
}

TEST_F(SettingsFileTest, ToolSectionsAreWrittenAfterConfigInOneReplacement) {
  Spit(ini, "[MergeImage]\nSrcDir=/a\n");
  // One tool writes a section the file lacks and the other adds a key to one it has. Each gets the
  // path and writes through the ordinary profile functions, so its changes join the save that is
  // under way.
  std::vector<ToolSection> tools = {
      {[](const std::string& path, std::string*) { return WriteIniInt("ScaleImage", "Scale", 2, path); },
       nullptr},
      {[](const std::string& path, std::string*) { return WriteIniInt("MergeImage", "DelSrc", 1, path); },
       nullptr},
  };
  FakeWindow w;
  ASSERT_TRUE(SaveSettings(w, tools, ini, nullptr));
  const std::string text = Slurp(ini);
  // The existing section keeps its place at the top and gets its new key at its end. New sections
  // follow in the order they are written, [Config] before those of the tools.
  EXPECT_LT(text.find("[MergeImage]\nSrcDir=/a\nDelSrc=1\n"), text.find("[Config]"));
  EXPECT_LT(text.find("[Config]"), text.find("[ScaleImage]\nScale=2\n"));

  // A tool that cannot write stops the save before the file is replaced.
  const std::string before = Slurp(ini);
  tools.push_back({[](const std::string& path, std::string* reason) {
                     return WriteProfileString("MergeImage", "TgtDir", "a\nb", path, reason);
                   },
                   nullptr});
  // The new brightness makes a partial save visible: if [Config] reached the disk before the last
  // tool failed, the file would hold Lum=7 and differ from the text kept above.
  w.brightness = 7;
  std::string reason;
  EXPECT_FALSE(SaveSettings(w, tools, ini, &reason));
  EXPECT_NE(reason.find("line break"), std::string::npos);
  EXPECT_EQ(Slurp(ini), before);
}

TEST_F(SettingsFileTest, ButtonsActOnlyOnYes) {
  struct Case {
    const char* name;
    bool answer;
    std::string question;
    std::vector<std::string> told;
    std::function<void(FakeWindow&, const SettingsPrompts&)> press;
    std::function<void(const FakeWindow&, const std::string&)> check;
  };
  // The check of each case tells doing from not doing. With no file on disk, a load after Yes
  // turns 140 into the default 100, and a reset after Yes gives quality 90 where a load would give
  // 75. Reset has no closing message.
  const Case cases[] = {
      {"save, No", false, kAskSave, {}, [&](FakeWindow& w, const SettingsPrompts& p) {
         OnSaveSettingsButton(w, {}, p, ini);
       }, [](const FakeWindow&, const std::string& path) { EXPECT_FALSE(fs::exists(path)); }},
      {"save, Yes", true, kAskSave, {kSaved}, [&](FakeWindow& w, const SettingsPrompts& p) {
         OnSaveSettingsButton(w, {}, p, ini);
       }, [](const FakeWindow&, const std::string& path) { EXPECT_EQ(ReadProfileInt("Config", "Lum", 0, path), 140); }},
      {"load, No", false, kAskLoad, {}, [&](FakeWindow& w, const SettingsPrompts& p) {
         OnLoadSettingsButton(w, {}, p, ini);
       }, [](const FakeWindow& w, const std::string&) { EXPECT_EQ(w.brightness, 140); }},
      {"load, Yes", true, kAskLoad, {kLoaded}, [&](FakeWindow& w, const SettingsPrompts& p) {
         OnLoadSettingsButton(w, {}, p, ini);
       }, [](const FakeWindow& w, const std::string&) { EXPECT_EQ(w.brightness, 100); }},
      {"reset, No", false, kAskReset, {}, [&](FakeWindow& w, const SettingsPrompts& p) {
         OnResetSettingsButton(w, p);
       }, [](const FakeWindow& w, const std::string&) { EXPECT_EQ(w.fields.prefix, "shot"); }},
      {"reset, Yes", true, kAskReset, {}, [&](FakeWindow& w, const SettingsPrompts& p) {
         OnResetSettingsButton(w, p);
       }, [](const FakeWindow& w, const std::string&) {
         EXPECT_EQ(w.fields.prefix, "");
         EXPECT_EQ(w.jpgQuality, 90);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file saved by an earlier case would make "save, No" fail and give "load, Yes" the wrong
    // brightness.
    fs::remove(ini);
    FakeWindow w;
    Fill(w);
    std::vector<std::string> asked, told, waits;
    SettingsPrompts prompts{[&](const std::string& q) {
                              asked.push_back(q);
                              return c.answer;
                            },
                            [&](const std::string& m) { told.push_back(m); },
                            [&](bool on) { waits.push_back(on ? "on" : "off"); }};
    c.press(w, prompts);
    // Pressing a button asks exactly one question, whatever the answer.
    EXPECT_EQ(asked, std::vector<std::string>{c.question});
    EXPECT_EQ(told, c.told);
    c.check(w, ini);
    // In the cases with a closing message the wait state must go on once and off once, so that it
    // cannot stay on after the work.
    if (!c.told.empty()) {
      EXPECT_EQ(waits, (std::vector<std::string>{"on", "off"}));
    }
  }
}

TEST(MakeIniPath, PortableFileWinsElseTheConfigFolder) {
  ScratchDir dir;
  const std::string exeDir = dir.File("bin");
  fs::create_directory(exeDir);
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may no longer be valid after setenv. Later
  // the pointer is only compared with null, to tell unset from empty.
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/someone", 1);

  struct Case {
    const char* xdg;  // nullptr: unset
    bool portable;
    std::string expected;
  };
  // A relative XDG_CONFIG_HOME is ignored in favour of the folder below HOME. The portable case
  // has to stay last, as the file it creates beside the program is not removed and would win in
  // the cases after it.
  const Case cases[] = {
      {"/x/conf", false, "/x/conf/framvesta/framvesta.ini"},
      {nullptr, false, "/home/someone/.config/framvesta/framvesta.ini"},
      {"relative/conf", false, "/home/someone/.config/framvesta/framvesta.ini"},
      {"/x/conf", true, exeDir + "/framvesta.ini"},
  };
  for (const Case& c : cases) {
    if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1); else unsetenv("XDG_CONFIG_HOME");
    // An empty file is enough, since its presence decides and not its content.
    if (c.portable) Spit(exeDir + "/framvesta.ini", "");
    EXPECT_EQ(MakeIniPath(exeDir), c.expected);
    // IniPath gives back the path that MakeIniPath worked out last, so MakeIniPath has to run
    // first.
    EXPECT_EQ(IniPath(), c.expected);
  }
  // The environment belongs to the whole test process, so it is put back for the tests that
  // follow.
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsFileTest, FirstSaveCreatesTheConfigFolder) {
  const std::string path = (dir.Path() / "config" / "framvesta" / "framvesta.ini").string();
  FakeWindow w;
  // Neither folder level exists yet, and the backup step of the save has to accept that as well.
  // The window is not filled, so the stored quality is its start value 90.
  ASSERT_TRUE(SaveSettings(w, {}, path, nullptr));
  EXPECT_EQ(ReadProfileInt("Config", "JpgQuality", 0, path), 90);
}

}  // namespace
