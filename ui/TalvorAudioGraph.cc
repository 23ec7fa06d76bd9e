/*
 * Keeps a fixed-length history of audio levels and paints it in the theme's colour. New levels
 * enter at the front of the deque and drawing walks it from the back, which puts the oldest on the
 * left. barRects and linePoints work out the geometry from the current height, and paintEvent
 * picks one of them by type.
 */
#include "ui/TalvorAudioGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cstdlib>

#include "ui/TalvorUI.h"

namespace {

constexpr double kStep = 5;
constexpr double kLeft = 6;
constexpr double kBarWidth = 3;
constexpr double kBarMinimum = 3;
constexpr double kLineWidth = 3;
constexpr double kLineTail = 3;

// Truncates toward zero, as integer division does; 64-bit so that the
// magnitude of the lowest level fits.
int64_t Scaled(int32_t level) {
  // -100 gives -1, not -2.
  return static_cast<int64_t>(level) / 64;
}

}  // namespace

TalvorAudioGraph::TalvorAudioGraph(QWidget* parent) : QWidget(parent) {
  initiate();
}

bool TalvorAudioGraph::initiate() {
  // Starting with zeros gives the graph its full width at once, as a row of bars 3 high.
  waveforms_.assign(kLevels, 0);
  return true;
}

void TalvorAudioGraph::update(int32_t level) {
  // Makes room first, so the count never passes kLevels.
  if (waveforms_.size() > kLevels - 1)
    waveforms_.pop_back();
  waveforms_.push_front(level);
  // The QWidget overload, visible here only through the using-declaration in the class.
  update();
}

void TalvorAudioGraph::setType(int type) {
  audio_waveform_type_ = type;
  update();
}

void TalvorAudioGraph::setDarkTheme(bool dark_theme) {
  dark_theme_ = dark_theme;
  update();
}

void TalvorAudioGraph::setDarkColor(const QColor& color) {
  dark_color_.Set(color);
  update();
}

void TalvorAudioGraph::setLightColor(const QColor& color) {
  light_color_.Set(color);
  update();
}

std::vector<QRectF> TalvorAudioGraph::barRects() const {
  std::vector<QRectF> bars;
  bars.reserve(waveforms_.size());
  const float mid = Mid();
  size_t k = 0;
  for (auto it = waveforms_.rbegin(); it != waveforms_.rend(); ++it, ++k) {
    // Level -640 scales to -10 and gives a bar 13 high, from mid - 6.5 to mid + 6.5.
    const double h = static_cast<double>(std::llabs(Scaled(*it))) + kBarMinimum;
    bars.emplace_back(kStep * static_cast<double>(k) + kLeft, mid - h / 2, kBarWidth, h);
  }
  return bars;
}

QPolygonF TalvorAudioGraph::linePoints() const {
  QPolygonF points;
  const float mid = Mid();
  size_t k = 0;
  for (auto it = waveforms_.rbegin(); it != waveforms_.rend(); ++it, ++k)
    points << QPointF(kStep * static_cast<double>(k) + kLeft,
                      mid - static_cast<double>(Scaled(*it)));
  // last() needs a point to exist. With 70 levels the newest lies at x = 351 and the tail ends at
  // 354.
  if (!points.isEmpty())
    points << QPointF(points.last().x() + kLineTail, points.last().y());
  return points;
}

void TalvorAudioGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = ThemeColor(dark_theme_, dark_color_, light_color_);
  // Any type other than these two paints nothing.
  if (audio_waveform_type_ == kTypeBars) {
    QPainterPath path;
    for (const QRectF& bar : barRects())
      path.addRect(bar);
    painter.fillPath(path, color);
  } else if (audio_waveform_type_ == kTypeLine) {
    painter.setPen(QPen(color, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPolyline(linePoints());
  }
}

void TalvorAudioGraph::mousePressEvent(QMouseEvent* event) {
  TalvorUI::dropFirstResponder();
  QWidget::mousePressEvent(event);
}
