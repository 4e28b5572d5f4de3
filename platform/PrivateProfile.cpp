// Private-profile files on SimpleIni: reading, key-by-key writing and the
// whole-file replacement through a temporary file (see PrivateProfile.h).
#include "platform/PrivateProfile.h"

// UTF-8 text as bytes: no wide-character build, so no conversion library;
// the template's code is compiled here, in its only user.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

struct CProfileBatch::Document {
  // UTF-8 text, one value per key, no multi-line values: the plain format.
  CSimpleIniA ini{true, false, false};  // keys and sections without regard to case
  // Comment lines after the last entry: SimpleIni keeps a comment only when
  // an entry follows it, so these are cut off before parsing and put back on
  // writing.
  std::string trailer;
  std::string error;  // why the file could not be read, or a write refused
};

using Document = CProfileBatch::Document;

namespace {

std::string SystemReason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// The whole file; a missing file is empty text. False with the reason for
// any other failure (no permission, a folder in its place, a read error).
// Only a regular file is read, and at most kMaxProfileBytes of it: a FIFO
// in its place would wait for a writer, a link to /dev/zero never end.
// O_NONBLOCK lets the open of a FIFO return at once; fstat then says what
// the file is.
bool ReadWholeFile(const std::string& path, std::string& text, std::string* reason) {
  text.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    if (reason) *reason = SystemReason(path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (reason) *reason = path + ": not a regular file";
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  char buffer[16384];
  for (;;) {
    if (text.size() > kMaxProfileBytes) {
      ::close(fd);
      text.clear();
      if (reason) *reason = path + ": too large for a settings file (over 1 MB)";
      return false;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (reason) *reason = SystemReason(path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // The parser would end the text at the byte and drop the rest: such a
  // file is not read (nor replaced) as if it were whole.
  if (text.find('\0') != std::string::npos) {
    if (reason) *reason = path + ": " + kProfileHoldsNul;
    text.clear();
    return false;
  }
  return true;
}

bool IsCommentOrBlank(const std::string& line) {
  size_t i = line.find_first_not_of(" \t\r");
  return i == std::string::npos || line[i] == ';' || line[i] == '#';
}

// Splits off the comment lines that follow the last entry of the text. A
// text without any entry is left whole (SimpleIni keeps it as the file's
// comment).
std::string SplitTrailer(std::string& text) {
  size_t end = text.size();
  size_t cut = end;
  bool sawComment = false;
  while (end > 0) {
    size_t start = text.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!IsCommentOrBlank(line)) break;
    if (line.find_first_not_of(" \t\r") != std::string::npos) sawComment = true;
    cut = start;
    if (start == 0) return {};  // nothing but comments
    end = start - 1;
  }
  if (!sawComment) return {};
  std::string trailer = text.substr(cut);
  text.erase(cut);
  return trailer;
}

void LoadDocument(const std::string& path, Document& doc) {
  std::string text;
  if (!ReadWholeFile(path, text, &doc.error)) return;
  doc.trailer = SplitTrailer(text);
  doc.ini.SetSpaces(false);  // key=value, as the format has always been written
  if (doc.ini.LoadData(text) < 0) doc.error = path + ": the file could not be parsed";
}

std::string Serialize(const Document& doc) {
  std::string out;
  doc.ini.Save(out, false);
  if (!doc.trailer.empty()) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += doc.trailer;
  }
  return out;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file at path by bytes: written to a temporary file beside it,
// flushed to the disk, then renamed over it, so that readers see either the
// old or the new file and never a part. A symbolic link is followed (the
// link stays). A file without any write permission is left alone, as the
// read-only mark of a settings file means "do not change"; rename alone would
// replace it regardless.
// Where a replacement of path would go, and whether it may: a symbolic link
// is followed (the link stays); anything but a regular file is refused; so
// is a file without any write permission, as the read-only mark of a
// settings file means "do not change" and rename alone would replace it
// regardless. The folder is created when missing.
bool PrepareReplacement(const std::string& path, fs::path& target, mode_t& mode, std::string* reason) {
  std::error_code ec;
  target = path;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) {
      if (reason) *reason = path + ": " + ec.message();
      return false;
    }
  }
  mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      if (reason) *reason = SystemReason(target.string(), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      return false;
    }
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      if (reason) *reason = SystemReason(target.string(), EACCES);
      return false;
    }
    mode = st.st_mode & 07777;
  }
  fs::path folder = target.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) {
      if (reason) *reason = folder.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Replaces the file at path by bytes: written to a temporary file beside it,
// flushed to the disk, then renamed over it, so that readers see either the
// old or the new file and never a part.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* reason) {
  fs::path target;
  mode_t mode = 0644;
  if (!PrepareReplacement(path, target, mode, reason)) return false;
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    if (reason) *reason = SystemReason(folder.string(), errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (reason) *reason = SystemReason(target.string(), err);
    return false;
  }
  return true;
}

// The batches open at present, by path. Settings are read and written on the
// window's thread; the lock only keeps a stray caller from another thread
// from corrupting the map.
std::mutex g_batchLock;
std::map<std::string, Document*> g_batches;

Document* ActiveBatch(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_batchLock);
  auto it = g_batches.find(path);
  return it == g_batches.end() ? nullptr : it->second;
}

}  // namespace

std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& path) {
  Document* doc = ActiveBatch(path);
  Document own;
  if (!doc) {
    LoadDocument(path, own);
    doc = &own;
  }
  const char* value = doc->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : def;
}

int ReadProfileInt(const std::string& section, const std::string& key, int def, const std::string& path) {
  const std::string text = ReadProfileString(section, key, std::string(), path);
  if (text.empty()) return def;
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return def;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path, std::string* reason) {
  Document* batch = ActiveBatch(path);
  // A line break would end the value early and turn the rest into keys of
  // its own: such a value cannot be stored, and is refused rather than
  // letting a file name rewrite other settings.
  if (value.find_first_of("\r\n") != std::string::npos) {
    std::string why = section + "/" + key + ": the value contains a line break";
    if (batch && batch->error.empty()) batch->error = why;
    if (reason) *reason = why;
    return false;
  }
  if (batch) {
    batch->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
    return true;
  }
  Document doc;
  LoadDocument(path, doc);
  if (!doc.error.empty()) {
    if (reason) *reason = doc.error;
    return false;
  }
  doc.ini.SetValue(section.c_str(), key.c_str(), value.c_str());
  return ReplaceFile(path, Serialize(doc), reason);
}

bool WriteIniInt(const std::string& section, const std::string& key, int value, const std::string& path,
                 std::string* reason) {
  return WriteProfileString(section, key, std::to_string(value), path, reason);
}

std::string BackupPathOf(const std::string& path) {
  fs::path p = path;
  p.replace_extension(".bak");
  return p.string();
}

bool BackUpProfile(const std::string& path, std::string* reason) {
  std::string text;
  if (!ReadWholeFile(path, text, reason)) return false;
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  return ReplaceFile(BackupPathOf(path), text, reason);
}

CProfileBatch::CProfileBatch(const std::string& path) : path_(path), doc_(std::make_unique<Document>()) {
  LoadDocument(path_, *doc_);
  std::lock_guard<std::mutex> lock(g_batchLock);
  g_batches[path_] = doc_.get();
}

CProfileBatch::~CProfileBatch() {
  std::lock_guard<std::mutex> lock(g_batchLock);
  auto it = g_batches.find(path_);
  if (it != g_batches.end() && it->second == doc_.get()) g_batches.erase(it);
}

bool CProfileBatch::Loaded(std::string* reason) const {
  if (!doc_->error.empty()) {
    if (reason) *reason = doc_->error;
    return false;
  }
  return true;
}

bool CProfileBatch::CanCommit(std::string* reason) const {
  if (!Loaded(reason)) return false;
  fs::path target;
  mode_t mode = 0644;
  return PrepareReplacement(path_, target, mode, reason);
}

bool CProfileBatch::Commit(std::string* reason) {
  if (!Loaded(reason)) return false;
  return ReplaceFile(path_, Serialize(*doc_), reason);
}
