// The main window's settings file: its location, the [Config] keys and the
// save, load and reset commands (see SettingsFile.h).
#include "app/SettingsFile.h"

#include <cstdlib>
#include <filesystem>

#include "platform/PrivateProfile.h"

namespace fs = std::filesystem;

namespace {

std::string g_iniPath;

// Removes the wait cursor however the command ends.
class WaitScope {
 public:
  explicit WaitScope(const SettingsPrompts& prompts) : prompts_(prompts) {
    if (prompts_.wait) prompts_.wait(true);
  }
  ~WaitScope() {
    if (prompts_.wait) prompts_.wait(false);
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  const SettingsPrompts& prompts_;
};

bool Ask(const SettingsPrompts& prompts, const char* question) {
  return prompts.askYesNo && prompts.askYesNo(question);
}

void Tell(const SettingsPrompts& prompts, const std::string& message) {
  if (prompts.inform) prompts.inform(message);
}

}  // namespace

const std::string& MakeIniPath(const std::string& executableFolder) {
  std::error_code ec;
  const fs::path portable = fs::path(executableFolder) / "framvesta.ini";
  if (!executableFolder.empty() && fs::is_regular_file(portable, ec)) {
    g_iniPath = portable.string();
    return g_iniPath;
  }
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && fs::path(xdg).is_absolute()) {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    config = fs::path(home && *home ? home : ".") / ".config";
  }
  g_iniPath = (config / "framvesta" / "framvesta.ini").string();
  return g_iniPath;
}

const std::string& IniPath() { return g_iniPath; }

const std::vector<ConfigKey>& ConfigKeys() {
  // Note the JPEG quality: 75 when the key is missing, while a reset gives 90.
  static const std::vector<ConfigKey> keys = {
      {"Prefix", 0, true},     {"SrcFile", 0, true},  {"TgtDir", 0, true},    {"Lum", 100, false},
      {"CurFrame", 0, false},  {"StartFrame", 0, false}, {"EndFrame", 0, false}, {"Space", 1, false},
      {"Blur", 0, false},      {"JpgQuality", 75, false}, {"SaveType", 1, false}, {"FileType", 1, false},
  };
  return keys;
}

int ConfigReadDefault(const std::string& key) {
  for (const ConfigKey& k : ConfigKeys()) {
    if (key == k.key) return k.readDefault;
  }
  return 0;
}

namespace {

int ReadConfigInt(const char* key, const std::string& path) {
  return ReadProfileInt(kConfigSection, key, ConfigReadDefault(key), path);
}

std::string ReadConfigString(const char* key, const std::string& path) {
  return ReadProfileString(kConfigSection, key, std::string(), path);
}

}  // namespace

bool SaveSettings(ISettingsWindow& window, const std::vector<ToolSection>& tools, const std::string& path,
                  std::string* reason) {
  // A field that refuses its text has said so itself; what it holds is not
  // what the members hold, so nothing is saved. Checked before anything is
  // touched, as is everything else that can be told beforehand, so that a
  // save that cannot happen leaves the file and its backup as they were.
  if (!window.TakeFields()) {
    if (reason) reason->clear();
    return false;
  }
  CProfileBatch batch(path);
  if (!batch.CanCommit(reason)) return false;
  if (!BackUpProfile(path, reason)) return false;

  const ConfigMembers& m = window.Members();
  const int values[] = {window.BrightnessPosition(), m.curFrame, m.startFrame, m.endFrame,
                        window.SpacePosition(),      m.blur,     window.JpgQualityPosition(),
                        m.saveType,                  m.fileType};
  const std::string strings[] = {m.prefix, m.srcFile, m.tgtDir};
  size_t nextString = 0;
  size_t nextValue = 0;
  for (const ConfigKey& k : ConfigKeys()) {
    if (k.isString) {
      WriteProfileString(kConfigSection, k.key, strings[nextString++], path);
    } else {
      WriteIniInt(kConfigSection, k.key, values[nextValue++], path);
    }
  }
  for (const ToolSection& tool : tools) {
    if (tool.save && !tool.save(path, reason)) return false;
  }
  return batch.Commit(reason);
}

bool LoadSettings(ISettingsWindow& window, const std::vector<ToolSection>& tools, const std::string& path,
                  std::string* reason) {
  // One reading of the file for all keys; it also keeps the values steady
  // while the source is opened in the middle of the load.
  CProfileBatch snapshot(path);
  if (!snapshot.Loaded(reason)) return false;

  window.TakeFields();
  {
    ConfigMembers& m = window.Members();
    m.prefix = ReadConfigString("Prefix", path);
    m.srcFile = ReadConfigString("SrcFile", path);
    m.tgtDir = ReadConfigString("TgtDir", path);
    m.tgtDirSet = !m.tgtDir.empty();
    m.blur = ReadConfigInt("Blur", path);
  }
  window.PutFields();

  // An empty SrcFile resets the window here, and with it the Prefix and
  // TgtDir just read; the other values below still apply.
  window.OpenSource();

  window.SetBrightnessPosition(ReadConfigInt("Lum", path));

  const int curFrame = ReadConfigInt("CurFrame", path);
  const int startFrame = ReadConfigInt("StartFrame", path);
  const int endFrame = ReadConfigInt("EndFrame", path);
  window.TakeFields();
  {
    ConfigMembers& m = window.Members();
    m.curFrame = curFrame;
    m.startFrame = startFrame;
    m.endFrame = endFrame;
    // Blur once more: read before the source was opened, it would be lost
    // to the reset of an empty SrcFile, unlike every other number here.
    m.blur = ReadConfigInt("Blur", path);
    m.saveType = ReadConfigInt("SaveType", path);
    m.fileType = ReadConfigInt("FileType", path);
  }
  window.PutFields();

  window.SetSpacePosition(ReadConfigInt("Space", path));
  window.SetJpgQualityPosition(ReadConfigInt("JpgQuality", path));

  window.SetFrameSlider(curFrame, startFrame, endFrame);
  window.RequestPreview(curFrame);

  for (const ToolSection& tool : tools) {
    if (tool.load) tool.load(path);
  }
  return true;
}

namespace {

// Asks the question; on Yes runs the command under the wait cursor and says
// how it went.
void AskThenRun(const SettingsPrompts& prompts, const char* question, const std::function<bool(std::string*)>& command,
                const char* done, const char* failed) {
  if (!Ask(prompts, question)) return;
  std::string reason;
  bool ok;
  {
    WaitScope wait(prompts);
    ok = command(&reason);
  }
  if (ok) {
    Tell(prompts, done);
  } else if (!reason.empty()) {
    Tell(prompts, failed + reason);
  }
}

}  // namespace

void OnSaveSettingsButton(ISettingsWindow& window, const std::vector<ToolSection>& tools,
                          const SettingsPrompts& prompts, const std::string& path) {
  AskThenRun(
      prompts, kAskSave, [&](std::string* reason) { return SaveSettings(window, tools, path, reason); }, kSaved,
      kSaveFailed);
}

void OnLoadSettingsButton(ISettingsWindow& window, const std::vector<ToolSection>& tools,
                          const SettingsPrompts& prompts, const std::string& path) {
  AskThenRun(
      prompts, kAskLoad, [&](std::string* reason) { return LoadSettings(window, tools, path, reason); }, kLoaded,
      kLoadFailed);
}

void OnResetSettingsButton(ISettingsWindow& window, const SettingsPrompts& prompts) {
  if (!Ask(prompts, kAskReset)) return;
  window.ResetAll();
}
