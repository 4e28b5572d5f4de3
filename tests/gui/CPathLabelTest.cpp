// The path label: a path that does not fit loses its middle, other texts
// their end, and a long text never widens the window.
#include <QtTest>

#include "app/CPathLabel.h"

class CPathLabelTest : public QObject {
  Q_OBJECT

 private slots:
  void elision_data();
  void elision();
  void longTextKeepsTheLabelNarrow();
};

void CPathLabelTest::elision_data() {
  QTest::addColumn<bool>("pathMode");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("keptStart");
  QTest::addColumn<QString>("keptEnd");
  const QString path = "/home/user/视频/一个很长很长的文件夹名字/another/deeply/nested/folder/AVSEQ01.DAT";
  QTest::newRow("path loses its middle") << true << path << "/home" << "AVSEQ01.DAT";
  QTest::newRow("text loses its end") << false << path << "/home" << QString(QChar(0x2026));
  // The folders in the middle go, whole; the file name stays whole.
  QTest::newRow("folders between give way") << true << "/media/cdrom/mpegav/another/folder/AVSEQ01.DAT"
                                           << "/media/" << QString(QChar(0x2026)) + "/AVSEQ01.DAT";
}

void CPathLabelTest::elision() {
  QFETCH(bool, pathMode);
  QFETCH(QString, text);
  QFETCH(QString, keptStart);
  QFETCH(QString, keptEnd);
  CPathLabel label;
  label.setPathEllipsis(pathMode);
  label.setText(text);
  // Half of the text's own width forces a cut whatever font is in use.
  label.resize(label.fontMetrics().horizontalAdvance(text) / 2, label.sizeHint().height());
  const QString shown = label.shownText();
  QVERIFY2(shown.size() < text.size(), qPrintable(shown));
  QVERIFY2(shown.startsWith(keptStart), qPrintable(shown));
  QVERIFY2(shown.endsWith(keptEnd), qPrintable(shown));
  QVERIFY(shown.contains(QChar(0x2026)));
  // Only the drawn text is shortened: text() and the tool tip keep the whole string.
  QCOMPARE(label.text(), text);
  QCOMPARE(label.toolTip(), text);
  // A text that fits is shown whole.
  label.setText(QStringLiteral("/a.mpg"));
  // The label still has its half width here, which is ample for six characters.
  QCOMPARE(label.shownText(), QStringLiteral("/a.mpg"));
}

void CPathLabelTest::longTextKeepsTheLabelNarrow() {
  CPathLabel label;
  // The hint of the empty label is the measure; 500 letters must leave it unchanged.
  const int before = label.sizeHint().width();
  label.setText(QString(500, QLatin1Char('x')));
  QCOMPARE(label.sizeHint().width(), before);
}

QTEST_MAIN(CPathLabelTest)
#include "CPathLabelTest.moc"
