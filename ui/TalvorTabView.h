#ifndef UI_TALVORTABVIEW_H_
#define UI_TALVORTABVIEW_H_

#include <QStringList>
#include <vector>

#include "ui/TalvorColor.h"
#include "ui/TalvorControl.h"
#include "ui/TalvorUIListener.h"

class TalvorTabViewItem;

// A vertical list of selectable entries. The selected one is marked with the
// theme's move background colour. A mouse down on an entry selects it and
// sends the action, also when it was already selected.
//
// Entries, in Qt coordinates: entry i at (8, paddingTop + 36 i), width
// view width - 16, height 36; entry 0 at the top.
class TalvorTabView : public TalvorControl, private TalvorTabViewItemObjectDelegate {
  Q_OBJECT
  Q_PROPERTY(int paddingTop READ paddingTop WRITE setPaddingTop)
  Q_PROPERTY(QColor darkFontColor READ darkFontColor WRITE setDarkFontColor)
  Q_PROPERTY(QColor darkBackgroundColor READ darkBackgroundColor WRITE setDarkBackgroundColor)
  Q_PROPERTY(QColor darkBorderColor READ darkBorderColor WRITE setDarkBorderColor)
  Q_PROPERTY(
      QColor darkMoveBackgroundColor READ darkMoveBackgroundColor WRITE setDarkMoveBackgroundColor)
  Q_PROPERTY(QColor lightFontColor READ lightFontColor WRITE setLightFontColor)
  Q_PROPERTY(QColor lightBackgroundColor READ lightBackgroundColor WRITE setLightBackgroundColor)
  Q_PROPERTY(QColor lightBorderColor READ lightBorderColor WRITE setLightBorderColor)
  Q_PROPERTY(QColor lightMoveBackgroundColor READ lightMoveBackgroundColor WRITE
                 setLightMoveBackgroundColor)

 public:
  static constexpr int kItemX = 8;
  static constexpr int kItemHeight = 36;
  static constexpr int kItemTextSize = 14;
  static constexpr int kItemPaddingLeft = 16;

  explicit TalvorTabView(QWidget* parent = nullptr);
  ~TalvorTabView() override;

  // Copies the entries, selects the first and rebuilds the entries.
  void setData(const QStringList& data);
  // Retitles the entry at `index`; an index past the entries is ignored.
  void updateData(int64_t index, const QString& text);
  int64_t selectedIndex() const { return selected_index_; }
  void setDarkTheme(bool dark_theme) override;
  int paddingTop() const { return padding_top_; }
  void setPaddingTop(int padding);
  const QStringList& data() const { return datas_; }
  // The entry widgets, entry 0 first.
  const std::vector<TalvorTabViewItem*>& items() const { return items_; }

  QColor darkFontColor() const { return dark_font_color_.color(); }
  void setDarkFontColor(const QColor& c) { dark_font_color_.Set(c); }
  QColor darkBackgroundColor() const { return dark_background_color_.color(); }
  void setDarkBackgroundColor(const QColor& c) { Store(dark_background_color_, c); }
  QColor darkBorderColor() const { return dark_border_color_.color(); }
  void setDarkBorderColor(const QColor& c) { Store(dark_border_color_, c); }
  QColor darkMoveBackgroundColor() const { return dark_move_background_color_.color(); }
  void setDarkMoveBackgroundColor(const QColor& c) { dark_move_background_color_.Set(c); }
  QColor lightFontColor() const { return light_font_color_.color(); }
  void setLightFontColor(const QColor& c) { light_font_color_.Set(c); }
  QColor lightBackgroundColor() const { return light_background_color_.color(); }
  void setLightBackgroundColor(const QColor& c) { Store(light_background_color_, c); }
  QColor lightBorderColor() const { return light_border_color_.color(); }
  void setLightBorderColor(const QColor& c) { Store(light_border_color_, c); }
  QColor lightMoveBackgroundColor() const { return light_move_background_color_.color(); }
  void setLightMoveBackgroundColor(const QColor& c) { light_move_background_color_.Set(c); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool initiate();
  void destroy();
  void setup();
  // Recolours the entries for the selection and theme.
  void updateItems();
  void LayoutItems();
  void Store(TalvorColor& slot, const QColor& color);
  void willSelected(int64_t tag) override;

  QStringList datas_;
  int64_t selected_index_ = 0;
  TalvorTabViewItemObjectListener* listener_ = nullptr;
  int padding_top_ = 0;
  std::vector<TalvorTabViewItem*> items_;
  TalvorColor dark_font_color_;
  TalvorColor dark_background_color_;
  TalvorColor dark_border_color_;
  TalvorColor dark_move_background_color_;
  TalvorColor light_font_color_;
  TalvorColor light_background_color_;
  TalvorColor light_border_color_;
  TalvorColor light_move_background_color_;
};

#endif  // UI_TALVORTABVIEW_H_
