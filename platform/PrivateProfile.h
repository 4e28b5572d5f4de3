// Private-profile (INI) files: sections of key=value lines, read and written
// key by key. Other sections, keys and comment lines survive a write, a new
// key goes to the end of its section, and sections and keys are matched
// without regard to case. The parsing is SimpleIni's (case-insensitive
// variant); what this layer adds is the file handling: a file that is
// missing reads as empty, and a write replaces the file as a whole through a
// temporary file and a rename, so that a failed write never leaves a
// half-written file behind.
//
// No Qt here, so that the settings logic can be tested without a window.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The largest settings file read: anything larger is no settings file of
// ours, and is refused (with the reason) instead of read.
constexpr size_t kMaxProfileBytes = size_t{1} << 20;
// The reason given for a file with a NUL byte in it, which is not text.
inline constexpr const char* kProfileHoldsNul = "holds a NUL byte and is not a text file";

// The value of key in section, whole (no length limit), trimmed of the blanks
// around it; def when the file, the section or the key is missing.
std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& path);

// The value as an integer: def when the key is missing or its value empty;
// otherwise the leading decimal integer (blanks, an optional sign, digits),
// 0 when there are no digits, limited to the range of int.
int ReadProfileInt(const std::string& section, const std::string& key, int def, const std::string& path);

// Sets key in section to value, creating the file and its folder when
// needed. False with the reason (when given) when the file cannot be read or
// replaced, is marked read-only, or the value holds a line break (which the
// format cannot carry). Inside a CProfileBatch on the same path the change is
// only kept in memory until Commit.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path, std::string* reason = nullptr);

// Writes an integer as signed decimal text.
bool WriteIniInt(const std::string& section, const std::string& key, int value, const std::string& path,
                 std::string* reason = nullptr);

// The backup copy's path: the extension replaced by ".bak".
std::string BackupPathOf(const std::string& path);

// Copies the file at path to its backup path, replacing an older backup
// (again through a temporary file). A missing file is no error and leaves the
// backup as it is.
bool BackUpProfile(const std::string& path, std::string* reason = nullptr);

// Gathers every write to one file into a single replacement of that file:
// while the batch lives, reads and writes of path work on the file's text in
// memory; Commit writes it out once. Without a Commit nothing is written.
class CProfileBatch {
 public:
  explicit CProfileBatch(const std::string& path);
  ~CProfileBatch();
  CProfileBatch(const CProfileBatch&) = delete;
  CProfileBatch& operator=(const CProfileBatch&) = delete;

  // False with the reason when the file could not be read at the start of
  // the batch, when a write was refused, or when the file cannot be replaced.
  bool Commit(std::string* reason = nullptr);

  // Whether the file was read at the start of the batch (a missing file
  // reads as empty and counts as read).
  bool Loaded(std::string* reason = nullptr) const;

  // Whether a Commit could succeed as far as can be told beforehand: the
  // file was read, no write was refused, and the file may be replaced (its
  // folder is created for that).
  bool CanCommit(std::string* reason = nullptr) const;

  struct Document;

 private:
  std::string path_;
  std::unique_ptr<Document> doc_;
};
