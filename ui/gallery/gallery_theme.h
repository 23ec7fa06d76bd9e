#ifndef UI_GALLERY_GALLERY_THEME_H_
#define UI_GALLERY_GALLERY_THEME_H_

#include <QColor>
#include <QPixmap>

class TalvorAudioGraph;
class TalvorButton;
class TalvorCombobox;
class TalvorImageButton;
class TalvorLabel;
class TalvorScrollView;
class TalvorSlider;
class TalvorSwitch;
class TalvorTabView;
class TalvorTextField;
class TalvorView;
class TalvorWindow;

// The gallery's dark and light colours, set on each control's slots the way a
// screen's .ui file would.
namespace gallery {

struct Colors {
  QColor window;
  QColor surface;
  QColor control;
  QColor control_hover;
  QColor border;
  QColor text;
  QColor secondary_text;
  QColor disabled_text;
  QColor accent;
  QColor accent_text;
  QColor selection;
  QColor row_hover;
  QColor tab_selected;
  QColor graph;
};

const Colors& Dark();
const Colors& Light();

void Style(TalvorWindow* window);
void StyleSurface(TalvorView* view);
void StyleHeader(TalvorView* view);
void StyleDivider(TalvorView* view);
void Style(TalvorButton* button);
void Style(TalvorImageButton* button);
void Style(TalvorSwitch* control);
void StyleCaption(TalvorLabel* label);
void StyleValue(TalvorLabel* label);
void StyleTitle(TalvorLabel* label);
void Style(TalvorTextField* field);
void Style(TalvorCombobox* combobox);
void Style(TalvorTabView* tabs);
void Style(TalvorSlider* slider);
void Style(TalvorAudioGraph* graph);
void Style(TalvorScrollView* view);

// Glyphs drawn at twice the size they are shown, for sharp edges.
QPixmap GearIcon(const QColor& color);
QPixmap CloseIcon(const QColor& color);
QPixmap ChevronIcon(const QColor& color, bool up);

}  // namespace gallery

#endif  // UI_GALLERY_GALLERY_THEME_H_
