// The desktop's trash as the freedesktop.org Trash standard lays it
// out, for the core and the command line (the window reaches the same code
// through platform/Trash.h): a file goes to the home trash,
// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), when it lies on the
// same file system, else to the trash of its own volume ($topdir/.Trash/$uid
// where the administrator made one, else $topdir/.Trash-$uid). Each trash
// holds files/ with the files and info/ with one NAME.trashinfo per file (its
// original path and the time of deletion), so that a file manager can put it
// back.
#pragma once

#include <string>

// Moves the file (or link) at path into the trash. The trash folders are
// created, mode 0700, where missing. The info record is written first and
// the file renamed into files/ only then; true when it arrived there, with
// its new path in *trashedAs. Otherwise the file stays where it is and
// nothing is left behind in the trash: false with the reason in *why.
bool MoveToFreedesktopTrash(const std::string& path, std::string* why, std::string* trashedAs = nullptr);

// The home trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash
// when XDG_DATA_HOME is unset or not an absolute path.
std::string HomeTrashFolder();
