/*
 * Draws an on/off switch from two layers, a track and a knob, kept in unscaled coordinates and
 * fitted to the control at each painting. TargetLook() derives the track colours and thumb
 * position from state and theme, and Apply() writes them into the layers. A press flips the state
 * and blends from the present look to the target one, while setState() jumps there at once.
 * animation_from_ and animation_to_ hold the two ends and must be set before the animation starts.
 */
#include "ui/TalvorSwitch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/TalvorUI.h"

namespace {

constexpr double kTrackX = 6;
constexpr double kTrackWidth = 30;
constexpr double kLayerHeight = 20;
constexpr double kThumbInitialX = 6;
constexpr double kBottomInset = 5;
constexpr double kCornerRadius = 10;
constexpr double kBorderWidth = 1;

// Blends each channel linearly, alpha included: alpha going from 0 to 1 is 0.25 at t = 0.25.
QColor Mix(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                          static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

void DrawLayer(QPainter& painter, const TalvorSwitchLayer& layer) {
  // Borders lie inside the layer's frame.
  const double half = layer.border_width / 2;
  // A 30 x 20 frame with a border of 1 becomes 29 x 19 with radius 9.5, and the pen centred on
  // that outline reaches just to the frame.
  const QRectF inner = layer.frame.adjusted(half, half, -half, -half);
  const double radius = layer.corner_radius - half;
  QPainterPath shape;
  shape.addRoundedRect(inner, radius, radius);
  painter.fillPath(shape, layer.background);
  painter.strokePath(shape, QPen(layer.border, layer.border_width));
}

}  // namespace

TalvorSwitch::TalvorSwitch(QWidget* parent) : TalvorControl(parent) {
  if (!initiate())
    destroy();
}

TalvorSwitch::~TalvorSwitch() {
  destroy();
}

bool TalvorSwitch::initiate() {
  background_layer_ = {QRectF(kTrackX, kBottomInset, kTrackWidth, kLayerHeight), QColor(), QColor(),
                       kCornerRadius, kBorderWidth};
  knob_layer_ = {QRectF(kThumbInitialX, kBottomInset, kLayerHeight, kLayerHeight), QColor(),
                 QColor(), kCornerRadius, kBorderWidth};
  background_layer_.background = background_layer_.border = Qt::transparent;
  knob_layer_.background = knob_layer_.border = Qt::transparent;

  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kAnimationMs);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  // Each tick reads both ends afresh, which lets setDarkTheme() change the target midway.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    Apply({Mix(animation_from_.track_background, animation_to_.track_background, t),
           Mix(animation_from_.track_border, animation_to_.track_border, t),
           animation_from_.thumb_x + (animation_to_.thumb_x - animation_from_.thumb_x) * t});
  });
  return true;
}

void TalvorSwitch::destroy() {
  // The animation is a child of this object and is deleted with it, so here it is only stopped.
  if (animation_)
    animation_->stop();
}

TalvorSwitchLayer TalvorSwitch::rootLayer() const {
  return {QRectF(rect()), Qt::transparent, Qt::transparent, 0, 0};
}

// A layer from the original's coordinates into the control's: scaled to fit
// a small control, then y_qt = height - y - layer height.
TalvorSwitchLayer TalvorSwitch::Placed(const TalvorSwitchLayer& layer) const {
  // At scale 0.5 the 30 x 20 track at (6, 5) becomes 15 x 10 at x 3, its top 12.5 above the
  // control's lower edge. A control larger than the natural size keeps scale 1. The border width
  // is not scaled.
  const double scale = std::min({1.0, width() / kNaturalWidth, height() / kNaturalHeight});
  TalvorSwitchLayer placed = layer;
  placed.frame =
      QRectF(layer.frame.x() * scale, height() - (layer.frame.y() + layer.frame.height()) * scale,
             layer.frame.width() * scale, layer.frame.height() * scale);
  placed.corner_radius = layer.corner_radius * scale;
  return placed;
}

TalvorSwitchLayer TalvorSwitch::backgroundLayer() const {
  return Placed(background_layer_);
}

TalvorSwitchLayer TalvorSwitch::knobLayer() const {
  return Placed(knob_layer_);
}

bool TalvorSwitch::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

TalvorSwitch::Look TalvorSwitch::TargetLook() const {
  // The on look is the same in both themes.
  if (state_)
    return {on_background_color_.color(), on_border_color_.color(), kThumbOnX};
  return {ThemeColor(dark_theme_, dark_background_color_, light_background_color_),
          ThemeColor(dark_theme_, dark_border_color_, light_border_color_), kThumbOffX};
}

void TalvorSwitch::Apply(const Look& look) {
  background_layer_.background = look.track_background;
  background_layer_.border = look.track_border;
  knob_layer_.frame.moveLeft(look.thumb_x);
  update();
}

void TalvorSwitch::reDraw() {
  // Stopped first, or the next tick would overwrite the look applied here.
  animation_->stop();
  Apply(TargetLook());
}

void TalvorSwitch::setState(bool state) {
  state_ = state;
  reDraw();
}

void TalvorSwitch::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  // A thumb on its way keeps moving; the track heads for the new colours.
  if (isAnimating())
    animation_to_ = TargetLook();
  else
    reDraw();
  // A Look carries no knob colours and initiate() leaves them transparent, so they are set here,
  // at once even while the thumb moves.
  knob_layer_.background = ThemeColor(dark_theme_, dark_thumb_color_, light_thumb_color_);
  knob_layer_.border = ThemeColor(dark_theme_, dark_thumb_border_color_, light_thumb_border_color_);
  update();
}

void TalvorSwitch::mousePressEvent(QMouseEvent* event) {
  event->accept();
  TalvorUI::dropFirstResponder();
  state_ = !state_;
  animation_->stop();
  // Taken from the layers as they stand, so a press during the movement turns back from the point
  // reached without a jump.
  animation_from_ = {background_layer_.background, background_layer_.border,
                     knob_layer_.frame.left()};
  // TargetLook() reads state_, which must be flipped by now.
  animation_to_ = TargetLook();
  animation_->start();
  // Sent last, so a receiver that calls setState() stops the animation just started and has the
  // final say.
  if (hasAction())
    SendAction();
}

void TalvorSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawLayer(painter, backgroundLayer());
  DrawLayer(painter, knobLayer());
}
