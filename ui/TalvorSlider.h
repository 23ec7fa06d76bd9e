#ifndef UI_TALVORSLIDER_H_
#define UI_TALVORSLIDER_H_

#include <QByteArray>
#include <QPointer>
#include <QSlider>

#include "ui/TalvorSliderCell.h"
#include "ui/TalvorThemed.h"

// A flat horizontal slider drawn by its cell. Pressing or dragging moves the
// value under the pointer and sends the action for every change the user
// makes; setValue() sends nothing. setDarkTheme() only redraws: the cell keeps
// its own theme, so owners tell both (loading from a .ui file does).
//
// The bar rectangle is 4 points high across the slider; the knob travels so
// that it stays on the track: knob x = paddingX + fraction x (track - 20).
class TalvorSlider : public QSlider, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(QString action READ actionName WRITE setActionName)
  Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkThumbColor READ darkThumbColor WRITE setDarkThumbColor)
  Q_PROPERTY(QColor darkThumbBorderColor READ darkThumbBorderColor WRITE setDarkThumbBorderColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightThumbColor READ lightThumbColor WRITE setLightThumbColor)
  Q_PROPERTY(QColor lightThumbBorderColor READ lightThumbBorderColor WRITE setLightThumbBorderColor)

 public:
  static constexpr double kBarHeight = 4;

  explicit TalvorSlider(QWidget* parent = nullptr);

  TalvorSliderCell* cell() { return &cell_; }
  const TalvorSliderCell* cell() const { return &cell_; }
  bool darkTheme() const override { return cell_.darkTheme(); }
  void setDarkTheme(bool dark_theme) override;
  void awakeFromUi() override;

  QObject* target() const { return target_; }
  void setTarget(QObject* target) { target_ = target; }
  void setAction(const QByteArray& action) { action_ = action; }
  QString actionName() const { return QString::fromUtf8(action_); }
  void setActionName(const QString& action) { action_ = action.toUtf8(); }

  double fraction() const;
  QRectF barRect() const;
  QRectF knobRect() const;

  QColor foregroundColor() const { return cell_.foregroundColor(); }
  void setForegroundColor(const QColor& c);
  QColor darkBackgroundColor() const { return cell_.darkBackgroundColor(); }
  void setDarkBackgroundColor(const QColor& c);
  QColor darkThumbColor() const { return cell_.darkThumbColor(); }
  void setDarkThumbColor(const QColor& c);
  QColor darkThumbBorderColor() const { return cell_.darkThumbBorderColor(); }
  void setDarkThumbBorderColor(const QColor& c);
  QColor lightBackgroundColor() const { return cell_.lightBackgroundColor(); }
  void setLightBackgroundColor(const QColor& c);
  QColor lightThumbColor() const { return cell_.lightThumbColor(); }
  void setLightThumbColor(const QColor& c);
  QColor lightThumbBorderColor() const { return cell_.lightThumbBorderColor(); }
  void setLightThumbBorderColor(const QColor& c);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void TrackTo(double x);

  TalvorSliderCell cell_;
  QPointer<QObject> target_;
  QByteArray action_;
};

#endif  // UI_TALVORSLIDER_H_
