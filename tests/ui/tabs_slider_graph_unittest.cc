// Tab view, slider and audio graph.
#include <gtest/gtest.h>

#include <QTest>
#include <limits>

#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTabViewItem.h"
#include "ui/ui_test_support.h"

namespace {

using namespace ui_test;

// Checks geometry against worked numbers, drawing by sampled pixels, and actions by clicks in a
// shown host. The tab view makes one item for each title, and a click on an item becomes the
// view's selection and the view's action. The slider leaves its shapes and its theme to a cell, so
// the tests ask the cell for both. The audio graph keeps a fixed number of levels, to which
// update() adds the newest, and works out its bars or line from them.
const QStringList kPages = {QStringLiteral("General"), QStringLiteral("Output"),
                            QStringLiteral("About")};

// The Move colours are the background of the selected entry, and the plain background colours
// belong to the others.
void StyleTabs(TalvorTabView* tabs) {
  tabs->setDarkMoveBackgroundColor(kOn);
  tabs->setLightMoveBackgroundColor(kDisabledLight);
  tabs->setDarkBackgroundColor(kDark);
  tabs->setLightBackgroundColor(kLight);
  tabs->setDarkFontColor(kFontDark);
  tabs->setLightFontColor(kFontLight);
}

TEST(TalvorTabViewTest, EntriesStackFromTheTop) {
  TalvorTabView tabs;
  tabs.resize(180, 200);
  tabs.setData(kPages);
  ASSERT_EQ(tabs.items().size(), 3u);
  // With paddingTop 0 in a view 200 high the first entry's bottom edge lies
  // 164 above the view's bottom: y 0 to 36 from the top.
  for (int i = 0; i < 3; ++i) {
    TalvorTabViewItem* item = tabs.items()[i];
    EXPECT_EQ(item->geometry(), QRect(8, 36 * i, 164, 36)) << i;
    EXPECT_EQ(item->text(), kPages[i]);
    EXPECT_EQ(item->tag(), i);
    EXPECT_TRUE(item->textBold());
    EXPECT_EQ(item->paddingLeft(), 16);
  }
  // A new padding moves the existing items without a resize: entry 1 goes to 20 + 36 = 56.
  tabs.setPaddingTop(20);
  EXPECT_EQ(tabs.items()[1]->geometry(), QRect(8, 56, 164, 36));
}

TEST(TalvorTabViewTest, UpdateDataRetitlesInRangeOnly) {
  TalvorTabView tabs;
  tabs.setData(kPages);
  // Index 3 is one past the last of three entries. It is ignored like -1 and does not append.
  tabs.updateData(3, QStringLiteral("Extra"));
  tabs.updateData(-1, QStringLiteral("Extra"));
  EXPECT_EQ(tabs.data(), kPages);
  tabs.updateData(1, QStringLiteral("输出"));
  EXPECT_EQ(tabs.items()[1]->text(), QStringLiteral("输出"));
  EXPECT_EQ(tabs.data()[1], QStringLiteral("输出"));
}

TEST(TalvorTabViewTest, ClickSelectsRecoloursAndSendsEvenWhenSelected) {
  Host host;
  auto* tabs = new TalvorTabView(&host);
  StyleTabs(tabs);
  tabs->setGeometry(0, 0, 180, 200);
  tabs->setDarkTheme(true);
  tabs->setData(kPages);
  ActionRecorder recorder;
  tabs->setTarget(&recorder);
  tabs->setAction("hit");
  host.ShowAndWait();
  // The first entry is selected from the start: its background has the highlight before any click.
  EXPECT_EQ(Pixel(Render(tabs), 90, 18), kOn);

  QTest::mouseClick(tabs->items()[2], Qt::LeftButton, {}, QPoint(40, 18));
  EXPECT_EQ(tabs->selectedIndex(), 2);
  EXPECT_EQ(recorder.count, 1);
  QImage image = Render(tabs);
  // y 74 is 2 below the top edge of entry 2, close enough to the edge to stay clear of the text.
  EXPECT_EQ(Pixel(image, 90, 36 * 2 + 2), kOn);
  EXPECT_EQ(Pixel(image, 90, 2), kDark);

  QTest::mouseClick(tabs->items()[2], Qt::LeftButton, {}, QPoint(40, 18));
  // A tab sends its action again when it is already selected. The combo box does not, so a
  // receiver here must cope with repeats.
  EXPECT_EQ(recorder.count, 2);

  tabs->setDarkTheme(false);
  image = Render(tabs);
  EXPECT_EQ(Pixel(image, 90, 36 * 2 + 2), kDisabledLight);
  EXPECT_EQ(Pixel(image, 90, 2), kLight);
}

TEST(TalvorTabViewItemTest, ClearBackgroundKeepsTheOtherComponents) {
  TalvorTabViewItem item;
  item.setBackgroundColor(QColor(10, 20, 30));
  item.setBackgroundColor(Qt::transparent);
  // Qt::transparent is black with alpha 0. The item takes over the alpha and keeps its red, green
  // and blue, so the colour read back is not the one that was set.
  EXPECT_EQ(item.backgroundColor(), QColor(10, 20, 30, 0));
}

TEST(TalvorTabViewItemTest, PointerDoesNotHighlight) {
  TalvorTabViewItem item;
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&item, &enter);
  // The same kind of event sets hasMove() on an image button; a tab item ignores it.
  EXPECT_FALSE(item.hasMove());
}

// The filled part has one colour for both themes, while track and thumb have one for each. The
// thumb's border gets the thumb's colour.
void StyleSlider(TalvorSlider* slider) {
  slider->setForegroundColor(kOn);
  slider->setDarkBackgroundColor(kDark);
  slider->setLightBackgroundColor(kLight);
  slider->setDarkThumbColor(kFontDark);
  slider->setLightThumbColor(kFontLight);
  slider->setDarkThumbBorderColor(kFontDark);
  slider->setLightThumbBorderColor(kFontLight);
}

TEST(TalvorSliderTest, TrackFilledPartAndKnobGeometry) {
  const struct {
    int value;
    double filled_width;
    double knob_x;
  } cases[] = {
      // Track x 4 to 196: 192 wide; the knob travels 172.
      {0, 0, 4},
      {50, 96, 90},
      {100, 192, 176},
  };
  for (const auto& c : cases) {
    TalvorSlider slider;
    slider.resize(200, 30);
    slider.setRange(0, 100);
    slider.setValue(c.value);
    const TalvorSliderCell* cell = slider.cell();
    // The track is 4 high and centred: (30 - 4) / 2 = 13.
    EXPECT_EQ(cell->trackRect(slider.barRect(), slider.size()), QRectF(4, 13, 192, 4));
    const QRectF filled = cell->filledRect(slider.barRect(), slider.size(), slider.fraction());
    // At 50 the fill ends at 4 + 96 = 100, which is the knob's centre, 90 + 10. At the ends they
    // part: at 0 the fill is empty while the centre is at 14, and at 100 it ends at 196 with the
    // centre at 186.
    EXPECT_DOUBLE_EQ(filled.width(), c.filled_width) << c.value;
    EXPECT_EQ(filled.topLeft(), QPointF(4, 13));
    const QRectF knob = cell->knobCircle(slider.knobRect(), slider.size());
    EXPECT_EQ(knob, QRectF(c.knob_x, 5, 20, 20)) << c.value;
  }
}

TEST(TalvorSliderTest, KnobIsKeptBetweenThePaddings) {
  TalvorSliderCell cell;
  const QSizeF control(200, 30);
  EXPECT_EQ(cell.knobCircle(QRectF(-10, 0, 20, 20), control).x(), 4);
  EXPECT_EQ(cell.knobCircle(QRectF(250, 0, 20, 20), control).x(), 196);
}

TEST(TalvorSliderTest, MinimumShowsNoFillAndMaximumFillsTheTrack) {
  TalvorSlider slider;
  StyleSlider(&slider);
  slider.cell()->setDarkTheme(true);
  slider.resize(200, 30);
  slider.setRange(0, 100);
  slider.setValue(0);
  QImage image = Render(&slider);
  // At 0 the knob covers x 4 to 24, so both samples are bare track. At 100 it covers 176 to 196,
  // which leaves x 5 and x 100 to show the fill.
  EXPECT_EQ(Pixel(image, 100, 15), kDark);
  EXPECT_EQ(Pixel(image, 190, 15), kDark);
  slider.setValue(100);
  image = Render(&slider);
  EXPECT_EQ(Pixel(image, 5, 15), kOn);
  EXPECT_EQ(Pixel(image, 100, 15), kOn);
  // The slider's theme call only redraws; the cell holds the theme.
  slider.setDarkTheme(false);
  EXPECT_TRUE(slider.cell()->darkTheme());
  slider.cell()->setDarkTheme(false);
  slider.setValue(0);
  EXPECT_EQ(Pixel(Render(&slider), 100, 15), kLight);
}

TEST(TalvorSliderTest, DraggingSendsForEachChangeAndSetValueSendsNothing) {
  Host host;
  auto* slider = new TalvorSlider(&host);
  slider->setGeometry(10, 10, 200, 30);
  slider->setRange(0, 100);
  ActionRecorder recorder;
  slider->setTarget(&recorder);
  slider->setAction("hit");
  host.ShowAndWait();
  slider->setValue(30);
  EXPECT_EQ(recorder.count, 0);
  // Knob centre under the pointer: x 100 is (100 - 14) / 172 of the way.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(100, 15));
  // 14 is the padding of 4 plus half of the 20 wide knob, and 86 / 172 is one half, so the value
  // is 50.
  EXPECT_EQ(slider->value(), 50);
  EXPECT_EQ(recorder.count, 1);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(100, 15));
  // The second click at the same place changes no value and so sends nothing.
  EXPECT_EQ(recorder.count, 1);
  // x 500 is far beyond the slider's width of 200; the value stops at the maximum.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(500, 15));
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(recorder.count, 2);
}

TEST(TalvorAudioGraphTest, KeepsTheNewest70LevelsNewestFirst) {
  TalvorAudioGraph graph;
  // The graph is full from the start: it has 70 levels before the first update, so its size never
  // changes.
  ASSERT_EQ(graph.levels().size(), 70u);
  for (int i = 1; i <= 71; ++i)
    graph.update(i);
  ASSERT_EQ(graph.levels().size(), 70u);
  // 71 updates are one more than fit. They push out the levels from the start and then level 1,
  // which leaves 71 down to 2.
  EXPECT_EQ(graph.levels().front(), 71);
  EXPECT_EQ(graph.levels().back(), 2);
  // The oldest kept level is the leftmost bar.
  const std::vector<QRectF> bars = graph.barRects();
  EXPECT_EQ(bars.front().height(), 3);  // 2 / 64 = 0
  graph.update(64 * 100);
  // The newest level is the rightmost bar: 6400 / 64 = 100, plus the least height of 3.
  EXPECT_EQ(graph.barRects().back().height(), 103);
}

// A bar is the level's magnitude divided by 64, rounded down, plus 3: 63 gives 0 + 3 and 64 gives
// 1 + 3. The smallest int32_t has no positive counterpart in 32 bits, so its magnitude of
// 2147483648 needs a wider or unsigned type; divided by 64 it is 33554432.
TEST(TalvorAudioGraphTest, BarGeometry) {
  const struct {
    int32_t level;
    double height;
  } cases[] = {
      {0, 3},
      {640, 13},
      {-640, 13},
      {63, 3},
      {-63, 3},
      {64, 4},
      {std::numeric_limits<int32_t>::min(), 33554432 + 3},
  };
  for (const auto& c : cases) {
    TalvorAudioGraph graph;
    graph.resize(360, 80);
    for (size_t i = 0; i < TalvorAudioGraph::kLevels; ++i)
      graph.update(c.level);
    const std::vector<QRectF> bars = graph.barRects();
    ASSERT_EQ(bars.size(), 70u);
    EXPECT_EQ(bars.front().x(), 6);
    // The last of the 70 bars starts at 6 + 69 * 5 = 351 and ends at 354, which leaves 6 on the
    // right as on the left.
    EXPECT_EQ(bars.back().x(), 351);
    EXPECT_EQ(bars[1].x() - bars[0].x(), 5);
    for (const QRectF& bar : bars) {
      EXPECT_EQ(bar.width(), 3);
      EXPECT_EQ(bar.height(), c.height) << c.level;
      // Bars are centred on half the height, 80 / 2, whatever the sign, and are not cut to the
      // view.
      EXPECT_DOUBLE_EQ(bar.center().y(), 40) << c.level;
    }
  }
}

TEST(TalvorAudioGraphTest, LinePlacesNegativeLevelsBelowTheMiddle) {
  TalvorAudioGraph graph;
  graph.resize(360, 80);
  graph.update(640);
  graph.update(-640);
  const QPolygonF points = graph.linePoints();
  // One point for each of the 70 levels, oldest first, and a last one that repeats the newest
  // height. y grows downwards, so a positive level has the smaller y: 40 - 640 / 64 = 30.
  ASSERT_EQ(points.size(), 71);
  EXPECT_EQ(points[0], QPointF(6, 40));
  EXPECT_EQ(points[68], QPointF(346, 30));  // 640: 10 above
  EXPECT_EQ(points[69], QPointF(351, 50));  // -640: 10 below
  EXPECT_EQ(points[70], QPointF(354, 50));  // 3 past the newest
}

TEST(TalvorAudioGraphTest, DrawsInTheThemesColourOnTheRightSide) {
  TalvorAudioGraph graph;
  graph.resize(360, 80);
  graph.setDarkColor(kOn);
  graph.setLightColor(kFontLight);
  graph.setDarkTheme(true);
  for (size_t i = 0; i < TalvorAudioGraph::kLevels; ++i)
    graph.update(-1280);  // 20 below the middle
  graph.setType(TalvorAudioGraph::kTypeLine);
  QImage image = Render(&graph);
  // -1280 / 64 = -20, and a negative level is drawn below the middle: 40 + 20 = 60. The loop after
  // it checks that nothing is drawn from the top down to the middle.
  EXPECT_EQ(Pixel(image, 200, 60), kOn);
  for (int y = 0; y <= 40; ++y)
    EXPECT_EQ(Pixel(image, 200, y).alpha(), 0) << y;

  graph.setType(TalvorAudioGraph::kTypeBars);
  graph.setDarkTheme(false);
  image = Render(&graph);
  // Bars use the magnitude: 23 high around the middle, at x 6 + 5k.
  EXPECT_EQ(Pixel(image, 7, 30), kFontLight);
  EXPECT_EQ(Pixel(image, 7, 50), kFontLight);
  // Bars are 3 wide and 5 apart, so the first covers x 6 to 9 and x 10 is in the gap. A height of
  // 23 around 40 spans 28.5 to 51.5, which has y 30 and 50 inside and y 20 outside.
  EXPECT_EQ(Pixel(image, 10, 40).alpha(), 0);
  EXPECT_EQ(Pixel(image, 7, 20).alpha(), 0);
}

}  // namespace
