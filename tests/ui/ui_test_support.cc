/*
 * Shows a window for controls that need focus, draws widgets into images and looks for colours in
 * them. A test can put controls in a Host, call ShowAndWait, then hand a control to Render and the
 * image to Pixel, ContainsColor or InkColumns. The last two rely on SameColor, which compares
 * channel by channel, alpha included.
 */
#include "ui/ui_test_support.h"

#include <QTest>
#include <cstdlib>

namespace ui_test {

Host::Host(QSize size) {
  resize(size);
  move(50, 50);
}

void Host::ShowAndWait() {
  show();
  if (!QTest::qWaitForWindowExposed(this))
    qFatal("window not exposed");
  // Activation follows exposure. Failing to become active only warns, because drawing checks do
  // not need focus.
  activateWindow();
  if (!QTest::qWaitForWindowActive(this, 5000))
    qWarning("window not active; focus-dependent checks will fail");
}

QImage Render(QWidget* widget) {
  QPixmap pixmap(widget->size());
  pixmap.setDevicePixelRatio(1);
  // A new pixmap's contents are undefined. Without DrawWindowBackground below, places the widget
  // leaves unpainted stay transparent.
  pixmap.fill(Qt::transparent);
  widget->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor Pixel(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

bool SameColor(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool ContainsColor(const QImage& image, const QColor& color, int tolerance) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (SameColor(image.pixelColor(x, y), color, tolerance))
        return true;
    }
  }
  return false;
}

std::pair<int, int> InkColumns(const QImage& image, const QColor& color, int tolerance) {
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (SameColor(image.pixelColor(x, y), color, tolerance)) {
        if (first < 0)
          first = x;
        last = x;
        // One match is enough to count the column.
        break;
      }
    }
  }
  return {first, last};
}

}  // namespace ui_test
