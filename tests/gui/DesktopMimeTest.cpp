// Whether a file manager offers the program for every kind of file it opens.
// The test builds a MIME database from the system's definitions plus ours
// (res/framvesta-mime.xml) with update-mime-database in a scratch folder,
// points XDG_DATA_DIRS at it before Qt first reads it, and asks Qt's MIME
// database what each fixture is: that type, or one it is a sub-class of,
// must be among the desktop entry's MimeType list.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kSystemTypes = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");

QString Source(const char* relative) { return QStringLiteral(FRAMVESTA_SOURCE_DIR "/") + QLatin1String(relative); }

QStringList EntryMimeTypes() {
  QFile entry(Source("res/org.framvesta.Framvesta.desktop"));
  if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  while (!entry.atEnd()) {
    const QString line = QString::fromUtf8(entry.readLine()).trimmed();
    if (line.startsWith(QLatin1String("MimeType=")))
      return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return {};
}

}  // namespace

class DesktopMimeTest : public QObject {
  Q_OBJECT

 public:
  explicit DesktopMimeTest(QString databaseError) : databaseError_(std::move(databaseError)) {}

 private:
  QString databaseError_;
  QTemporaryDir files_;

  QString Copy(const char* fixture, const QString& as) {
    const QString path = files_.filePath(as);
    QFile::remove(path);
    return QFile::copy(QStringLiteral(FRAMVESTA_TEST_DATA "/") + QLatin1String(fixture), path) ? path : QString();
  }

 private slots:
  void initTestCase() {
    if (!databaseError_.isEmpty()) QSKIP(qPrintable(databaseError_));
    QVERIFY(files_.isValid());
  }

  void entryClaimsWhatTheProgramOpens_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Video CD track as on the disc") << "vcd_track_cdxa.dat" << "AVSEQ01.DAT" << "video/x-vcd-track";
    QTest::newRow("Video CD track copied off the disc") << "vcd_track_cdxa.dat" << "film.dat"
                                                        << "video/x-vcd-track";
    QTest::newRow("system stream") << "mpeg1_system.mpg" << "clip.mpg" << "video/mpeg";
    QTest::newRow("program stream") << "mpeg2_program.mpg" << "clip.MPG" << "video/mpeg";
    QTest::newRow("MPEG-2 elementary stream") << "mpeg2_es.m2v" << "clip.m2v" << "video/mpeg";
    QTest::newRow("MPEG-1 elementary stream") << "mpeg1_es.m1v" << "clip.M1V" << "video/mpeg";
  }

  void entryClaimsWhatTheProgramOpens() {
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString path = Copy(fixture.toLatin1().constData(), name);
    QVERIFY(!path.isEmpty());
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QCOMPARE(type.name(), expected);
    const QStringList claimed = EntryMimeTypes();
    QStringList types = type.allAncestors();
    types.prepend(type.name());
    bool offered = false;
    for (const QString& t : types) offered = offered || claimed.contains(t);
    QVERIFY2(offered, qPrintable(QStringLiteral("%1 is %2, which the desktop entry does not claim")
                                     .arg(name, types.join(QLatin1Char(',')))));
  }

  // DVD images and Video CD images with their CUE sheets are opened too.
  void discImagesAreClaimed() {
    const QString iso = files_.filePath(QStringLiteral("movie.iso"));
    QFile image(iso);
    QVERIFY(image.open(QIODevice::WriteOnly));
    // An ISO 9660 primary volume descriptor where it lives, sector 16.
    image.write(QByteArray(16 * 2048, '\0') + QByteArray("\x01" "CD001\x01", 7) + QByteArray(2041, '\0'));
    image.close();
    const QString cue = files_.filePath(QStringLiteral("disc.cue"));
    QFile sheet(cue);
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    sheet.close();
    const QStringList claimed = EntryMimeTypes();
    for (const auto& [path, expected] : {std::pair{iso, QStringLiteral("application/x-cd-image")},
                                         std::pair{cue, QStringLiteral("application/x-cue")}}) {
      const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
      QCOMPARE(type.name(), expected);
      QVERIFY2(claimed.contains(expected), qPrintable(expected));
    }
  }

  // Only CDXA files are taken for Video CD tracks, not every RIFF file.
  void otherRiffFilesAreNotVideoCdTracks() {
    const QString path = files_.filePath(QStringLiteral("sound.dat"));
    QFile wave(path);
    QVERIFY(wave.open(QIODevice::WriteOnly));
    wave.write(QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(32, '\0'));
    wave.close();
    QVERIFY(QMimeDatabase().mimeTypeForFile(path).name() != QLatin1String("video/x-vcd-track"));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The database is made and chosen before Qt reads any MIME data.
  QTemporaryDir data;
  QString error;
  if (!QFile::exists(kSystemTypes)) {
    error = QStringLiteral("no system MIME definitions");
  } else if (!QDir(data.path()).mkpath(QStringLiteral("mime/packages")) ||
             !QFile::copy(kSystemTypes, data.filePath(QStringLiteral("mime/packages/freedesktop.org.xml"))) ||
             !QFile::copy(Source("res/framvesta-mime.xml"), data.filePath(QStringLiteral("mime/packages/framvesta.xml")))) {
    error = QStringLiteral("cannot set up the MIME folder");
  } else if (QProcess::execute(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("mime"))}) != 0) {
    error = QStringLiteral("update-mime-database failed or is not installed");
  }
  qputenv("XDG_DATA_DIRS", data.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("home")).toLocal8Bit());
  DesktopMimeTest test(error);
  return QTest::qExec(&test, argc, argv);
}

#include "DesktopMimeTest.moc"
