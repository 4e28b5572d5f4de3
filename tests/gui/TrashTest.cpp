// The desktop trash in a temporary XDG_DATA_HOME: a file moved there can be
// restored (its .trashinfo names where it came from), and a file that
// cannot be trashed says why.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Trash.h"

class TrashTest : public QObject {
  Q_OBJECT

 private slots:
  void movesTheFileIntoTheTrashOfTheDataHome() {
    QTemporaryDir root;
    const QString dataHome = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(dataHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString source = root.filePath(QStringLiteral("frame 000001.jpg"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture");
    file.close();

    QString why;
    QVERIFY2(Trash().MoveToTrash(source, &why), qPrintable(why));
    QVERIFY(!QFile::exists(source));
    const QString trashed = dataHome + QStringLiteral("/Trash/files/frame 000001.jpg");
    QVERIFY(QFile::exists(trashed));
    QFile info(dataHome + QStringLiteral("/Trash/info/frame 000001.jpg.trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(info.readAll()).contains(QStringLiteral("Path=")));
  }

  void aMissingFileStaysAFailure() {
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    QString why;
    QVERIFY(!Trash().MoveToTrash(root.filePath(QStringLiteral("gone.jpg")), &why));
    QVERIFY(!why.isEmpty());
  }
};

QTEST_MAIN(TrashTest)
#include "TrashTest.moc"
