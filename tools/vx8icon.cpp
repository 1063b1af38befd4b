// vx8icon: draws the program's icon (a communicator with its antenna and
// waves) at the usual sizes into a hicolor icon tree, or into one Windows
// icon file.
//   vx8icon OUTPUT_DIR NAME
//   vx8icon --ico FILE
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  // A rounded square of deep blue, the device in white on it.
  QLinearGradient back(0, 0, 0, 64);
  back.setColorAt(0, QColor(38, 92, 160));
  back.setColorAt(1, QColor(20, 52, 102));
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  p.setBrush(QColor(245, 247, 250));
  p.drawRoundedRect(QRectF(12, 30, 32, 24), 4, 4);
  p.setPen(QPen(QColor(245, 247, 250), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(37, 30), QPointF(37, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 200, 120));
  p.drawEllipse(QPointF(19, 37), 3, 3);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(250, 200, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
  for (int r = 6; r <= 14; r += 4) p.drawArc(QRectF(37 - r, 20 - r, 2 * r, 2 * r), 16 * 5, 16 * 70);
  return image;
}

// A Windows icon file with one PNG image per size (read since Windows Vista).
bool SaveIco(const QString& fileName) {
  const int sizes[] = {16, 24, 32, 48, 64, 256};
  QByteArray header;
  QByteArray images;
  auto put16 = [&header](int v) { header.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  auto put32 = [&put16](int v) {
    put16(v & 0xFFFF);
    put16((v >> 16) & 0xFFFF);
  };
  const int count = int(sizeof(sizes) / sizeof(sizes[0]));
  put16(0);  // reserved
  put16(1);  // an icon, not a cursor
  put16(count);
  int offset = 6 + 16 * count;
  for (int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!Icon(size).save(&buffer, "PNG")) return false;
    header.append(char(size >= 256 ? 0 : size));  // 0 stands for 256
    header.append(char(size >= 256 ? 0 : size));
    header.append(char(0));  // no palette
    header.append(char(0));
    put16(1);   // planes
    put16(32);  // bits per pixel
    put32(int(png.size()));
    put32(offset);
    offset += int(png.size());
    images += png;
  }
  QFile file(fileName);
  return file.open(QIODevice::WriteOnly) &&
         file.write(header + images) == header.size() + images.size();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: vx8icon OUTPUT_DIR NAME\n       vx8icon --ico FILE\n", stderr);
    return 2;
  }
  if (QByteArray(argv[1]) == "--ico") return SaveIco(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    QDir().mkpath(dir);
    if (!Icon(size).save(dir + "/" + argv[2] + ".png")) return 1;
  }
  return 0;
}
