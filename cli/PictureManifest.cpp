// The picture manifest as JSON (nlohmann-json) or CSV (RFC 4180), written
// whole through the replacing file of the picture writers.
#include "cli/PictureManifest.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "image/ReplacingFile.h"

// Turns the picture entries of a run into one text, JSON or CSV by the ending of the target's
// name, and commits that text to disk in one go. A caller asks ManifestFormatKnown about the name
// early, fills the entries through EntryFor as far as it goes and adds the remaining facts itself,
// then hands the whole list to WriteManifest. Nothing is kept between calls, so the text depends
// only on the arguments.
const char* const kManifestHelp =
    "Manifest (--manifest FILE.json or FILE.csv), written whole at the end, also after a stop:\n"
    "  {\"manifest\": \"framvesta-pictures\", \"version\": 1,\n"
    "   \"complete\": true,            false: stopped or failed before the end\n"
    "   \"pictures\": [{\"file\": \"out/000012.jpg\", \"source\": \"clip.mpg\",\n"
    "                 \"frame\": 12,   frame index\n"
    "                 \"time\": 0.48,  display time in seconds\n"
    "                 \"timecode\": \"00:00:00:12\",  GOP time code (';' before the frames: drop frame)\n"
    "                 \"type\": \"I\",   I, P, B or D\n"
    "                 \"damaged\": false, \"damage\": null,  or why\n"
    "                 \"bytes\": 10452, \"kept\": false}]}   kept: there already (--no-clobber)\n"
    "  CSV: the header file,source,frame,time,timecode,type,damaged,damage,bytes,kept\n"
    "  and one line per picture.\n";

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 give where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The length is tested first because the subtraction would wrap for a text shorter than tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whatever does not end in .csv is written as JSON, so other endings must be turned away
// beforehand with ManifestFormatKnown.
bool IsCsv(const std::string& path) { return EndsWith(Lower(path), ".csv"); }

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
std::string CsvField(const std::string& text) {
  // For example, 'a "b",c' comes out as '"a ""b"",c"', while 'clip.mpg' is returned as it stands.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Takes no complete flag, as the columns have no place for it; only the JSON form tells a stopped
// run from a finished one.
std::string Csv(const std::vector<ManifestEntry>& entries) {
  std::string text = "file,source,frame,time,timecode,type,damaged,damage,bytes,kept\r\n";
  for (const ManifestEntry& e : entries) {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", e.time);
    text += CsvField(e.file) + "," + CsvField(e.source) + "," + std::to_string(e.frame) + "," + time + "," +
            e.timecode + "," + e.type + "," + (e.damaged ? "true" : "false") + "," + CsvField(e.damage) + "," +
            std::to_string(e.bytes) + "," + (e.kept ? "true" : "false") + "\r\n";
  }
  return text;
}

std::string Json(const std::vector<ManifestEntry>& entries, bool complete) {
  // In the order the schema gives.
  nlohmann::ordered_json j;
  j["manifest"] = "framvesta-pictures";
  j["version"] = 1;
  j["complete"] = complete;
  j["pictures"] = nlohmann::ordered_json::array();
  for (const ManifestEntry& e : entries) {
    nlohmann::ordered_json p;
    p["file"] = e.file;
    p["source"] = e.source;
    p["frame"] = e.frame;
    p["time"] = e.time;
    p["timecode"] = e.timecode;
    p["type"] = e.type;
    p["damaged"] = e.damaged;
    // The text is dropped for an entry not marked as damaged, so setting damage without damaged
    // has no effect here.
    p["damage"] = e.damaged ? nlohmann::ordered_json(e.damage) : nlohmann::ordered_json(nullptr);
    p["bytes"] = e.bytes;
    p["kept"] = e.kept;
    j["pictures"].push_back(std::move(p));
  }
  // File names may hold bytes that are not UTF-8, on which dump would throw by default; the
  // replace handler writes U+FFFD for them instead.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

ManifestEntry EntryFor(const CPictureNaming& naming, const std::string& file, int32_t frame, uint8_t pictureType) {
  ManifestEntry e;
  e.file = file;
  e.source = naming.Source().file;
  e.frame = frame;
  e.time = naming.Seconds(frame);
  e.timecode = naming.TimeCodeText(frame);
  e.type = PictureTypeLetter(pictureType);
  return e;
}

bool ManifestFormatKnown(const std::string& path) {
  const std::string lower = Lower(path);
  return EndsWith(lower, ".json") || EndsWith(lower, ".csv");
}

bool WriteManifest(const std::string& path, const std::vector<ManifestEntry>& entries, bool complete) {
  const std::string text = IsCsv(path) ? Csv(entries) : Json(entries, complete);
  CReplacingFile file;
  // The steps run in order and the first failure ends the chain. The error number is taken before
  // Discard, so the message tells of the failed step whatever Discard does.
  if (file.Open(path) && file.Write(text.data(), text.size()) && file.Commit()) return true;
  const int error = file.Error();
  file.Discard();
  std::cerr << "framvesta-cli: cannot write the manifest " << path << ": " << std::strerror(error) << "\n";
  return false;
}
