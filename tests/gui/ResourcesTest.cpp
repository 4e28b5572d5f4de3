// The pictures compiled into the program: the preview's logo must be the
// 352 x 240 16-colour bitmap our own BMP reader turns into 24 bits, and the
// icon must load in both forms. Nothing here registers the resources: a
// program that links the window's library has them from the start.
#include "image/DibImage.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

class ResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void logoIsA4BitBitmapOurReaderConverts() {
    QFile logo(QStringLiteral(":/logo.bmp"));
    QVERIFY(logo.open(QIODevice::ReadOnly));
    const QByteArray bytes = logo.readAll();
    QVERIFY(bytes.size() > 54);
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::memcpy(&width, bytes.constData() + 18, 4);
    std::memcpy(&height, bytes.constData() + 22, 4);
    std::memcpy(&bits, bytes.constData() + 28, 2);
    QCOMPARE(width, 352);
    QCOMPARE(height, 240);
    QCOMPARE(int(bits), 4);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.bmp"));
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();
    CDibImage image;
    QVERIFY(image.LoadBmp(path.toStdString()));
    QVERIFY(image.ConvertTo24Bit());
    QCOMPARE(image.GetBitsPerPixel(), 24);

    // The same pixels as a reader nobody here wrote sees them.
    QImage reference;
    QVERIFY(reference.loadFromData(bytes, "BMP"));
    QCOMPARE(reference.size(), QSize(352, 240));
    reference = reference.convertToFormat(QImage::Format_RGB32);
    QList<QRgb> seen;
    for (int y = 0; y < 240; ++y) {
      const uint8_t* row = image.RowFromTop(y);
      for (int x = 0; x < 352; ++x) {
        const QRgb want = reference.pixel(x, y);
        const QRgb got = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        if (got != want) QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
        if (!seen.contains(got)) seen << got;
      }
    }
    // A picture, not a flat field.
    QVERIFY(seen.size() >= 8);
  }

  void iconsLoad() {
    const QImage png(QStringLiteral(":/icons/framvesta.png"));
    QCOMPARE(png.size(), QSize(256, 256));
    QVERIFY(png.hasAlphaChannel());
    QFile svg(QStringLiteral(":/icons/framvesta.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
  }
};

QTEST_MAIN(ResourcesTest)
#include "ResourcesTest.moc"
