/*
 * Colours the kit's controls for the gallery from two fixed palettes and draws its icons. The
 * style functions do not ask which theme is active: they fill a control's dark and light slots
 * together and leave the choice to the control. Slots without a theme pair, such as the "on"
 * colours, take the dark palette's accent. The icons are painted in code in whatever colour the
 * caller passes, and the combo box style uses them for its arrows.
 */
#include "ui/gallery/gallery_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorClipView.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorScrollView.h"
#include "ui/TalvorScroller.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorView.h"
#include "ui/TalvorWindow.h"

namespace gallery {

// Built once on first use; later calls return the same object, so the reference stays valid for
// callers. Designated initialisers must follow the order in which Colors declares its members, so
// a new colour goes at the matching place in both palettes.
const Colors& Dark() {
  static const Colors colors = {
      .window = QColor(0x17, 0x19, 0x1d),
      .surface = QColor(0x21, 0x24, 0x2a),
      .control = QColor(0x2c, 0x30, 0x37),
      .control_hover = QColor(0x38, 0x3d, 0x46),
      .border = QColor(0x3b, 0x41, 0x4b),
      .text = QColor(0xe8, 0xea, 0xed),
      .secondary_text = QColor(0x9a, 0xa1, 0xac),
      .disabled_text = QColor(0x5f, 0x66, 0x70),
      .accent = QColor(0x4c, 0x8d, 0xff),
      .accent_text = QColor(0xff, 0xff, 0xff),
      .selection = QColor(0x35, 0x5f, 0xb3),
      .row_hover = QColor(0x8a, 0xb4, 0xf8),
      .tab_selected = QColor(0x2c, 0x3a, 0x55),
      .graph = QColor(0x5e, 0xd3, 0x9c),
  };
  return colors;
}

const Colors& Light() {
  static const Colors colors = {
      .window = QColor(0xf3, 0xf4, 0xf6),
      .surface = QColor(0xff, 0xff, 0xff),
      .control = QColor(0xf1, 0xf3, 0xf5),
      .control_hover = QColor(0xe4, 0xe7, 0xeb),
      .border = QColor(0xd3, 0xd7, 0xdd),
      .text = QColor(0x1f, 0x23, 0x28),
      .secondary_text = QColor(0x5f, 0x66, 0x70),
      .disabled_text = QColor(0xa8, 0xae, 0xb6),
      .accent = QColor(0x25, 0x63, 0xeb),
      .accent_text = QColor(0xff, 0xff, 0xff),
      .selection = QColor(0xbf, 0xd4, 0xff),
      .row_hover = QColor(0xdc, 0xe7, 0xff),
      .tab_selected = QColor(0xe3, 0xeb, 0xfd),
      .graph = QColor(0x12, 0x9c, 0x63),
  };
  return colors;
}

void Style(TalvorWindow* window) {
  window->setDarkBackgroundColor(Dark().window);
  window->setLightBackgroundColor(Light().window);
}

void StyleSurface(TalvorView* view) {
  view->setDarkBackgroundColor(Dark().surface);
  view->setLightBackgroundColor(Light().surface);
}

void StyleHeader(TalvorView* view) {
  view->setDarkBackgroundColor(Dark().surface);
  view->setLightBackgroundColor(Light().surface);
}

void StyleDivider(TalvorView* view) {
  // The dark divider has its own shade, between surface (0x21242a) and border (0x3b414b), so it is
  // fainter than a control's border.
  view->setDarkBackgroundColor(QColor(0x2a, 0x2e, 0x35));
  view->setLightBackgroundColor(Light().border);
}

void Style(TalvorButton* button) {
  button->setCornerRadius(6);
  button->setOnBackgroundColor(Dark().accent);
  button->setOnBorderColor(Dark().accent);
  button->setOnFontColor(Dark().accent_text);
  button->setDarkBackgroundColor(Dark().control);
  button->setDarkBorderColor(Dark().border);
  button->setDarkFontColor(Dark().text);
  // control_hover (0xe4e7eb) is used as the resting fill because control (0xf1f3f5) would hardly
  // differ from the light window (0xf3f4f6).
  button->setLightBackgroundColor(Light().control_hover);
  button->setLightBorderColor(Light().border);
  button->setLightFontColor(Light().text);
  button->setDisableDarkFontColor(Dark().disabled_text);
  button->setDisableLightFontColor(Light().disabled_text);
}

void Style(TalvorImageButton* button) {
  button->setDarkBackgroundColor(Dark().control_hover);
  button->setLightBackgroundColor(Light().control_hover);
}

void Style(TalvorSwitch* control) {
  control->setOnBackgroundColor(Dark().accent);
  control->setOnBorderColor(Dark().accent);
  control->setDarkBackgroundColor(Dark().control_hover);
  control->setDarkBorderColor(Dark().border);
  control->setDarkThumbColor(QColor(0xf5, 0xf6, 0xf7));
  control->setDarkThumbBorderColor(QColor(0x2a, 0x2e, 0x35));
  // An "off" track that stands out from the page (4.9:1).
  control->setLightBackgroundColor(QColor(0x64, 0x6b, 0x76));
  // Same grey as the track, so no separate outline shows. The 4.9:1 above is against
  // Light().window; on the white surface this grey gives about 5.4:1.
  control->setLightBorderColor(QColor(0x64, 0x6b, 0x76));
  control->setLightThumbColor(QColor(0xff, 0xff, 0xff));
  control->setLightThumbBorderColor(QColor(0xc4, 0xc9, 0xd0));
}

void StyleCaption(TalvorLabel* label) {
  label->setTextSize(12);
  label->setTextBold(true);
  label->setDarkFontColor(Dark().secondary_text);
  label->setLightFontColor(Light().secondary_text);
}

// Boldness is not set, unlike in the caption and title styles, so a label that was already bold
// stays bold.
void StyleValue(TalvorLabel* label) {
  label->setTextSize(14);
  label->setDarkFontColor(Dark().text);
  label->setLightFontColor(Light().text);
}

void StyleTitle(TalvorLabel* label) {
  label->setTextSize(18);
  label->setTextBold(true);
  label->setDarkFontColor(Dark().text);
  label->setLightFontColor(Light().text);
}

void Style(TalvorTextField* field) {
  field->setDarkBackgroundColor(Dark().control);
  field->setDarkBorderColor(Dark().border);
  field->setDarkFontColor(Dark().text);
  field->setLightBackgroundColor(Light().surface);
  field->setLightBorderColor(Light().border);
  field->setLightFontColor(Light().text);
  field->setDisableDarkFontColor(Dark().disabled_text);
  field->setDisableLightFontColor(Light().disabled_text);
  field->setCellDarkFontColor(Dark().text);
  field->setCellLightFontColor(Light().text);
  // The dark selection is a deep blue and takes white text; the light one is pale, so the normal
  // dark text stays readable on it.
  field->setDarkSelectedFontColor(Dark().accent_text);
  field->setDarkSelectedBackgroundColor(Dark().selection);
  field->setLightSelectedFontColor(Light().text);
  field->setLightSelectedBackgroundColor(Light().selection);
}

void Style(TalvorCombobox* combobox) {
  combobox->setBorderWidth(1);
  combobox->setCornerRadius(6);
  combobox->setDarkBackgroundColor(Dark().control);
  combobox->setDarkBorderColor(Dark().border);
  combobox->setDarkFontColor(Dark().text);
  combobox->setDarkMoveBackgroundColor(Dark().row_hover);
  combobox->setLightBackgroundColor(Light().surface);
  combobox->setLightBorderColor(Light().border);
  combobox->setLightFontColor(Light().text);
  combobox->setLightMoveBackgroundColor(Light().row_hover);
  // A finished pixmap does not follow the theme, so each pairing of theme and direction needs its
  // own, drawn here with the colour fixed.
  combobox->setDarkImageUp(ChevronIcon(Dark().secondary_text, true));
  combobox->setDarkImageDown(ChevronIcon(Dark().secondary_text, false));
  combobox->setLightImageUp(ChevronIcon(Light().secondary_text, true));
  combobox->setLightImageDown(ChevronIcon(Light().secondary_text, false));
}

void Style(TalvorTabView* tabs) {
  tabs->setDarkFontColor(Dark().text);
  tabs->setDarkBackgroundColor(Dark().surface);
  tabs->setDarkBorderColor(Dark().border);
  // This slot takes the tab_selected tint, whereas the combo box fills its slot of the same name
  // with row_hover.
  tabs->setDarkMoveBackgroundColor(Dark().tab_selected);
  tabs->setLightFontColor(Light().text);
  tabs->setLightBackgroundColor(Light().surface);
  tabs->setLightBorderColor(Light().border);
  tabs->setLightMoveBackgroundColor(Light().tab_selected);
}

void Style(TalvorSlider* slider) {
  // One colour serves both themes. In the light theme the filled part is therefore 0x4c8dff while
  // the thumb's border uses the light accent, 0x2563eb.
  slider->setForegroundColor(Dark().accent);
  slider->setDarkBackgroundColor(Dark().control_hover);
  slider->setDarkThumbColor(QColor(0xf5, 0xf6, 0xf7));
  slider->setDarkThumbBorderColor(Dark().accent);
  slider->setLightBackgroundColor(Light().border);
  slider->setLightThumbColor(QColor(0xff, 0xff, 0xff));
  slider->setLightThumbBorderColor(Light().accent);
}

void Style(TalvorAudioGraph* graph) {
  graph->setDarkColor(Dark().graph);
  graph->setLightColor(Light().graph);
}

void Style(TalvorScrollView* view) {
  view->setDarkBackgroundColor(Dark().surface);
  view->setLightBackgroundColor(Light().surface);
  // The clip view has colour slots of its own, so it gets the same surface colours as the scroll
  // view; otherwise the two could show different backgrounds.
  view->clipView()->setDarkBackgroundColor(Dark().surface);
  view->clipView()->setLightBackgroundColor(Light().surface);
  for (TalvorScroller* scroller : {view->verticalScroller(), view->horizontalScroller()}) {
    scroller->setDarkBackgroundColor(Dark().surface);
    scroller->setDarkThumbColor(Dark().border);
    scroller->setDarkThumbForegroundColor(Dark().secondary_text);
    scroller->setLightBackgroundColor(Light().surface);
    scroller->setLightThumbColor(Light().border);
    scroller->setLightThumbForegroundColor(Light().secondary_text);
  }
}

namespace {

// The icon coordinates below are written for a 48 pixel square with its centre at (24, 24).
// Changing this number alone would crop or offset the drawings, not scale them.
constexpr int kIconPixels = 48;

QPixmap Canvas() {
  QPixmap pixmap(kIconPixels, kIconPixels);
  // A new QPixmap has undefined contents, so it must be cleared before an icon is painted on it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPen Stroke(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

}  // namespace

QPixmap GearIcon(const QColor& color) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(24, 24);
  QPainterPath gear;
  constexpr int kTeeth = 8;
  // Sixteen steps of 22.5 degrees alternate between tooth tops (radius 17) and gaps (radius 13),
  // with two points each. Step 0 puts its points at 0.34 and 0.66 of a step, 7.65 and 14.85
  // degrees; step 1 starts at 30.15, so the line between them is the tooth's sloping side. The
  // widest radius leaves 7 pixels to the canvas edge.
  for (int i = 0; i < kTeeth * 2; ++i) {
    const double radius = i % 2 == 0 ? 17 : 13;
    for (double half : {-0.16, 0.16}) {
      const double angle = (i + 0.5 + half) * std::numbers::pi / kTeeth;
      const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
      // The first point must be a moveTo(), since a lineTo() on an empty path would start from (0,
      // 0).
      if (gear.elementCount() == 0)
        gear.moveTo(point);
      else
        gear.lineTo(point);
    }
  }
  gear.closeSubpath();
  // QPainterPath fills by the odd-even rule by default, so this circle inside the outline becomes
  // a hole 12 pixels across.
  gear.addEllipse(centre, 6, 6);
  painter.fillPath(gear, color);
  return pixmap;
}

QPixmap CloseIcon(const QColor& color) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Stroke(color, 4));
  // Two diagonals of a 20 pixel square centred on (24, 24); the round caps add 2 pixels beyond
  // each end.
  painter.drawLine(QPointF(14, 14), QPointF(34, 34));
  painter.drawLine(QPointF(34, 14), QPointF(14, 34));
  return pixmap;
}

QPixmap ChevronIcon(const QColor& color, bool up) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Stroke(color, 3.5));
  // y grows downwards, so the upward chevron has the smaller tip value: (15, 29), (24, 19), (33,
  // 29). Both directions use the same 19 to 29 band around the centre, so swapping one for the
  // other does not shift the icon.
  const double tip = up ? 19 : 29;
  const double ends = up ? 29 : 19;
  painter.drawPolyline(QPolygonF({QPointF(15, ends), QPointF(24, tip), QPointF(33, ends)}));
  return pixmap;
}

}  // namespace gallery
