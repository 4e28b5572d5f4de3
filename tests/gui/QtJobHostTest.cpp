// The window's job host as a job tells it its frames: the slider follows
// every frame, and the current-frame field shows each frame, a written one
// rounded down to the every-n-th count; when the host paints one frame of
// several, both show that frame only.
#include <QSlider>
#include <QtTest>


#include "app/QtJobHost.h"

class QtJobHostTest : public QObject {
  Q_OBJECT

 private slots:
  void sliderAndFieldFollowTheFrames_data();
  void sliderAndFieldFollowTheFrames();
  void aHostWithoutSliderSetsTheFieldOnly();
};

namespace {
struct Told {
  int32_t index;
  bool saved;
};
}  // namespace

void QtJobHostTest::sliderAndFieldFollowTheFrames_data() {
  QTest::addColumn<int>("everyN");
  QTest::addColumn<int>("drawOnly");
  QTest::addColumn<QList<int>>("positions");
  QTest::addColumn<QList<int>>("field");
  // Frames 5 (shown), 6 (written), 7 (shown), 9 (written).
  const QList<int> every{5, 6, 7, 9};
  QTest::newRow("preview or every frame") << 1 << -1 << every << QList<int>{5, 6, 7, 9};
  QTest::newRow("every 4th: written frames rounded down") << 4 << -1 << every << QList<int>{5, 4, 7, 8};
  QTest::newRow("every 0: written frames leave the field") << 0 << -1 << every << QList<int>{5, 7};
  QTest::newRow("one frame painted of several") << 1 << 7 << QList<int>{0, 0, 7, 7} << QList<int>{7};
}

void QtJobHostTest::sliderAndFieldFollowTheFrames() {
  QFETCH(int, everyN);
  QFETCH(int, drawOnly);
  QFETCH(QList<int>, positions);
  QFETCH(QList<int>, field);
  QSlider slider;
  slider.setRange(0, 100);
  QList<int> requests;  // a move by the user asks for a preview
  connect(&slider, &QSlider::valueChanged, this, [&](int v) { requests.append(v); });
  QList<int> values;
  CQtJobHost host(nullptr, &slider, [&](int32_t v) { values.append(v); });
  host.SetEveryN(everyN);
  if (drawOnly >= 0) host.DrawOnly(drawOnly);
  QList<int> at;
  for (const Told t : {Told{5, false}, Told{6, true}, Told{7, false}, Told{9, true}}) {
    ShownFrame frame;
    frame.index = t.index;
    frame.saved = t.saved;
    host.FrameShown(frame);
    at.append(slider.value());
  }
  QCOMPARE(at, positions);
  QVERIFY(requests.isEmpty());
  QCOMPARE(values, field);
}

void QtJobHostTest::aHostWithoutSliderSetsTheFieldOnly() {
  QList<int> values;
  CQtJobHost host(nullptr, nullptr, [&](int32_t v) { values.append(v); });
  ShownFrame frame;
  frame.index = 12;
  frame.saved = true;
  host.FrameShown(frame);
  QCOMPARE(values, QList<int>{12});
}

QTEST_MAIN(QtJobHostTest)
#include "QtJobHostTest.moc"
