#ifndef UI_TALVORTABVIEWITEM_H_
#define UI_TALVORTABVIEWITEM_H_

#include "ui/TalvorLabel.h"
#include "ui/TalvorUIListener.h"

// One entry of a TalvorTabView: drawn like a label, never hover-highlighted,
// and reporting a mouse down to its listener with its tag.
class TalvorTabViewItem : public TalvorLabel {
  Q_OBJECT

 public:
  explicit TalvorTabViewItem(QWidget* parent = nullptr);

  // Not owned.
  void setListener(TalvorTabViewItemObjectListener* listener) { listener_ = listener; }
  // The clear colour only zeroes the alpha and keeps the stored components;
  // any other colour is stored whole.
  void setBackgroundColor(const QColor& color) override;

 protected:
  int MapAlignment(int control_alignment, int current) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TalvorTabViewItemObjectListener* listener_ = nullptr;
};

#endif  // UI_TALVORTABVIEWITEM_H_
