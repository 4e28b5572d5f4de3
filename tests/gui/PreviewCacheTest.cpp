// The preview's held pictures: what is kept under a budget (the frames
// nearest the last one put), and a new key dropping everything.
#include <QtTest>

#include "app/PreviewCache.h"

namespace {
// A picture of 100 x 100 in 32 bits: 40000 bytes.
QImage Picture(int shade) {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(QColor(shade, shade, shade));
  return image;
}
constexpr size_t kPicture = 40000;
}  // namespace

class PreviewCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void keepsTheFramesNearestTheLastOne();
  void newKeyDropsEverything();
};

void PreviewCacheTest::keepsTheFramesNearestTheLastOne() {
  CPreviewCache cache(4 * kPicture);
  cache.SetKey(QStringLiteral("a"));
  for (int i = 10; i <= 14; ++i) cache.Put(i, Picture(i), 1.0);
  // Five did not fit: the farthest from 14 went.
  QCOMPARE(cache.Count(), size_t{4});
  QCOMPARE(cache.Bytes(), 4 * kPicture);
  QVERIFY(cache.Find(10) == nullptr);
  QVERIFY(cache.Find(11) != nullptr);
  // Stepping back: 9 is put, and the far end (14) goes, not the near one.
  cache.Put(9, Picture(9), 1.5);
  QVERIFY(cache.Find(14) == nullptr);
  QVERIFY(cache.Find(11) != nullptr);
  QCOMPARE(cache.Find(9)->sampleAspect, 1.5);
  QCOMPARE(cache.Find(9)->picture.pixelColor(0, 0), QColor(9, 9, 9));
  // A frame put again replaces its picture and counts once.
  cache.Put(11, Picture(50), 1.0);
  QCOMPARE(cache.Bytes(), 4 * kPicture);
  QCOMPARE(cache.Find(11)->picture.pixelColor(0, 0), QColor(50, 50, 50));
  // A picture larger than the budget is still held alone.
  CPreviewCache small(kPicture / 2);
  small.Put(3, Picture(3), 1.0);
  small.Put(4, Picture(4), 1.0);
  QCOMPARE(small.Count(), size_t{1});
  QVERIFY(small.Find(4) != nullptr);
}

void PreviewCacheTest::newKeyDropsEverything() {
  CPreviewCache cache;
  cache.SetKey(QStringLiteral("file|1"));
  cache.Put(1, Picture(1), 1.0);
  cache.SetKey(QStringLiteral("file|1"));
  QVERIFY(cache.Find(1) != nullptr);
  cache.SetKey(QStringLiteral("file|2"));
  QVERIFY(cache.Find(1) == nullptr);
  QCOMPARE(cache.Bytes(), size_t{0});
}

QTEST_MAIN(PreviewCacheTest)
#include "PreviewCacheTest.moc"
