// CAboutDlg: the About box. The program's icon, name and version, and two
// links: a mail address and a home page. Both come from the build (empty by
// default): without a mail address its row is not shown, and without a home
// page the link opens the help page that comes with the program.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class CAboutDlg;
}
class CLinkStatic;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  // With other targets than the build's (a test, a packager's preview).
  CAboutDlg(QWidget* parent, const QString& mail, const QString& homePage);
  ~CAboutDlg() override;

  // "Framvesta for Linux Version X.Y.Z".
  static QString VersionLine();

  CLinkStatic* MailLink() const;
  CLinkStatic* HomeLink() const;

 private:
  Ui::CAboutDlg* ui;
};
