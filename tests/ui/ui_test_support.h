#ifndef TESTS_UI_UI_TEST_SUPPORT_H_
#define TESTS_UI_UI_TEST_SUPPORT_H_

#include <QColor>
#include <QImage>
#include <QObject>
#include <QWidget>

namespace ui_test {

inline const QColor kDark(0x20, 0x40, 0x60);
inline const QColor kLight(0xe0, 0xd0, 0xc0);
inline const QColor kOn(0x10, 0xa0, 0x30);
inline const QColor kFontDark(0xf0, 0xf0, 0x20);
inline const QColor kFontLight(0x20, 0x20, 0xf0);
inline const QColor kDisabledDark(0x90, 0x10, 0x10);
inline const QColor kDisabledLight(0x10, 0x90, 0x90);

// Counts the actions it receives.
class ActionRecorder : public QObject {
  Q_OBJECT

 public:
  int count = 0;
  QObject* last_sender = nullptr;

 public slots:
  void hit(QObject* sender) {
    ++count;
    last_sender = sender;
  }
};

// A widget that answers the action "hit".
class RecorderWidget : public QWidget {
  Q_OBJECT

 public:
  int count = 0;

 public slots:
  void hit(QObject*) { ++count; }
};

// A shown top-level window to put controls in.
class Host : public QWidget {
 public:
  explicit Host(QSize size = QSize(480, 360));
  // Shows the window and waits until it is exposed (and, when it can be,
  // active).
  void ShowAndWait();
};

// The widget as drawn, one pixel per point.
QImage Render(QWidget* widget);
QColor Pixel(const QImage& image, int x, int y);
bool SameColor(const QColor& a, const QColor& b, int tolerance = 3);
bool ContainsColor(const QImage& image, const QColor& color, int tolerance = 3);
// The columns [first, last] holding pixels of `color`, or (-1, -1).
std::pair<int, int> InkColumns(const QImage& image, const QColor& color, int tolerance = 40);

}  // namespace ui_test

#endif  // TESTS_UI_UI_TEST_SUPPORT_H_
