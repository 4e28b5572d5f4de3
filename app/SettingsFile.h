// The settings file of the main window: where it lives, the [Config]
// section's keys with their read defaults, and the save, load and reset
// commands with their questions. The window is reached through
// ISettingsWindow and the user through SettingsPrompts, so that all of this
// runs and is tested without Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The settings path: a framvesta.ini beside the executable when one exists
// (a portable install), else $XDG_CONFIG_HOME/framvesta/framvesta.ini
// ($HOME/.config when the variable is unset or not absolute). Computed once
// at start-up; IniPath() then gives it to the window and the tools.
const std::string& MakeIniPath(const std::string& executableFolder);
const std::string& IniPath();

// The members of the window that [Config] holds besides the positions of its
// slider and up-down controls.
struct ConfigMembers {
  std::string prefix;
  std::string srcFile;
  std::string tgtDir;
  int blur = 0;
  int curFrame = 0;
  int startFrame = 0;
  int endFrame = 0;
  int saveType = 1;
  int fileType = 1;
  bool tgtDirSet = false;
};

// What loading and saving need from the main window; each call is one step
// the window already knows how to take.
class ISettingsWindow {
 public:
  virtual ~ISettingsWindow() = default;
  // The fields into the members; false when a field refused its text (and
  // told the user why).
  virtual bool TakeFields() = 0;
  virtual void PutFields() = 0;   // the members into the fields
  virtual ConfigMembers& Members() = 0;
  virtual void OpenSource() = 0;  // as after choosing m_strSrcFile
  virtual void ResetAll() = 0;
  // Positions as the controls hold them; setting one behaves as the user
  // moving the control (the brightness number field and tables follow).
  virtual int BrightnessPosition() = 0;
  virtual void SetBrightnessPosition(int position) = 0;
  virtual int SpacePosition() = 0;
  virtual void SetSpacePosition(int position) = 0;
  virtual int JpgQualityPosition() = 0;
  virtual void SetJpgQualityPosition(int position) = 0;
  // Moves the frame slider (which previews that frame) and sets its
  // selection.
  virtual void SetFrameSlider(int position, int selectionStart, int selectionEnd) = 0;
  virtual void RequestPreview(int frame) = 0;
};

// A tool's own section ([ScaleImage], [MergeImage]), written and read by the
// tool through the shared path. save reports a refused write with its reason.
struct ToolSection {
  std::function<bool(const std::string& path, std::string* reason)> save;
  std::function<void(const std::string& path)> load;
};

// The user's side: Yes/No questions, messages, and the wait cursor for the
// length of a command.
struct SettingsPrompts {
  std::function<bool(const std::string& question)> askYesNo;
  std::function<void(const std::string& message)> inform;
  std::function<void(bool on)> wait;
};

// One row of [Config]: its key, its read default, and whether it is text.
struct ConfigKey {
  const char* key;
  int readDefault;
  bool isString;
};
// The keys in the order they are written.
const std::vector<ConfigKey>& ConfigKeys();
int ConfigReadDefault(const std::string& key);

inline constexpr const char* kConfigSection = "Config";

// Writes [Config] and then each tool's section into one replacement of the
// file at path, after copying the old file to the backup. False with the
// reason when anything could not be written; the old file then stands.
// False with an empty reason when a field of the window refused its text
// (the field has told the user already).
bool SaveSettings(ISettingsWindow& window, const std::vector<ToolSection>& tools, const std::string& path,
                  std::string* reason);

// Reads [Config] into the window in the order the window's steps need, then
// each tool's section. A missing file or key gives the read defaults. False
// with the reason, and nothing changed, when the file exists but cannot be
// read.
bool LoadSettings(ISettingsWindow& window, const std::vector<ToolSection>& tools, const std::string& path,
                  std::string* reason);

// The three buttons of the settings group: each asks its question and, on
// Yes, saves, loads or resets, and says how it went.
void OnSaveSettingsButton(ISettingsWindow& window, const std::vector<ToolSection>& tools,
                          const SettingsPrompts& prompts, const std::string& path);
void OnLoadSettingsButton(ISettingsWindow& window, const std::vector<ToolSection>& tools,
                          const SettingsPrompts& prompts, const std::string& path);
void OnResetSettingsButton(ISettingsWindow& window, const SettingsPrompts& prompts);

// The texts of the commands, which the window translates (context
// "SettingsFile"); the marks let lupdate find them.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
inline constexpr const char* kAskSave = QT_TRANSLATE_NOOP("SettingsFile", "原参数文件将被覆盖，继续吗？");
inline constexpr const char* kAskLoad = QT_TRANSLATE_NOOP("SettingsFile", "当前参数将被替换，继续吗？");
inline constexpr const char* kAskReset = QT_TRANSLATE_NOOP("SettingsFile", "当前参数将被重置，继续吗？");
inline constexpr const char* kSaved = QT_TRANSLATE_NOOP("SettingsFile", "参数保存完毕。");
inline constexpr const char* kLoaded = QT_TRANSLATE_NOOP("SettingsFile", "参数调入完毕。");
inline constexpr const char* kSaveFailed = QT_TRANSLATE_NOOP("SettingsFile", "参数保存失败，原参数文件未被改动：\n");
inline constexpr const char* kLoadFailed = QT_TRANSLATE_NOOP("SettingsFile", "参数文件无法读取，当前参数未被改动：\n");
