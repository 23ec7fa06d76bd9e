#ifndef UI_TALVORIMAGEBUTTON_H_
#define UI_TALVORIMAGEBUTTON_H_

#include <QPixmap>

#include "ui/TalvorColor.h"
#include "ui/TalvorControl.h"

// A small square button showing a 24 x 24 image per theme, highlighted while
// the pointer is over it. Releasing the mouse sends the action, wherever the
// pointer is then.
class TalvorImageButton : public TalvorControl {
  Q_OBJECT
  Q_PROPERTY(QPixmap darkImage READ darkImage WRITE setDarkImage)
  Q_PROPERTY(QPixmap lightImage READ lightImage WRITE setLightImage)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)

 public:
  static constexpr int kImageSize = 24;
  static constexpr int kImageInset = 3;
  static constexpr double kCornerRadius = 4;

  explicit TalvorImageButton(QWidget* parent = nullptr);

  QPixmap darkImage() const { return dark_image_; }
  void setDarkImage(const QPixmap& image);
  QPixmap lightImage() const { return light_image_; }
  void setLightImage(const QPixmap& image);

  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& color);
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& color);

  // The hover flag.
  bool hasMove() const { return move_; }
  // Where the image is drawn: 3 points in from the left and bottom edges.
  QRect imageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetMove(bool move);

  bool move_ = false;
  QPixmap dark_image_;
  QPixmap light_image_;
  TalvorColor dark_background_color_;
  TalvorColor light_background_color_;
};

#endif  // UI_TALVORIMAGEBUTTON_H_
