// The About box (see CAboutDlg.h).
#include "app/CAboutDlg.h"

#include <QDir>
#include <QIcon>

#include "app/CLinkStatic.h"
#include "app/Language.h"
#include "platform/HelpPage.h"
#include "ui_CAboutDlg.h"

#ifndef FRAMVESTA_MAIL_TARGET
#define FRAMVESTA_MAIL_TARGET ""
#endif
#ifndef FRAMVESTA_HOME_PAGE
#define FRAMVESTA_HOME_PAGE ""
#endif

// Both macros must expand to plain string literals, since QStringLiteral adds its own prefix to
// them.
CAboutDlg::CAboutDlg(QWidget* parent)
    : CAboutDlg(parent, QStringLiteral(FRAMVESTA_MAIL_TARGET), QStringLiteral(FRAMVESTA_HOME_PAGE)) {}

CAboutDlg::CAboutDlg(QWidget* parent, const QString& mail, const QString& homePage)
    : QDialog(parent), ui(new Ui::CAboutDlg) {
  ui->setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ui->iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/framvesta.png")).pixmap(48, 48));
  ui->versionLabel->setText(tr("Framvesta 视频帧提取工具") + QLatin1Char('\n') + VersionLine());

  if (mail.isEmpty()) {
    ui->mailCaption->hide();
    ui->mailLink->hide();
  } else {
    // A leading "mailto:" (7 characters, in upper or lower case) is cut, so "MAILTO:x" shows "x"
    // and the target doesn't get the scheme twice.
    QString address = mail;
    if (address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) address = address.mid(7);
    ui->mailLink->setText(address);
    // Set before Attach, which would otherwise take the label's text as the target.
    ui->mailLink->SetTarget(QStringLiteral("mailto:") + address);
    ui->mailLink->Attach();
  }

  if (homePage.isEmpty()) {
    ui->homeCaption->setText(tr("本软件的使用说明请见帮助页面:"));
    ui->homeLink->setText(tr("Framvesta 帮助页面"));
    // Without a help page the link still names where it belongs, and a
    // click says that the file was not found.
    QString page = FindHelpPage(CurrentLanguage());
    // value(0) yields an empty string when there are no folders, where indexing would be out of
    // range.
    if (page.isEmpty()) page = QDir(HelpPageFolders().value(0)).filePath(QStringLiteral("framvesta.htm"));
    ui->homeLink->SetTarget(page);
    ui->homeLink->Attach();
  } else {
    ui->homeLink->setText(homePage);
    // The address needs its scheme: OpenLinkTarget treats a relative name as a local file.
    ui->homeLink->SetTarget(homePage);
    ui->homeLink->Attach();
  }
  // Attached links take Tab focus and open on Enter, so the focus starts on the button.
  ui->okButton->setFocus();
}

// Frees only the struct of pointers; the widgets are children of the dialog and go with it.
CAboutDlg::~CAboutDlg() { delete ui; }

QString CAboutDlg::VersionLine() {
  return QStringLiteral("Framvesta for Linux Version ") + QStringLiteral(FRAMVESTA_VERSION);
}

CLinkStatic* CAboutDlg::MailLink() const { return ui->mailLink; }
CLinkStatic* CAboutDlg::HomeLink() const { return ui->homeLink; }
