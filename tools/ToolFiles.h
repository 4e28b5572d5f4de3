// File operations the picture tools share: a rename that never replaces an
// existing file, and picture files written under a temporary name and moved
// into place, so that a name holds a whole picture or none.
#pragma once

#include <cstdint>
#include <string>

#include "image/PictureFormat.h"

class CDibImage;
class IToolHost;

// Renames from to to unless to exists. 0 on success, else the errno value
// (EEXIST when to exists). renameat2(RENAME_NOREPLACE) where the file system
// has it, else a hard link and an unlink, else (file systems without hard
// links) an existence check just before the rename.
int RenameNoReplace(const std::string& from, const std::string& to);

enum class PlaceMode { Replace, NoReplace };

// Writes the 24-bit image as BMP (asBmp) or JPEG (quality 1..100) so that
// path holds either what it held or the whole new picture. With NoReplace
// the picture is written beside path and renamed onto it only where nothing
// stands yet; an existing path is left alone and the call fails with EEXIST
// in *errorCode. False with a sentence in *why on failure; nothing written
// is left behind.
bool WritePictureFile(const CDibImage& image, const std::string& path, bool asBmp, int quality,
                      PlaceMode mode, std::string* why, int* errorCode = nullptr);

// The same for any of the picture file types; PNG files are written
// losslessly (quality is for JPEG only).
using PictureType = PictureFormat;
bool WritePictureFile(const CDibImage& image, const std::string& path, PictureType type, int quality,
                      PlaceMode mode, std::string* why, int* errorCode = nullptr);

// Puts a result in the place of a source that goes to the trash: the
// picture is written whole under a hidden temporary name beside path, the
// file at path goes into the host's trash, and the picture is renamed into
// place. When the trash does not take the source, the source stays where it
// is and the picture is dropped; false with the reason in *why. Whenever
// the call returns, the name holds the old picture or the new one.
bool ReplaceThroughTrash(const CDibImage& image, const std::string& path, PictureType type, int quality,
                         IToolHost& host, std::string* why);

// The text of an errno value.
std::string ErrorText(int error);

// The size a source picture declares (type 1 BMP, 0 JPEG), read from its
// header only; false when it cannot be read.
bool ReadToolPictureSize(const std::string& path, int32_t sourceType, int32_t* width, int32_t* height);

// Reads a tool's source picture into a 24-bit image: type 1 a BMP file
// (converted to 24 bits), type 0 a JPEG file. False, and the image empty,
// for a file that can't be read or holds no pixels.
bool ReadToolPicture(const std::string& path, int32_t sourceType, CDibImage& image);
