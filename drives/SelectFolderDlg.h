// CSelectFolderDialog: chooses a folder with a file dialog that can show the
// files of a filter beside the folders (which helps to recognise the right
// folder), shows the folder being viewed in a "Current Folder:" field where a
// path can also be typed, and offers to create a folder that doesn't exist.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLineEdit;

// A filter in the "Name(*.x)|*.x|All Files(*.*)|*.*||" form as the name
// filters of a QFileDialog ("Name(*.x)", "All Files(*.*)"): the pattern of
// each pair is put into its label's parentheses.
QStringList NameFiltersOf(const QString& pairedFilter);

class CSelectFolderDialog : public QFileDialog {
  Q_OBJECT

 public:
  // showFiles: list the files of the filter as well as the folders. The
  // filter is in the paired form above; empty shows every file.
  CSelectFolderDialog(bool showFiles, const QString& initialFolder, const QString& filter,
                      QWidget* parent = nullptr);

  // Runs the dialog: QDialog::Accepted or QDialog::Rejected.
  int DoModal();
  // The folder chosen, without a trailing separator (except for "/"); read
  // after Accepted. Cancel leaves it as it was.
  QString GetSelectedPath() const { return m_selectedPath; }

  QLineEdit* folderEdit() const { return m_folderEdit; }

 public slots:
  // The OK handling: checks the path of the field (or the folder shown),
  // offers to create a missing one, and closes only with a usable path.
  void accept() override;

 private:
  void OnFolderChange(const QString& folder);

  bool m_showFiles;
  QString m_selectedPath;
  QString m_currentFolder;
  QString m_acceptedPath;
  QLineEdit* m_folderEdit = nullptr;
};
