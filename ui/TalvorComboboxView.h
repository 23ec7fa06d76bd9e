#ifndef UI_TALVORCOMBOBOXVIEW_H_
#define UI_TALVORCOMBOBOXVIEW_H_

#include <QWidget>
#include <vector>

#include "ui/TalvorColor.h"
#include "ui/TalvorThemed.h"
#include "ui/TalvorUIListener.h"

class TalvorLabel;

// The list inside a combo box's popup: one hover-highlighted row per entry,
// asked for through the listener. A click on a row reports the row's entry
// index; a click on the background reports that nothing was chosen.
//
// Rows, in Qt coordinates: entry e at (4, 4 + 30 e), width list width - 8,
// height 30; entry 0 at the top.
class TalvorComboboxView : public QWidget, public TalvorThemed, private TalvorLabelObjectDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowInset = 4;
  static constexpr int kRowHeight = 30;
  static constexpr int kRowTextSize = 14;
  static constexpr int kRowPaddingLeft = 4;

  explicit TalvorComboboxView(QWidget* parent = nullptr);
  ~TalvorComboboxView() override;

  // Not owned.
  void setListener(TalvorComboboxViewObjectListener* listener) { listener_ = listener; }
  // Rebuilds the rows from the entries the listener's delegate gives.
  void setup();
  // Clears every row's hover highlight.
  void reset();
  bool darkTheme() const override { return dark_theme_; }
  void setDarkTheme(bool dark_theme) override;
  // The rows, in the order they were built (last entry first).
  const std::vector<TalvorLabel*>& rows() const { return rows_; }

  void setDarkBackgroundColor(const QColor& c) { Store(dark_background_color_, c); }
  void setDarkBorderColor(const QColor& c) { Store(dark_border_color_, c); }
  void setDarkFontColor(const QColor& c) { Store(dark_font_color_, c); }
  void setDarkMoveBackgroundColor(const QColor& c) { Store(dark_move_background_color_, c); }
  void setLightBackgroundColor(const QColor& c) { Store(light_background_color_, c); }
  void setLightBorderColor(const QColor& c) { Store(light_border_color_, c); }
  void setLightFontColor(const QColor& c) { Store(light_font_color_, c); }
  void setLightMoveBackgroundColor(const QColor& c) { Store(light_move_background_color_, c); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool initiate();
  void destroy();
  void LayoutRows();
  void Store(TalvorColor& slot, const QColor& color);
  void selected(int64_t tag) override;

  bool dark_theme_ = false;
  TalvorComboboxViewObjectListener* listener_ = nullptr;
  TalvorLabelObjectListener* listener1_ = nullptr;
  std::vector<TalvorLabel*> rows_;
  TalvorColor dark_background_color_;
  TalvorColor dark_border_color_;
  TalvorColor dark_font_color_;
  TalvorColor dark_move_background_color_;
  TalvorColor light_background_color_;
  TalvorColor light_border_color_;
  TalvorColor light_font_color_;
  TalvorColor light_move_background_color_;
};

#endif  // UI_TALVORCOMBOBOXVIEW_H_
