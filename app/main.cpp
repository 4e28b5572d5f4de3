// framvesta: the desktop program. Starts the Qt application and opens the
// main window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Framvesta");
  QLabel window("Framvesta");
  window.setWindowTitle("Framvesta");
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
