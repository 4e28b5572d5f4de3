// What opening a source finds out about it as a DVD: read on the open's
// worker thread (a drive spinning up takes seconds), without Qt, and then
// shown by the window (CMainDlg::ApplyDvdChoice).
#pragma once

#include <string>
#include <vector>

#include "discs/DvdVideo.h"

struct DvdChoice {
  bool dvd = false;  // the source is a DVD or one of its titles
  std::string disc;
  int title = 0;  // the chosen title: the one named, else the main one
  int angle = 1;
  std::vector<DvdTitleInfo> titles;
  DvdListing listing = DvdListing::NoDvd;
  std::string error;
  bool encrypted = false;

  // What the source's stream is read from: the chosen title's name for a
  // DVD that can be read, the source itself otherwise.
  std::string Source(const std::string& source) const;
};

// Whether the source's name could be a DVD's (a folder that holds a
// VIDEO_TS folder, an image, a drive, a title's name): told without reading.
bool MayBeDvdSource(const std::string& source);

// Reads the source as a DVD: its titles and whether the chosen one is
// encrypted. Plain files are told apart by their names, without reading.
DvdChoice ReadDvdChoice(const std::string& source);
