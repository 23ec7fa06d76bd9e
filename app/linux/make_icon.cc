// Draws the application's icon (a blue play sign on a dark tile, with the
// green dot of a live stream) as PNG files of the usual sizes:
//   talvor-make-icon OUTPUT_DIR NAME SIZE...
// writes OUTPUT_DIR/SIZExSIZE/apps/NAME.png for each size.

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

namespace {

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 256-unit grid.
  painter.scale(size / 256.0, size / 256.0);

  const QRectF tile(12, 12, 232, 232);
  QLinearGradient background(tile.topLeft(), tile.bottomLeft());
  background.setColorAt(0, QColor(50, 56, 68));
  background.setColorAt(1, QColor(21, 23, 28));
  QPainterPath tile_shape;
  tile_shape.addRoundedRect(tile, 52, 52);
  painter.fillPath(tile_shape, background);
  painter.strokePath(tile_shape, QPen(QColor(255, 255, 255, 28), 3));

  // The play sign, its corners rounded by a stroke of its own colour.
  QPainterPath play;
  play.moveTo(98, 74);
  play.lineTo(98, 182);
  play.lineTo(188, 128);
  play.closeSubpath();
  QLinearGradient blue(QPointF(98, 74), QPointF(188, 182));
  blue.setColorAt(0, QColor(118, 168, 255));
  blue.setColorAt(1, QColor(60, 124, 240));
  painter.fillPath(play, blue);
  painter.setPen(QPen(QBrush(blue), 22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(play);

  // Live.
  painter.setPen(QPen(QColor(21, 23, 28), 8));
  painter.setBrush(QColor(94, 211, 156));
  painter.drawEllipse(QPointF(192, 64), 20, 20);
  painter.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: talvor-make-icon OUTPUT_DIR NAME SIZE...\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = atoi(argv[i]);
    if (size <= 0 || size > 4096) {
      fprintf(stderr, "talvor-make-icon: bad size %s\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(output).arg(size);
    if (!QDir().mkpath(dir) || !DrawIcon(size).save(dir + '/' + name + ".png")) {
      fprintf(stderr, "talvor-make-icon: cannot write into %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
