#ifndef UI_TALVORAUDIOGRAPH_H_
#define UI_TALVORAUDIOGRAPH_H_

#include <QPolygonF>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <vector>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"

// The last 70 audio levels, oldest on the left, as bars (type 0) or as a line
// (type 1). Each level v is scaled to s = v / 64, truncated toward zero;
// k = 0, 1, ... counts from the oldest. In Qt coordinates, mid = height / 2:
//   bars: x = 5k + 6, width 3, height |s| + 3, centred on mid;
//   line: through (5k + 6, mid - s), so positive levels lie above the middle
//   line and negative ones below, then 3 points past the newest point; 3 wide.
class TalvorAudioGraph : public QWidget, public TalvorThemed {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
  Q_PROPERTY(int audioWaveformType READ audioWaveformType WRITE setAudioWaveformType)
  Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor)
  Q_PROPERTY(QColor lightColor READ lightColor WRITE setLightColor)

 public:
  static constexpr size_t kLevels = 70;
  static constexpr int kTypeBars = 0;
  static constexpr int kTypeLine = 1;

  explicit TalvorAudioGraph(QWidget* parent = nullptr);

  using QWidget::update;
  // Adds the newest level, dropping the oldest, and redraws.
  void update(int32_t level);
  // Stores the type and redraws.
  void setType(int type);
  // Stores the type only.
  void setAudioWaveformType(int type) { audio_waveform_type_ = type; }
  int audioWaveformType() const { return audio_waveform_type_; }
  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;

  QColor darkColor() const { return dark_color_.color(); }
  void setDarkColor(const QColor& color);
  QColor lightColor() const { return light_color_.color(); }
  void setLightColor(const QColor& color);

  // Newest first.
  const std::deque<int32_t>& levels() const { return waveforms_; }
  // What the next drawing shows, oldest level first.
  std::vector<QRectF> barRects() const;
  QPolygonF linePoints() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool initiate();
  float Mid() const { return static_cast<float>(height()) / 2.0f; }

  std::deque<int32_t> waveforms_;
  bool dark_theme_ = false;
  int audio_waveform_type_ = kTypeBars;
  TalvorColor dark_color_;
  TalvorColor light_color_;
};

#endif  // UI_TALVORAUDIOGRAPH_H_
