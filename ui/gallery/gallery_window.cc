/*
 * Builds a fixed-size demo window from hand-placed widgets and keeps them on one theme. The
 * constructor lays out the header, the sidebar and five cards, then starts a timer that feeds the
 * two audio graphs. Widgets pass through Add, which records them in themed_, and ApplyTheme walks
 * that list to switch colours. Controls report back through a target and a slot name, and the
 * slots at the end update the theme or the status and volume labels. Further methods click the
 * switch, open a popup or render the window to an image from code.
 */
#include "ui/gallery/gallery_window.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorComboboxView.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorPopupWindow.h"
#include "ui/TalvorScrollView.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorView.h"
#include "ui/gallery/gallery_theme.h"

namespace {

constexpr int kWidth = 1010;
constexpr int kHeight = 680;
constexpr int kHeaderHeight = 60;
constexpr int kSidebarWidth = 208;

// A rounded card behind a group of controls (gallery decoration only).
class Card : public QWidget, public TalvorThemed {
 public:
  explicit Card(QWidget* parent) : QWidget(parent) {}
  bool darkTheme() const override { return dark_; }
  // Stores the flag and schedules a repaint; the palette is picked in paintEvent, so no colours
  // are cached here.
  void setDarkTheme(bool dark) override {
    dark_ = dark;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const gallery::Colors& colors = dark_ ? gallery::Dark() : gallery::Light();
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel outline on pixel centres. For a 377 by 166 card the
    // path runs from 0.5 to 376.5 across, so the stroke stays inside the widget instead of being
    // clipped and blurred at its edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, colors.surface);
    // In the dark theme the border is toned down: darker(130) divides the colour's brightness by
    // 1.3.
    painter.strokePath(shape, QPen(dark_ ? colors.border.darker(130) : colors.border, 1));
  }

 private:
  // Holds false only until the window's constructor ends with ApplyTheme(true).
  bool dark_ = false;
};

// A level that looks like speech: a slow envelope over a faster tone.
int32_t SampleLevel(int i) {
  // The product of the two sines lies between -1 and 1, so the envelope stays within 0.10 to 1.0
  // and the returned level within -1500 to 1500. The result depends on i alone, so the same index
  // gives the same level on each run.
  const double envelope = 0.55 + 0.45 * std::sin(i * 0.21) * std::sin(i * 0.047 + 1.0);
  return static_cast<int32_t>(envelope * 1500 * std::sin(i * 0.9));
}

}  // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : TalvorWindow(parent) {
  setWindowTitle(QStringLiteral("Talvor UI Kit Gallery"));
  setFixedSize(kWidth, kHeight);
  // The cast names the window overload of Style explicitly, as the object here is a derived class.
  gallery::Style(static_cast<TalvorWindow*>(this));
  BuildHeader();
  BuildSidebar();
  const int left = kSidebarWidth + 16;
  // Splits what is left of the sidebar into two columns: left is 208 + 16 = 224, and the two 16s
  // are the gap between columns and the right margin, so half is (1010 - 224 - 32) / 2 = 377.
  const int half = (kWidth - left - 16 - 16) / 2;
  BuildButtons(BuildCard(this, QStringLiteral("BUTTONS AND SWITCH"),
                         QRect(left, kHeaderHeight + 16, half, 166)));
  BuildTextFields(BuildCard(this, QStringLiteral("TEXT FIELDS"),
                            QRect(left + half + 16, kHeaderHeight + 16, half, 166)));
  BuildLabels(
      BuildCard(this, QStringLiteral("LABELS"), QRect(left, kHeaderHeight + 198, half, 176)));
  BuildComboboxes(BuildCard(this, QStringLiteral("COMBO BOXES"),
                            QRect(left + half + 16, kHeaderHeight + 198, half, 176)));
  // The full-width bottom card starts at 60 + 390 = 450 and is 214 high, ending at 664, which
  // leaves the same 16-pixel margin below it in the 680-pixel window. Changing one card's height
  // means shifting the offsets of the rows beneath it.
  BuildMedia(BuildCard(this, QStringLiteral("VOLUME AND AUDIO LEVEL"),
                       QRect(left, kHeaderHeight + 390, kWidth - left - 16, 214)));
  connect(&feed_, &QTimer::timeout, this, &GalleryWindow::FeedGraphs);
  // A tick every 40 ms gives about 25 levels a second. FeedGraphs uses bars_ and line_ without a
  // null check, so BuildMedia has to run before the timer can fire.
  feed_.start(40);
  // Has to follow the Build methods: it reaches only widgets already in themed_, and it
  // dereferences volume_ and theme_switch_.
  ApplyTheme(true);
}

// T must derive from TalvorThemed for the push to compile. The list holds plain pointers and does
// not own them, so a widget added here must not be deleted while ApplyTheme can still be called.
// Returning the concrete type lets callers create, register and keep a widget in one expression.
template <typename T>
T* GalleryWindow::Add(T* widget) {
  themed_.push_back(widget);
  return widget;
}

// The geometry is applied before the card is returned because several builders read card->width()
// to size their rows. The caption fills y 10 to 32, so the builders place their content from y 40
// down.
QWidget* GalleryWindow::BuildCard(QWidget* parent, const QString& title, QRect geometry) {
  auto* card = Add(new Card(parent));
  card->setGeometry(geometry);
  auto* caption = Add(new TalvorLabel(card));
  gallery::StyleCaption(caption);
  caption->setText(title);
  caption->setGeometry(16, 10, geometry.width() - 32, 22);
  return card;
}

void GalleryWindow::BuildHeader() {
  auto* header = Add(new TalvorView(this));
  gallery::StyleHeader(header);
  header->setGeometry(0, 0, kWidth, kHeaderHeight);

  auto* title = Add(new TalvorLabel(header));
  gallery::StyleTitle(title);
  title->setText(QStringLiteral("Talvor UI Kit"));
  title->setGeometry(24, 14, 240, 32);

  auto* theme = Add(new TalvorLabel(header));
  gallery::StyleValue(theme);
  theme->setText(QStringLiteral("Dark theme"));
  theme->setAlignment(TalvorControl::kAlignmentCenter);  // drawn right-aligned
  theme->setGeometry(kWidth - 260, 15, 120, 30);

  theme_switch_ = Add(new TalvorSwitch(header));
  gallery::Style(theme_switch_);
  theme_switch_->setGeometry(kWidth - 136, 15, 44, 30);
  theme_switch_->setTarget(this);
  // The action is the slot's name as a string, which the compiler does not check against the
  // class; renaming the slot means changing this text too.
  theme_switch_->setAction("themeSwitched");

  auto* settings = Add(new TalvorImageButton(header));
  gallery::Style(settings);
  // Both variants are supplied up front, so ApplyTheme has no icons to redraw when the theme
  // changes.
  settings->setDarkImage(gallery::GearIcon(gallery::Dark().secondary_text));
  settings->setLightImage(gallery::GearIcon(gallery::Light().secondary_text));
  settings->setGeometry(kWidth - 84, 15, 30, 30);

  auto* close = Add(new TalvorImageButton(header));
  gallery::Style(close);
  close->setDarkImage(gallery::CloseIcon(gallery::Dark().secondary_text));
  close->setLightImage(gallery::CloseIcon(gallery::Light().secondary_text));
  close->setGeometry(kWidth - 46, 15, 30, 30);
  close->setTarget(this);
  // This names the close slot inherited from QWidget, so the class needs no handler of its own.
  close->setAction("close");
}

void GalleryWindow::BuildSidebar() {
  auto* sidebar = Add(new TalvorView(this));
  gallery::StyleSurface(sidebar);
  sidebar->setGeometry(0, kHeaderHeight, kSidebarWidth, kHeight - kHeaderHeight);
  // The dividers are created after the header and sidebar because later siblings stack on top in
  // Qt; built earlier, the line along the header's lower edge would be covered by the sidebar.
  for (QRect line : {QRect(0, kHeaderHeight, kWidth, 1),
                     QRect(kSidebarWidth, kHeaderHeight, 1, kHeight - kHeaderHeight)}) {
    auto* divider = Add(new TalvorView(this));
    gallery::StyleDivider(divider);
    divider->setGeometry(line);
  }

  auto* tabs = Add(new TalvorTabView(this));
  gallery::Style(tabs);
  // Starts one pixel below the header so the horizontal divider stays visible.
  tabs->setGeometry(0, kHeaderHeight + 1, kSidebarWidth, 190);
  tabs->setPaddingTop(12);
  tabs->setData({QStringLiteral("General"), QStringLiteral("Output"), QStringLiteral("About"),
                 QStringLiteral("语言 / 言語 / 언어")});
  tabs->setTarget(this);
  tabs->setAction("pageSelected");

  status_ = Add(new TalvorLabel(this));
  gallery::StyleCaption(status_);
  status_->setPaddingLeft(24);
  // Written by hand to match the first tab; later texts come from pageSelected and languageChosen,
  // which share this label.
  status_->setText(QStringLiteral("Page: General"));
  status_->setGeometry(0, kHeaderHeight + 196, kSidebarWidth, 24);

  auto* stats = Add(new TalvorScrollView(this));
  gallery::Style(stats);
  stats->setGeometry(1, kHeaderHeight + 232, kSidebarWidth - 1, kHeight - kHeaderHeight - 240);
  stats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent, since it is handed to the scroll view by setWidget once its rows and
  // size are set.
  auto* list = Add(new TalvorView);
  gallery::StyleSurface(list);
  const QStringList rows = {
      QStringLiteral("State"),       QStringLiteral("Playing"),   QStringLiteral("Latency"),
      QStringLiteral("182 ms"),      QStringLiteral("Bit rate"),  QStringLiteral("2 480 kbit/s"),
      QStringLiteral("Resolution"),  QStringLiteral("1920×1080"), QStringLiteral("Frame rate"),
      QStringLiteral("30 fps"),      QStringLiteral("Dropped"),   QStringLiteral("0 frames"),
      QStringLiteral("Duration"),    QStringLiteral("00:12:48"),  QStringLiteral("Decoder"),
      QStringLiteral("FFmpeg H.264")};
  // Entries alternate between a name and its value, so the list must keep an even count. Each pair
  // takes a 48-pixel band, with the name 4 pixels down and the value 22: entry 2 lands at y 52 and
  // entry 3 at y 70.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    auto* label = Add(new TalvorLabel(list));
    if (i % 2 == 0)
      gallery::StyleCaption(label);
    else
      gallery::StyleValue(label);
    label->setPaddingLeft(24);
    label->setText(rows[i]);
    label->setGeometry(0, static_cast<int>(i / 2) * 48 + (i % 2 == 0 ? 4 : 22), kSidebarWidth - 14,
                       22);
  }
  // Sixteen entries make eight bands, so the height is 8 * 48 + 8 = 392. The scroll view is 380
  // high, so the content is slightly taller than its viewport.
  list->setFixedSize(kSidebarWidth - 14, static_cast<int>(rows.size() / 2) * 48 + 8);
  stats->setWidget(list);
}

void GalleryWindow::BuildButtons(QWidget* card) {
  const QStringList names = {QStringLiteral("Play"), QStringLiteral("Pause"),
                             QStringLiteral("Mute"), QStringLiteral("Unmute")};
  // Places the buttons in a two-column grid: index 3 goes to x 16 + 168 = 184 and y 44 + 44 = 88.
  // The first button shows the on state and the last the disabled one.
  for (qsizetype i = 0; i < names.size(); ++i) {
    auto* button = Add(new TalvorButton(card));
    gallery::Style(button);
    button->setText(names[i]);
    button->setGeometry(16 + static_cast<int>(i % 2) * 168, 44 + static_cast<int>(i / 2) * 44, 156,
                        34);
    button->setState(i == 0);
    button->setEnabled(i != 3);
  }
  auto* caption = Add(new TalvorLabel(card));
  gallery::StyleValue(caption);
  caption->setText(QStringLiteral("Auto reconnect"));
  caption->setGeometry(16, 130, 140, 30);
  auto* on = Add(new TalvorSwitch(card));
  gallery::Style(on);
  on->setGeometry(150, 130, 44, 30);
  on->setState(true);
  auto* off = Add(new TalvorSwitch(card));
  gallery::Style(off);
  off->setGeometry(200, 130, 44, 30);
}

void GalleryWindow::BuildTextFields(QWidget* card) {
  const struct {
    const char* caption;
    const char* text;
    bool enabled;
  } fields[] = {{"Stream ID", "live-7f3a9c", true},
                {"Buffer time", "1500", true},
                {"Locked", "while playing", false}};
  // Rows start at 44, 84 and 124, the last ending at 156 in a 166-pixel card; a fourth row would
  // run past the bottom edge.
  int y = 44;
  for (const auto& field : fields) {
    auto* caption = Add(new TalvorLabel(card));
    gallery::StyleValue(caption);
    caption->setText(QString::fromUtf8(field.caption));
    caption->setGeometry(16, y, 110, 32);
    auto* edit = Add(new TalvorTextField(card));
    gallery::Style(edit);
    edit->setText(QString::fromUtf8(field.text));
    edit->setEnabled(field.enabled);
    edit->setGeometry(124, y, card->width() - 140, 32);
    y += 40;
  }
}

void GalleryWindow::BuildLabels(QWidget* card) {
  const struct {
    const char* caption;
    const char* value;
  } rows[] = {{"Plain", "Playing · 182 ms"},
              {"Cut", "A long stream title that does not fit in its label"},
              {"CJK", "中文 · 日本語 · 한국어"}};
  // The three rows leave y at 138, so the filled label below them spans 142 to 174 and just fits
  // the card's 176 pixels.
  int y = 42;
  for (const auto& row : rows) {
    auto* caption = Add(new TalvorLabel(card));
    gallery::StyleCaption(caption);
    caption->setText(QString::fromUtf8(row.caption));
    caption->setGeometry(16, y, 80, 28);
    auto* value = Add(new TalvorLabel(card));
    gallery::StyleValue(value);
    // The table holds narrow strings with CJK text and middle dots, so they are decoded as UTF-8
    // explicitly.
    value->setText(QString::fromUtf8(row.value));
    value->setGeometry(96, y, card->width() - 112, 28);
    y += 32;
  }
  auto* hover = Add(new TalvorLabel(card));
  gallery::StyleValue(hover);
  hover->setStyle(TalvorLabel::kStyleFilled);
  hover->setPaddingLeft(12);
  // The last component is alpha: 0x33 is 51 of 255, so the fill is one fifth opaque and the card
  // shows through.
  hover->setBackgroundColor(QColor(0x4c, 0x8d, 0xff, 0x33));
  hover->setText(QStringLiteral("Filled label, style 2"));
  hover->setGeometry(16, y + 4, card->width() - 32, 32);
}

void GalleryWindow::BuildComboboxes(QWidget* card) {
  const struct {
    const char* caption;
    QStringList entries;
    int selected;
    bool enabled;
  } boxes[] = {
      {"Language",
       {QStringLiteral("English"), QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
        QStringLiteral("日本語"), QStringLiteral("한국어")},
       0,
       true},
      {"Decoder",
       {QStringLiteral("H.264 (FFmpeg)"), QStringLiteral("AV1 (FFmpeg)"),
        QStringLiteral("H.264 (OpenH264)")},
       0,
       true},
      {"GPU", {QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits) software renderer")}, 0, false},
  };
  int y = 44;
  for (const auto& box : boxes) {
    auto* caption = Add(new TalvorLabel(card));
    gallery::StyleValue(caption);
    caption->setText(QString::fromUtf8(box.caption));
    caption->setGeometry(16, y, 100, 30);
    auto* combobox = Add(new TalvorCombobox(card));
    gallery::Style(combobox);
    combobox->setData(box.entries);
    // The index is cast to unsigned, so selected must not be negative: -1 would turn into a huge
    // index. It refers to the entries set on the line before.
    combobox->setSelectIndex(static_cast<uint64_t>(box.selected));
    combobox->setEnabled(box.enabled);
    combobox->setGeometry(124, y, card->width() - 140, 30);
    // True only for the first box, so the table's order decides which combobox is kept in
    // languages_ and wired to languageChosen. The target is set after the initial selection, so
    // that selection does not overwrite the status text.
    if (!languages_) {
      languages_ = combobox;
      combobox->setTarget(this);
      combobox->setAction("languageChosen");
    }
    y += 40;
  }
}

void GalleryWindow::BuildMedia(QWidget* card) {
  auto* caption = Add(new TalvorLabel(card));
  gallery::StyleValue(caption);
  caption->setText(QStringLiteral("Volume"));
  caption->setGeometry(16, 40, 80, 30);
  volume_ = Add(new TalvorSlider(card));
  gallery::Style(volume_);
  volume_->setRange(0, 100);
  volume_->setValue(65);
  volume_->setGeometry(96, 40, 300, 30);
  // Wired after setValue because volumeChanged writes to volume_value_, which is still null at
  // this point.
  volume_->setTarget(this);
  volume_->setAction("volumeChanged");
  volume_value_ = Add(new TalvorLabel(card));
  gallery::StyleCaption(volume_value_);
  // Repeats the slider's starting value by hand; change both together.
  volume_value_->setText(QStringLiteral("65 %"));
  volume_value_->setGeometry(404, 40, 60, 30);

  auto* bars_caption = Add(new TalvorLabel(card));
  gallery::StyleCaption(bars_caption);
  bars_caption->setText(QStringLiteral("Bars"));
  bars_caption->setGeometry(16, 84, 60, 20);
  bars_ = Add(new TalvorAudioGraph(card));
  gallery::Style(bars_);
  bars_->setType(TalvorAudioGraph::kTypeBars);
  bars_->setGeometry(16, 106, 360, 96);

  auto* line_caption = Add(new TalvorLabel(card));
  gallery::StyleCaption(line_caption);
  line_caption->setText(QStringLiteral("Line"));
  // Right-aligns the 360-pixel graph with a 16-pixel margin: in the 770-pixel card x is 394, while
  // the bars end at 376.
  line_caption->setGeometry(card->width() - 376, 84, 60, 20);
  line_ = Add(new TalvorAudioGraph(card));
  gallery::Style(line_);
  line_->setType(TalvorAudioGraph::kTypeLine);
  line_->setGeometry(card->width() - 376, 106, 360, 96);
}

void GalleryWindow::ApplyTheme(bool dark) {
  setDarkTheme(dark);
  for (TalvorThemed* themed : themed_)
    themed->setDarkTheme(dark);
  // The slider's cell is not in themed_, so it gets the theme separately.
  volume_->cell()->setDarkTheme(dark);
  // Brings the switch into line when the theme is set from code. When the call comes from
  // themeSwitched the states already agree and nothing is set.
  if (theme_switch_->state() != dark)
    theme_switch_->setState(dark);
}

void GalleryWindow::FillGraphs() {
  // Stops the live feed for good, as nothing here restarts it; otherwise later ticks would add
  // levels after the fixed ones. The samples start at index 0 whatever phase_ has reached, so the
  // result is repeatable.
  feed_.stop();
  for (int i = 0; i < static_cast<int>(TalvorAudioGraph::kLevels); ++i) {
    bars_->update(SampleLevel(i));
    line_->update(SampleLevel(i));
  }
}

void GalleryWindow::FeedGraphs() {
  bars_->update(SampleLevel(phase_));
  line_->update(SampleLevel(phase_));
  ++phase_;
}

void GalleryWindow::ClickThemeSwitch() {
  // A point inside the 44 by 30 switch, halfway down. The events need it both in the switch's own
  // coordinates and on the screen.
  const QPointF at(20, 15);
  const QPointF global = theme_switch_->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // The release lists no held buttons, following Qt's rule that buttons() leaves out the one just
  // released.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // sendEvent delivers synchronously and does not take ownership, so events on the stack are fine
  // and the switch has handled both by the time this method returns.
  QCoreApplication::sendEvent(theme_switch_, &press);
  QCoreApplication::sendEvent(theme_switch_, &release);
}

void GalleryWindow::OpenLanguagePopup() {
  languages_->openPopupWindow();
  // Show the hover highlight on the second entry, as under the pointer.
  for (TalvorLabel* row : languages_->listView()->rows()) {
    if (row->tag() == 1) {
      QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)));
      QCoreApplication::sendEvent(row, &enter);
    }
  }
}

void GalleryWindow::ClosePopups() {
  languages_->closePopupWindow();
}

QImage GalleryWindow::Snapshot() {
  QImage image = grab().toImage();
  // The popup is a window of its own, so grab() on this one does not include it. With no popup, or
  // a hidden one, the plain grab is returned.
  TalvorPopupWindow* popup = languages_->popupWindow();
  if (popup && popup->isVisible()) {
    QPainter painter(&image);
    // Both positions are in screen coordinates, and their difference is the popup's place in the
    // image: a window at (100, 50) and a popup at (450, 400) give (350, 350). Parts of the popup
    // beyond the window's edges are cut off.
    painter.drawPixmap(popup->geometry().topLeft() - mapToGlobal(QPoint(0, 0)), popup->grab());
  }
  return image;
}

void GalleryWindow::themeSwitched(QObject*) {
  ApplyTheme(theme_switch_->state());
}

void GalleryWindow::pageSelected(QObject* sender) {
  // The cast is unchecked, so this slot may be wired only to a TalvorTabView, as BuildSidebar
  // does.
  auto* tabs = static_cast<TalvorTabView*>(sender);
  status_->setText(QStringLiteral("Page: %1").arg(tabs->data().value(tabs->selectedIndex())));
}

void GalleryWindow::volumeChanged(QObject*) {
  // Only %1 is replaced; the lone percent sign stays, so 65 becomes "65 %".
  volume_value_->setText(QStringLiteral("%1 %").arg(volume_->value()));
}

void GalleryWindow::languageChosen(QObject*) {
  status_->setText(QStringLiteral("Language: %1").arg(languages_->selectedString()));
}
