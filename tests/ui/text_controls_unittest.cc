// Text controls: the label's box, cutting, alignment mapping, colours and
// listener; the text field's caret, colours and theme.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>

#include "ui/TalvorLabel.h"
#include "ui/TalvorTabViewItem.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorUI.h"
#include "ui/ui_test_support.h"

namespace {

using namespace ui_test;

// Each role gets its own colour, so a pixel or a getter's result tells which setter it came from.
// Size 14 matters to the cutting test, which measures its strings with the same size of font.
void StyleLabel(TalvorLabel* label) {
  label->setTextSize(14);
  label->setDarkFontColor(kFontDark);
  label->setLightFontColor(kFontLight);
  label->setDarkMoveBackgroundColor(kDark);
  label->setLightMoveBackgroundColor(kLight);
  label->setBackgroundColor(kOn);
}

TEST(TalvorLabelTest, WideTextIsCut16ShortOfTheBoxAndLosesItsBackground) {
  TalvorLabel label;
  StyleLabel(&label);
  label.setStyle(TalvorLabel::kStyleFilled);
  label.setPaddingLeft(4);
  label.resize(120, 30);
  EXPECT_EQ(label.textBox().x(), 4);
  // The left padding counts on both sides: 120 - 2 × 4 = 112, so the box runs from 4 to 116.
  EXPECT_EQ(label.textBox().width(), 112);

  label.setText(QStringLiteral("Short"));
  EXPECT_EQ(label.shownText(), QStringLiteral("Short"));
  // A text that fits keeps the filled background. This is the baseline for the last check, where
  // the same label loses it because of the wide text alone.
  EXPECT_EQ(label.shownBackground(), kOn);

  const QString wide = QStringLiteral("A caption much wider than its label");
  label.setText(wide);
  const QString shown = label.shownText();
  ASSERT_TRUE(shown.endsWith(QStringLiteral("...")));
  // Without its three dots the shown text must be an unchanged start of the original, so the cut
  // drops characters only from the end.
  const QString kept = shown.chopped(3);
  ASSERT_TRUE(wide.startsWith(kept));
  const QFontMetricsF metrics(TalvorUI::font(14));
  // The text may use 112 - 16 = 96 units, and the dots take their share of that. The kept part is
  // measured alone against what is left.
  const double room = 112 - 16 - metrics.horizontalAdvance(QStringLiteral("..."));
  EXPECT_LE(metrics.horizontalAdvance(kept), room);
  // One more character would not fit: the cut is as short as it must be.
  EXPECT_GT(metrics.horizontalAdvance(wide.left(kept.size() + 1)), room);
  EXPECT_EQ(label.shownBackground().alpha(), 0);
}

TEST(TalvorLabelTest, CutNeverSplitsACharacter) {
  TalvorLabel label;
  label.setTextSize(14);
  label.resize(60, 30);
  // Each emoji is a surrogate pair, two UTF-16 units, so these ten make a QString of size 20. A
  // cut between whole characters leaves an even size.
  label.setText(QStringLiteral("😀😀😀😀😀😀😀😀😀😀"));
  const QString kept = label.shownText().chopped(3);
  EXPECT_EQ(kept.size() % 2, 0);
  // An empty string has no last unit to read, so back() is called only when something was kept. A
  // high surrogate at the end would be the first half of a split pair.
  EXPECT_FALSE(kept.isEmpty() ? false : kept.back().isHighSurrogate());
}

TEST(TalvorLabelTest, AlignmentMappingsOfLabelAndTabItem) {
  const struct {
    int control;
    int label;
    int item;
  } cases[] = {
      // The label swaps right and centre; the tab item reads 8, 1 and 12.
      {0, TalvorLabel::kParagraphLeft, TalvorLabel::kParagraphNatural},
      {1, TalvorLabel::kParagraphCenter, TalvorLabel::kParagraphCenter},
      {2, TalvorLabel::kParagraphRight, TalvorLabel::kParagraphNatural},
      {8, TalvorLabel::kParagraphNatural, TalvorLabel::kParagraphLeft},
      {12, TalvorLabel::kParagraphNatural, TalvorLabel::kParagraphRight},
  };
  // New controls for each row: an unknown value keeps the earlier mapping, so a reused control
  // could carry one row's result into the next.
  for (const auto& c : cases) {
    TalvorLabel label;
    TalvorTabViewItem item;
    label.setAlignment(c.control);
    item.setAlignment(c.control);
    EXPECT_EQ(label.paragraphAlignment(), c.label) << c.control;
    EXPECT_EQ(item.paragraphAlignment(), c.item) << c.control;
  }
  // Unknown values keep what was there.
  TalvorLabel label;
  label.setAlignment(2);
  // The result is dropped on purpose. Reading here makes sure that 2 has been mapped before 7
  // replaces it, whether the mapping happens on setting or on reading.
  label.paragraphAlignment();
  label.setAlignment(7);
  EXPECT_EQ(label.paragraphAlignment(), TalvorLabel::kParagraphRight);
}

TEST(TalvorLabelTest, RightAlignedLabelDrawsCentredAndCentredDrawsRight) {
  const struct {
    int alignment;
    bool centred;
  } cases[] = {{TalvorControl::kAlignmentRight, true}, {TalvorControl::kAlignmentCenter, false}};
  for (const auto& c : cases) {
    TalvorLabel label;
    StyleLabel(&label);
    label.resize(200, 30);
    label.setText(QStringLiteral("MMMM"));
    label.setAlignment(c.alignment);
    label.setDarkTheme(true);
    // The dark theme is on, so the letters are looked for in the dark font colour.
    const auto [first, last] = InkColumns(Render(&label), kFontDark);
    // InkColumns gives -1 when no pixel matches, so this tells text that was not drawn from text
    // in the wrong place.
    ASSERT_GE(first, 0);
    // In a label 200 wide, centred ink has its middle near column 100, with 3 columns of slack for
    // uneven glyph edges. Right-aligned ink must reach the last five columns, 195 to 199.
    if (c.centred)
      EXPECT_NEAR((first + last) / 2.0, 100, 3);
    else
      EXPECT_GE(last, 195);
  }
}

TEST(TalvorLabelTest, TextColourByThemeHoverAndEnabled) {
  const struct {
    bool dark;
    bool enabled;
    bool hover;
    QColor font;
  } cases[] = {
      {true, true, false, kFontDark},
      {false, true, false, kFontLight},
      {true, true, true, QColor(Qt::black)},
      // Disabled shows the other theme's font colour.
      {true, false, false, kFontLight},
      {false, false, false, kFontDark},
  };
  for (const auto& c : cases) {
    TalvorLabel label;
    StyleLabel(&label);
    label.setStyle(TalvorLabel::kStyleHover);
    label.resize(120, 30);
    label.setText(QStringLiteral("WWWW"));
    label.setDarkTheme(c.dark);
    label.setEnabled(c.enabled);
    if (c.hover) {
      // The event is sent straight to the label, so hovering needs neither a shown window nor a
      // real pointer.
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QCoreApplication::sendEvent(&label, &enter);
    }
    EXPECT_EQ(label.shownFontColor(), c.font) << c.dark << c.enabled << c.hover;
    const QImage image = Render(&label);
    // Antialiasing blends the strokes with what is behind them, so the match is looser than the
    // default of 3.
    EXPECT_TRUE(ContainsColor(image, c.font, 24)) << c.dark << c.enabled << c.hover;
    if (c.hover) {
      // Row 1 lies above the letters, so this pixel shows the hover background. The hover row uses
      // the dark theme, hence kDark.
      EXPECT_EQ(Pixel(image, 60, 1), kDark);
    }
  }
}

TEST(TalvorLabelTest, ResetClearsHover) {
  TalvorLabel label;
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&label, &enter);
  // Without this check the test would also pass if the enter event had never set the hover state.
  ASSERT_TRUE(label.hasMove());
  label.reset();
  EXPECT_FALSE(label.hasMove());
}

// Keeps every tag in order rather than the last one, so comparing with {7} fails on a missing
// report and on a repeated one.
class TagRecorder : public TalvorLabelObjectDelegate {
 public:
  std::vector<int64_t> tags;
  void selected(int64_t tag) override { tags.push_back(tag); }
};

TEST(TalvorLabelTest, ClickReportsTheTagToTheListener) {
  Host host;
  // The host is the label's parent and deletes it, so the test does not.
  auto* label = new TalvorLabel(&host);
  label->setGeometry(10, 10, 100, 30);
  label->setTag(7);
  TagRecorder recorder;
  TalvorLabelObjectListener listener;
  listener.setDelegate(&recorder);
  label->setListener(&listener);
  host.ShowAndWait();
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(recorder.tags, std::vector<int64_t>{7});
}

// The plain and the cell font colours are the same, so a test need not know which of them is
// painted. Selection colours are set for the dark theme only; a test of the selection has to turn
// that theme on.
void StyleField(TalvorTextField* field) {
  field->setDarkBackgroundColor(kDark);
  field->setLightBackgroundColor(kLight);
  field->setDarkFontColor(kFontDark);
  field->setLightFontColor(kFontLight);
  field->setCellDarkFontColor(kFontDark);
  field->setCellLightFontColor(kFontLight);
  field->setDisableDarkFontColor(kDisabledDark);
  field->setDisableLightFontColor(kDisabledLight);
  field->setDarkSelectedBackgroundColor(kOn);
  field->setDarkSelectedFontColor(QColor(Qt::white));
}

TEST(TalvorTextFieldTest, ClickingIntoTheFieldPutsTheCaretAfterTheText) {
  Host host;
  auto* field = new TalvorTextField(&host);
  auto* other = new TalvorTextField(&host);
  field->setGeometry(10, 10, 200, 30);
  other->setGeometry(10, 60, 200, 30);
  field->setText(QStringLiteral("1500"));
  host.ShowAndWait();
  // Focus goes to the second field first, so that the click below is the one that brings it to the
  // first.
  other->setFocus();
  // The click lands close to the field's left edge, where an ordinary click would put the caret
  // near the start. Position 4, the length of "1500", therefore comes from gaining focus.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(14, 15));
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(field->cursorPosition(), 4);
  EXPECT_FALSE(field->hasSelectedText());
  // Once focused, clicks place the caret as usual.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(12, 15));
  EXPECT_EQ(field->cursorPosition(), 0);
}

TEST(TalvorTextFieldTest, BackgroundAndTextFollowThemeAndEnabled) {
  const struct {
    bool dark;
    bool enabled;
    QColor background;
    QColor font;
  } cases[] = {
      {true, true, kDark, kFontDark},
      {false, true, kLight, kFontLight},
      {true, false, kDark, kDisabledDark},
      {false, false, kLight, kDisabledLight},
  };
  for (const auto& c : cases) {
    Host host;
    auto* field = new TalvorTextField(&host);
    StyleField(field);
    field->setGeometry(10, 10, 200, 30);
    field->setText(QStringLiteral("WWWW"));
    field->setDarkTheme(c.dark);
    field->setEnabled(c.enabled);
    host.ShowAndWait();
    const QImage image = Render(field);
    // Column 190 of 200 is well clear of the four letters, so it shows bare background.
    EXPECT_EQ(Pixel(image, 190, 15), c.background) << c.dark << c.enabled;
    EXPECT_TRUE(ContainsColor(image, c.font, 24)) << c.dark << c.enabled;
    // An enabled field must not show the disabled colour, nor a disabled one the normal colour.
    EXPECT_FALSE(ContainsColor(image, c.enabled ? kDisabledDark : kFontDark, 24));
  }
}

TEST(TalvorTextFieldTest, EditingUsesTheCellsSelectionColours) {
  Host host;
  auto* field = new TalvorTextField(&host);
  StyleField(field);
  field->setGeometry(10, 10, 200, 30);
  field->setText(QStringLiteral("live"));
  field->setDarkTheme(true);
  host.ShowAndWait();
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  // The colour group is named outright, so the answer does not depend on the palette's current
  // group.
  EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Highlight), kOn);
  EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
  field->selectAll();
  // The selection is a flat fill, so the default tolerance is enough here, unlike for letters.
  EXPECT_TRUE(ContainsColor(Render(field), kOn));
}

}  // namespace
