#ifndef UI_TALVORCOMBOBOX_H_
#define UI_TALVORCOMBOBOX_H_

#include <QPixmap>
#include <QStringList>

#include "ui/TalvorColor.h"
#include "ui/TalvorControl.h"
#include "ui/TalvorUIListener.h"

class TalvorComboboxView;
class TalvorPopupWindow;

// A drop-down list: the closed control shows the selected entry and an arrow;
// its popup lists every entry. TalvorUI's monitors open and close the popup
// (a click on the control opens it, see TalvorUI); choosing a different entry
// sends the action, programmatic changes never do.
//
// Popup geometry, in Qt screen coordinates: height 30 n + 8; width the
// control's width, or the widest entry + 17 when that entry is not narrower
// than the control minus 16; left edge at the control's left edge; top edge
// 8 points below the control's bottom edge.
class TalvorCombobox : public TalvorControl, private TalvorComboboxViewObjectDelegate {
  Q_OBJECT
  Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(QPixmap darkImageUp READ darkImageUp WRITE setDarkImageUp)
  Q_PROPERTY(QPixmap darkImageDown READ darkImageDown WRITE setDarkImageDown)
  Q_PROPERTY(QPixmap lightImageUp READ lightImageUp WRITE setLightImageUp)
  Q_PROPERTY(QPixmap lightImageDown READ lightImageDown WRITE setLightImageDown)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkBorderColor READ darkBorderColor WRITE setDarkBorderColor)
  Q_PROPERTY(QColor darkFontColor READ darkFontColor WRITE setDarkFontColor)
  Q_PROPERTY(
      QColor darkMoveBackgroundColor READ darkMoveBackgroundColor WRITE setDarkMoveBackgroundColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightBorderColor READ lightBorderColor WRITE setLightBorderColor)
  Q_PROPERTY(QColor lightFontColor READ lightFontColor WRITE setLightFontColor)
  Q_PROPERTY(QColor lightMoveBackgroundColor READ lightMoveBackgroundColor WRITE
                 setLightMoveBackgroundColor)

 public:
  static constexpr int kFontSize = 14;
  static constexpr int kPopupRowHeight = 30;
  static constexpr int kPopupPadding = 8;
  static constexpr int kPopupGap = 8;
  // The text box leaves this much on each side; a cut text ends 19 short.
  static constexpr int kTextInset = 8;
  static constexpr double kTruncationMargin = 19;
  static constexpr int kArrowSize = 24;

  explicit TalvorCombobox(QWidget* parent = nullptr);
  ~TalvorCombobox() override;

  // Copies the entries and selects the first; sends no action.
  void setData(const QStringList& data);
  void resetData();
  // Sends no action.
  void setSelectIndex(uint64_t index);
  uint64_t selectedIndex() const { return selected_index_; }
  // Empty when there are no entries or the index is out of range.
  QString selectedString() const;
  const QStringList& data() const { return data_; }
  void setDarkTheme(bool dark_theme) override;

  // Driven by TalvorUI.
  void openPopupWindow();
  void closePopupWindow();
  // A click at `screen_point` while this popup is TalvorUI's open one.
  void testPoint(QPoint screen_point);
  // Not owned.
  void setListener(TalvorUIObjectListener* listener) { listener2_ = listener; }

  bool isOpen() const { return opend_; }
  // Null until the first opening.
  TalvorPopupWindow* popupWindow() const { return window_; }
  TalvorComboboxView* listView() const { return content_view_; }
  // Where the popup goes, in screen coordinates.
  QRect popupRect() const;
  // The closed control's text box, the text drawn in it, and the arrow.
  QRectF textBox() const;
  QString shownText() const;
  QRect arrowRect() const;

  double borderWidth() const { return border_width_; }
  void setBorderWidth(double width);
  double cornerRadius() const { return corner_radius_; }
  void setCornerRadius(double radius);
  QPixmap darkImageUp() const { return dark_image_up_; }
  void setDarkImageUp(const QPixmap& image) { Store(dark_image_up_, image); }
  QPixmap darkImageDown() const { return dark_image_down_; }
  void setDarkImageDown(const QPixmap& image) { Store(dark_image_down_, image); }
  QPixmap lightImageUp() const { return light_image_up_; }
  void setLightImageUp(const QPixmap& image) { Store(light_image_up_, image); }
  QPixmap lightImageDown() const { return light_image_down_; }
  void setLightImageDown(const QPixmap& image) { Store(light_image_down_, image); }

  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& c) { Store(dark_background_color_, c); }
  QColor darkBorderColor() const { return dark_border_color_.color(); }
  void setDarkBorderColor(const QColor& c) { Store(dark_border_color_, c); }
  QColor darkFontColor() const { return dark_font_color_.color(); }
  void setDarkFontColor(const QColor& c) { Store(dark_font_color_, c); }
  QColor darkMoveBackgroundColor() const { return dark_move_background_color_.color(); }
  void setDarkMoveBackgroundColor(const QColor& c) { Store(dark_move_background_color_, c); }
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& c) { Store(light_background_color_, c); }
  QColor lightBorderColor() const { return light_border_color_.color(); }
  void setLightBorderColor(const QColor& c) { Store(light_border_color_, c); }
  QColor lightFontColor() const { return light_font_color_.color(); }
  void setLightFontColor(const QColor& c) { Store(light_font_color_, c); }
  QColor lightMoveBackgroundColor() const { return light_move_background_color_.color(); }
  void setLightMoveBackgroundColor(const QColor& c) { Store(light_move_background_color_, c); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool initiate();
  void destroy();
  void Store(TalvorColor& slot, const QColor& color);
  void Store(QPixmap& slot, const QPixmap& image);

  // The list's delegate.
  QStringList willSelected() override { return data_; }
  void selected(int64_t index) override;
  void noSelected() override { closePopupWindow(); }

  bool opend_ = false;
  QStringList data_;
  TalvorPopupWindow* window_ = nullptr;
  TalvorComboboxView* content_view_ = nullptr;
  TalvorComboboxViewObjectListener* listener_ = nullptr;
  TalvorUIObjectListener* listener2_ = nullptr;
  uint64_t selected_index_ = 0;
  double border_width_ = 0;
  double corner_radius_ = 0;
  QPixmap dark_image_up_;
  QPixmap dark_image_down_;
  QPixmap light_image_up_;
  QPixmap light_image_down_;
  TalvorColor dark_background_color_;
  TalvorColor dark_border_color_;
  TalvorColor dark_font_color_;
  TalvorColor dark_move_background_color_;
  TalvorColor light_background_color_;
  TalvorColor light_border_color_;
  TalvorColor light_font_color_;
  TalvorColor light_move_background_color_;
};

#endif  // UI_TALVORCOMBOBOX_H_
