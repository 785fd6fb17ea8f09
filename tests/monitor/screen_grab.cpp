// Saves a picture of the whole screen of the running display (DISPLAY) to
// the PNG file named by its argument, so that the monitor started as a
// process can be looked at as a user sees it. Exits 1 when there is no
// screen or the file cannot be written.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
    return 1;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  QPixmap picture = screen->grabWindow(0);
  return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
