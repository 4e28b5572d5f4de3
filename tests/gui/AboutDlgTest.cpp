// The About box and its link control, offscreen: the version line, the rows
// the build's targets decide, the link's colours, its text and target rules,
// its fit to the text, and how a failed open is told.
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "app/CAboutDlg.h"
#include "app/CLinkStatic.h"
#include "platform/HelpPage.h"
#include "platform/UserPrompts.h"

namespace {

// Answers every prompt at once, so no test waits for a person: message texts are kept in order, a
// yes/no question gets no, the choosers return an empty string and OpenWithDesktop reports
// failure.
class RecordingPrompts final : public IUserPrompts {
 public:
  QStringList messages;
  void Message(QWidget*, const QString& text) override { messages << text; }
  bool AskYesNo(QWidget*, const QString&) override { return false; }
  QString ChooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenWithDesktop(const QString&) override { return false; }
};

// Whether any pixel of the rendered widget has the colour.
bool ShowsColour(QWidget* w, const QColor& colour) {
  // grab() paints the widget into a pixmap, so the check sees what paintEvent really drew and not
  // just what TextColour() reports. The match is exact: a blended edge pixel does not count, and
  // at least one pixel must carry the full colour.
  const QImage image = w->grab().toImage();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // rgb() reduces both sides to 8 bits a channel with opaque alpha; comparing the QColor
      // objects would also compare their colour spec and alpha.
      if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
    }
  }
  return false;
}

// Delivers the enter or leave event straight to the widget, without moving a real pointer.
// sendEvent is synchronous and does not take ownership, so the event can live on the stack and the
// widget has handled it on return.
void Hover(QWidget* w, bool enter) {
  if (enter) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &event);
  } else {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
  }
}

}  // namespace

class AboutDlgTest : public QObject {
  Q_OBJECT

 private:
  // One recorder serves all tests. It is installed by address, so it must stay alive until
  // cleanupTestCase takes it out again.
  RecordingPrompts prompts;

 private slots:
  void initTestCase() {
    // Registers the compiled-in resources by hand, which is needed when they sit in a static
    // library, where the linker may drop their initialiser.
    Q_INIT_RESOURCE(framvesta);
    SetUserPrompts(&prompts);
  }
  // Qt Test runs this before every test function and every data row, so a message from one test
  // cannot satisfy or spoil the next.
  void init() { prompts.messages.clear(); }
  void cleanupTestCase() { SetUserPrompts(nullptr); }

  void showsTheTitleIconAndVersionLine() {
    CAboutDlg about(nullptr, QString(), QString());
    QCOMPARE(about.windowTitle(), QStringLiteral("Framvesta版本信息"));
    auto* version = about.findChild<QLabel*>(QStringLiteral("versionLabel"));
    QVERIFY(version);
    // The label's text is split so that one whole line must equal the version text; a mere
    // substring would not do.
    QVERIFY(version->text().split(QLatin1Char('\n')).contains(QStringLiteral("Framvesta for Linux Version " FRAMVESTA_VERSION)));
    auto* icon = about.findChild<QLabel*>(QStringLiteral("iconLabel"));
    QVERIFY(icon && !icon->pixmap().isNull());
  }

  void emptyTargetsHideTheMailRowAndLinkTheHelpPage() {
    CAboutDlg about(nullptr, QString(), QString());
    // isVisible() is false for every child of a window that is not shown, so without this the two
    // hidden-row checks would prove nothing.
    about.show();
    QVERIFY(!about.MailLink()->isVisible());
    QVERIFY(!about.findChild<QLabel*>(QStringLiteral("mailCaption"))->isVisible());
    QVERIFY(about.HomeLink()->isVisible());
    // The outcome depends on the machine. With a help page present only the target is compared,
    // and the test returns before the click that would open the page.
    if (!FindHelpPage().isEmpty()) {
      QCOMPARE(about.HomeLink()->Target(), FindHelpPage());
      return;
    }
    // No help page where the program looks: the link names the first place
    // and a click says the file is missing.
    QVERIFY(about.HomeLink()->Target().endsWith(QStringLiteral("/framvesta.htm")));
    QTest::mouseClick(about.HomeLink(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found.")});
    QVERIFY(!about.HomeLink()->Visited());
  }

  void givenTargetsMakeMailAndWebLinks() {
    CAboutDlg about(nullptr, QStringLiteral("someone@example.org"), QStringLiteral("https://example.org/framvesta"));
    about.show();
    QVERIFY(about.MailLink()->isVisible());
    QCOMPARE(about.MailLink()->text(), QStringLiteral("someone@example.org"));
    // The label shows the bare address, while the target and tooltip carry the mailto: scheme.
    QCOMPARE(about.MailLink()->Target(), QStringLiteral("mailto:someone@example.org"));
    QCOMPARE(about.MailLink()->toolTip(), QStringLiteral("mailto:someone@example.org"));
    QCOMPARE(about.HomeLink()->Target(), QStringLiteral("https://example.org/framvesta"));
    QCOMPARE(about.HomeLink()->property("controlId").toInt(), 1037);
    QCOMPARE(about.MailLink()->property("controlId").toInt(), 1042);
  }

  void linkColourFollowsHoverAndASuccessfulOpen() {
    QWidget parent;
    auto* link = new CLinkStatic(&parent);
    link->setGeometry(5, 5, 300, 30);
    link->setText(QStringLiteral("https://example.org"));
    QStringList opened;
    // Replaces the real opener, so nothing is launched. It returns 33, the code a successful open
    // gives, which lets the link become visited.
    link->SetOpener([&](const QString& target) {
      opened << target;
      return 33;
    });
    // No target was set, so Attach() takes the text as the target; that is why the tooltip and the
    // opened address below equal the text.
    link->Attach();
    parent.show();
    QVERIFY(link->font().underline());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->toolTip(), QStringLiteral("https://example.org"));

    QCOMPARE(link->TextColour(), QColor(0, 0, 238));
    QVERIFY(ShowsColour(link, QColor(0, 0, 238)));
    Hover(link, true);
    QVERIFY(link->Over());
    QCOMPARE(link->TextColour(), link->palette().color(QPalette::Highlight));
    QVERIFY(ShowsColour(link, link->hoverColour));
    Hover(link, false);
    QCOMPARE(link->TextColour(), QColor(0, 0, 238));

    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(opened, QStringList{QStringLiteral("https://example.org")});
    QVERIFY(link->Visited());
    QCOMPARE(link->TextColour(), QColor(85, 26, 139));
    QVERIFY(ShowsColour(link, QColor(85, 26, 139)));
    QVERIFY(prompts.messages.isEmpty());
  }

  void failedOpenTellsWhyAndStaysUnvisited() {
    QWidget parent;
    auto* link = new CLinkStatic(&parent);
    link->setText(QStringLiteral("mailto:nobody"));
    // 26 stands for a failed open: it selects the sharing violation message, and the link keeps
    // its unvisited colour.
    link->SetOpener([](const QString&) { return 26; });
    link->Attach();
    parent.show();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(prompts.messages, QStringList{QStringLiteral("Unable to open hyperlink:\n\nA sharing violation occurred. ")});
    QVERIFY(!link->Visited());
    QCOMPARE(link->TextColour(), QColor(0, 0, 238));
  }

  void textAndTargetRulesWhenAttached_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QString>("finalTarget");
    QTest::newRow("no text") << QString() << "https://a.example" << "https://a.example" << "https://a.example";
    QTest::newRow("no target") << "/usr/share/doc" << QString() << "/usr/share/doc" << "/usr/share/doc";
    QTest::newRow("both") << "主页" << "https://b.example" << "主页" << "https://b.example";
  }
  void textAndTargetRulesWhenAttached() {
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(QString, shownText);
    QFETCH(QString, finalTarget);
    CLinkStatic link;
    link.setText(text);
    link.SetTarget(target);
    link.Attach();
    QCOMPARE(link.text(), shownText);
    QCOMPARE(link.Target(), finalTarget);
    QCOMPARE(link.toolTip(), finalTarget);
  }

  void fitsToTheTextByItsAlignment_data() {
    QTest::addColumn<int>("alignment");
    // The first letter is the horizontal edge, the second the vertical one.
    QTest::addColumn<QString>("edges");  // which edges stay: l, r, t, or c for centred
    QTest::newRow("left top") << int(Qt::AlignLeft | Qt::AlignTop) << "lt";
    QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignTop) << "rt";
    QTest::newRow("centred") << int(Qt::AlignHCenter | Qt::AlignTop) << "ct";
    QTest::newRow("centred image") << int(Qt::AlignLeft | Qt::AlignVCenter) << "lc";
  }
  void fitsToTheTextByItsAlignment() {
    QFETCH(int, alignment);
    QFETCH(QString, edges);
    QWidget parent;
    parent.resize(400, 200);
    auto* link = new CLinkStatic(&parent);
    const QRect start(20, 30, 300, 80);
    link->setGeometry(start);
    link->setAlignment(Qt::Alignment(alignment));
    link->setText(QStringLiteral("link text"));
    link->Attach();
    // Measured after Attach(), with the font the link ended up with, so that both sizes come from
    // the same font.
    const QFontMetrics fm(link->font());
    const QSize text = fm.size(Qt::TextSingleLine, QStringLiteral("link text"));
    const QRect r = link->geometry();
    QCOMPARE(r.size(), text);
    if (edges[0] == QLatin1Char('l')) QCOMPARE(r.left(), start.left());
    if (edges[0] == QLatin1Char('r')) QCOMPARE(r.right(), start.right());
    // With a text 60 wide, the left edge is 20 + (300 - 60) / 2 = 140. An odd remainder is rounded
    // down by the integer division.
    if (edges[0] == QLatin1Char('c')) QCOMPARE(r.left(), start.left() + (start.width() - text.width()) / 2);
    if (edges[1] == QLatin1Char('t')) QCOMPARE(r.top(), start.top());
    if (edges[1] == QLatin1Char('c')) QCOMPARE(r.top(), start.top() + (start.height() - text.height()) / 2);
  }

  // The fallback opener's exit codes, from a stand-in program; the desktop's
  // handler is made to fail first.
  void fallbackExitCodesMapToTheMessages_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Exit 0 becomes 33 and exit 3 becomes 31, while 2 and 4 come through unchanged. The success
    // row has no message, so its text is not compared.
    QTest::newRow("opened") << "exit 0" << 33 << QString();
    QTest::newRow("file not found") << "exit 2" << 2 << "The specified file was not found.";
    QTest::newRow("no application") << "exit 3" << 31
                                    << "There is no application associated\nwith the given filename extension.";
    QTest::newRow("action failed") << "exit 4" << 4 << "Unknown Error (4) occurred.";
  }
  void fallbackExitCodesMapToTheMessages() {
    QFETCH(QString, script);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("opener"));
    const QString seen = dir.filePath(QStringLiteral("seen"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script stores its first argument, then exits with the row's code. Both values go in
    // through one arg() call, so a percent sign in the path is not taken for a placeholder.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(seen, script).toUtf8());
    // Closing flushes the script and is needed before running it: Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The first opener always declines, which sends the target on to the program.
    LinkOpeners openers{[](const QUrl&) { return false; }, program};
    // A space, a semicolon, a command substitution and a single quote (\x27) would all be altered
    // or acted on by a shell, so an unchanged copy shows that none came between.
    const QString target = QStringLiteral("https://example.org/a b;$(touch x)\x27");
    QCOMPARE(OpenLinkTarget(target, openers), code);
    QFile got(seen);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(got.readAll()), target);  // one argument, as it stands
    if (!message.isEmpty()) QCOMPARE(OpenErrorMessage(code), QStringLiteral("Unable to open hyperlink:\n\n") + message);
  }

  void missingFallbackProgramCountsAsNoApplication() {
    // A program that cannot be started gives the same 31 as one that exits with 3.
    LinkOpeners openers{[](const QUrl&) { return false; }, QStringLiteral("/nonexistent/opener")};
    QCOMPARE(OpenLinkTarget(QStringLiteral("https://example.org"), openers), 31);
  }
};

// Supplies main() with the QApplication that widgets need, then runs the private slots in the
// order they are declared.
QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
