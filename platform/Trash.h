// The recycle bin of the desktop: the freedesktop trash, through
// QFile::moveToTrash, behind an interface so that tests record what would
// have been thrown away instead of throwing it.
#pragma once

#include <QString>

class ITrash {
 public:
  virtual ~ITrash();
  // Moves the file into the trash; false with the reason when it stays.
  virtual bool MoveToTrash(const QString& path, QString* why) = 0;
};

// The trash in use: the desktop's unless a double was installed.
ITrash& Trash();
// Installs a double (not owned); nullptr brings back the desktop's trash.
void SetTrash(ITrash* trash);
