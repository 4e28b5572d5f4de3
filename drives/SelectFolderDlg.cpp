// The folder picker. Qt's own (non-native) file dialog in folder mode lists
// files too unless told to show folders only; its file-name row is replaced
// by the "Current Folder:" field, and the OK handling is ours.
#include "drives/SelectFolderDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "platform/UserPrompts.h"

QStringList NameFiltersOf(const QString& pairedFilter) {
  QStringList filters;
  const QStringList parts = pairedFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i];
    const int open = label.indexOf(QLatin1Char('('));
    if (open >= 0) label.truncate(open);
    // Qt reads the patterns from the parentheses; ';' separates them in the
    // paired form and a blank in Qt's.
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << label + QLatin1Char('(') + patterns + QLatin1Char(')');
  }
  return filters;
}

CSelectFolderDialog::CSelectFolderDialog(bool showFiles, const QString& initialFolder, const QString& filter,
                                         QWidget* parent)
    : QFileDialog(parent), m_showFiles(showFiles) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::Directory);
  setOption(QFileDialog::ShowDirsOnly, !showFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
  setWindowTitle(tr("Select folder"));
  if (showFiles && !filter.isEmpty()) setNameFilters(NameFiltersOf(filter));
  if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir()) setDirectory(initialFolder);

  // The file-name row gives way to the folder field.
  auto* grid = qobject_cast<QGridLayout*>(layout());
  auto* nameLabel = findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  m_folderEdit = new QLineEdit(this);
  m_folderEdit->setObjectName(QStringLiteral("folderEdit"));
  m_folderEdit->setProperty("controlId", 102);
  auto* folderLabel = new QLabel(tr("Current Folder:"), this);
  folderLabel->setObjectName(QStringLiteral("folderLabel"));
  folderLabel->setBuddy(m_folderEdit);
  if (grid && nameLabel && nameEdit) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(nameEdit), &row, &column, &rowSpan, &columnSpan);
    grid->addWidget(m_folderEdit, row, column, rowSpan, columnSpan);
    grid->getItemPosition(grid->indexOf(nameLabel), &row, &column, &rowSpan, &columnSpan);
    grid->addWidget(folderLabel, row, column, rowSpan, columnSpan);
    nameLabel->hide();
    nameEdit->hide();
  } else if (grid) {
    grid->addWidget(folderLabel, grid->rowCount(), 0);
    grid->addWidget(m_folderEdit, grid->rowCount() - 1, 1);
  }
  if (!showFiles || filter.isEmpty()) {
    if (auto* typeLabel = findChild<QLabel*>(QStringLiteral("fileTypeLabel"))) typeLabel->hide();
    if (auto* typeCombo = findChild<QWidget*>(QStringLiteral("fileTypeCombo"))) typeCombo->hide();
  }
  m_currentFolder = directory().absolutePath();
  m_folderEdit->setText(initialFolder.isEmpty() ? QString() : QDir::toNativeSeparators(initialFolder));
  m_folderEdit->setFocus();
  connect(this, &QFileDialog::directoryEntered, this, &CSelectFolderDialog::OnFolderChange);
}

void CSelectFolderDialog::OnFolderChange(const QString& folder) {
  m_currentFolder = folder;
  m_folderEdit->setText(QDir::toNativeSeparators(folder));
}

int CSelectFolderDialog::DoModal() {
  m_acceptedPath.clear();
  const int result = exec();
  // A typed folder that differs from the one shown is what the user asked
  // for, so that is what the caller receives.
  if (result == QDialog::Accepted) m_selectedPath = m_acceptedPath;
  m_currentFolder.clear();
  return result;
}

void CSelectFolderDialog::accept() {
  QString path = m_folderEdit->text();
  if (path.isEmpty()) path = m_currentFolder;
  if (path.isEmpty() || path.contains(QStringLiteral("//"))) {
    UserPrompts().Message(this, tr("Invalid Folder"));
    return;
  }
  if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  // A relative path is taken from the folder being viewed.
  if (QDir::isRelativePath(path)) path = QDir(m_currentFolder).absoluteFilePath(path);
  const QFileInfo info(path);
  if (info.exists() && !info.isDir()) {
    UserPrompts().Message(this, tr("Invalid Folder"));
    return;
  }
  if (!info.exists()) {
    if (UserPrompts().AskYesNo(this, path + QStringLiteral("\n\nThis path does not exist. Do you want to create it?"))) {
      QDir().mkpath(path);
      if (!QFileInfo(path).isDir()) {
        UserPrompts().Message(this, tr("Could not create folder:\n") + path);
        return;
      }
    }
  }
  m_acceptedPath = path;
  QDialog::accept();
}
