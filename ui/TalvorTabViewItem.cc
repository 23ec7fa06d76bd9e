/*
 * Turns a label into a list entry by replacing its mouse and hover handling; a press leaves
 * through the listener's delegate as a tag.
 */
#include "ui/TalvorTabViewItem.h"

#include <QMouseEvent>

#include "ui/TalvorUI.h"

TalvorTabViewItem::TalvorTabViewItem(QWidget* parent) : TalvorLabel(parent) {}

void TalvorTabViewItem::setBackgroundColor(const QColor& color) {
  // Qt::transparent is black with alpha 0, so storing it whole would overwrite the kept
  // components.
  if (color.alpha() == 0) {
    background_color_.alpha = 0;
    update();
    return;
  }
  TalvorLabel::setBackgroundColor(color);
}

int TalvorTabViewItem::MapAlignment(int control_alignment, int current) const {
  switch (control_alignment) {
    case 8:
      return kParagraphLeft;
    case 1:
      return kParagraphCenter;
    case 12:
      return kParagraphRight;
    default:
      return current;
  }
}

// Left empty so that the label's own hover handling does not run.
void TalvorTabViewItem::enterEvent(QEnterEvent*) {}

void TalvorTabViewItem::leaveEvent(QEvent*) {}

void TalvorTabViewItem::mousePressEvent(QMouseEvent* event) {
  event->accept();
  TalvorUI::dropFirstResponder();
  // The listener is null once the list has dropped this entry.
  if (listener_ && listener_->delegate())
    listener_->delegate()->willSelected(tag());
}

void TalvorTabViewItem::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
