// Combo box: popup geometry, rows, choosing, and the application-wide
// monitors that open and close popups on real clicks.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>
#include <cmath>

#include "ui/TalvorCombobox.h"
#include "ui/TalvorComboboxView.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorPopupWindow.h"
#include "ui/TalvorUI.h"
#include "ui/ui_test_support.h"

namespace {

using namespace ui_test;

// Tests the popup's geometry, its rows and the selection, mostly by clicks sent to native windows.
// The fixture shows a host with two boxes and counts the actions of the first. A click in the host
// passes the application's monitors, which open, close or switch popups; a click on a row selects
// it, closes the popup and sends an action if the selection changed. The open box is state of the
// whole application, so TearDown() closes both popups and calls doClose(). The drawing tests at
// the end use a box without a host.
const QStringList kFive = {QStringLiteral("English"), QStringLiteral("简体中文"),
                           QStringLiteral("繁體中文"), QStringLiteral("日本語"),
                           QStringLiteral("한국어")};

// A shown window with two combo boxes; clicks go through the window, as the
// user's do, so the monitors see them.
class ComboboxTest : public testing::Test {
 protected:
  // Only the first box gets a target, so recorder_ does not count what the second does. The host
  // is shown last, and ClickWindow() depends on that: a widget has no windowHandle() before its
  // native window exists.
  void SetUp() override {
    first_ = new TalvorCombobox(&host_);
    first_->setGeometry(20, 20, 200, 30);
    first_->setData(kFive);
    first_->setTarget(&recorder_);
    first_->setAction("hit");
    second_ = new TalvorCombobox(&host_);
    second_->setGeometry(250, 20, 200, 30);
    second_->setData({QStringLiteral("H.264"), QStringLiteral("AV1")});
    host_.ShowAndWait();
  }
  void TearDown() override {
    first_->closePopupWindow();
    second_->closePopupWindow();
    TalvorUI::doClose();
  }

  // Points are relative to the host's window. (100, 35) falls on the first box, which spans x 20
  // to 220, and (300, 35) on the second, which spans x 250 to 450.
  void ClickWindow(QPoint point) {
    QTest::mouseClick(host_.windowHandle(), Qt::LeftButton, {}, point);
  }
  // The popup must have been created by an earlier opening. A failed ASSERT here leaves only this
  // helper; the calling test is marked as failed but runs on.
  void ClickPopup(TalvorCombobox* combobox, QPoint point) {
    TalvorPopupWindow* popup = combobox->popupWindow();
    ASSERT_TRUE(popup && popup->windowHandle());
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, point);
  }
  // Finds a row by its tag, which holds the entry's index, so the tests do not depend on the order
  // of rows(). The result is null if no row has that tag.
  TalvorLabel* Row(TalvorCombobox* combobox, int64_t entry) {
    for (TalvorLabel* row : combobox->listView()->rows()) {
      if (row->tag() == entry)
        return row;
    }
    return nullptr;
  }

  Host host_;
  ActionRecorder recorder_;
  // Both boxes are children of host_, which deletes them; these pointers do not own them.
  TalvorCombobox* first_ = nullptr;
  TalvorCombobox* second_ = nullptr;
};

TEST_F(ComboboxTest, PopupOf5EntriesIs158HighAnd8BelowTheControl) {
  const QRect popup = first_->popupRect();
  const QPoint control_bottom_left = first_->mapToGlobal(QPoint(0, first_->height()));
  // Five rows of 30 and an inset of 4 above and below: 5 * 30 + 2 * 4 = 158.
  EXPECT_EQ(popup.height(), 158);
  EXPECT_EQ(popup.width(), 200);
  EXPECT_EQ(popup.x(), control_bottom_left.x());
  EXPECT_EQ(popup.y(), control_bottom_left.y() + 8);
}

TEST_F(ComboboxTest, WideEntryWidensThePopupToItsWidthPlus17) {
  const QString wide = QStringLiteral("A decoder name much wider than the combo box itself");
  first_->setData({QStringLiteral("x"), wide});
  const double widest = QFontMetricsF(TalvorUI::font(14)).horizontalAdvance(wide);
  // Rounding up matters: a width cut down to whole points could be a fraction too narrow for the
  // text. The height of 2 * 30 + 8 = 68 does not depend on the width.
  EXPECT_EQ(first_->popupRect().width(), static_cast<int>(std::ceil(widest + 17)));
  EXPECT_EQ(first_->popupRect().height(), 68);
}

TEST_F(ComboboxTest, RowsPutEntryZeroAtTheTop) {
  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  ASSERT_EQ(first_->listView()->rows().size(), 5u);
  for (int64_t entry = 0; entry < 5; ++entry) {
    TalvorLabel* row = Row(first_, entry);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), kFive[entry]);
    // The row is the popup's 200 less 4 on each side. Entry 4 spans y 124 to 154, which leaves 4
    // to the popup's lower edge at 158.
    EXPECT_EQ(row->geometry(), QRect(4, 4 + 30 * static_cast<int>(entry), 192, 30));
    EXPECT_EQ(row->style(), TalvorLabel::kStyleHover);
  }
}

TEST_F(ComboboxTest, ClickOpensAndChoosingADifferentEntrySendsOnce) {
  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  EXPECT_EQ(TalvorUI::openCombobox(), first_);
  EXPECT_TRUE(first_->popupWindow()->isVisible());
  EXPECT_EQ(first_->popupWindow()->geometry(), first_->popupRect());

  ClickPopup(first_, QPoint(50, 4 + 30 * 2 + 15));  // entry 2
  EXPECT_FALSE(first_->isOpen());
  // The popup window is still there after closing: it is hidden, not deleted.
  EXPECT_FALSE(first_->popupWindow()->isVisible());
  EXPECT_EQ(first_->selectedIndex(), 2u);
  EXPECT_EQ(first_->selectedString(), kFive[2]);
  EXPECT_EQ(recorder_.count, 1);
  EXPECT_EQ(TalvorUI::openCombobox(), nullptr);
}

TEST_F(ComboboxTest, ChoosingTheSelectedEntryClosesWithoutAnAction) {
  ClickWindow(QPoint(100, 35));
  ClickPopup(first_, QPoint(50, 4 + 15));  // entry 0, already selected
  EXPECT_FALSE(first_->isOpen());
  EXPECT_EQ(recorder_.count, 0);
}

TEST_F(ComboboxTest, ClickOnTheListBackgroundClosesAndKeepsTheSelection) {
  first_->setSelectIndex(3);
  ClickWindow(QPoint(100, 35));
  // (1, 1) is in the inset of 4 around the rows, so the click reaches the popup but no row.
  ClickPopup(first_, QPoint(1, 1));
  EXPECT_FALSE(first_->isOpen());
  EXPECT_EQ(first_->selectedIndex(), 3u);
  EXPECT_EQ(recorder_.count, 0);
}

TEST_F(ComboboxTest, SecondComboboxClosesTheFirstAndOpensItself) {
  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  // One click does both: it closes the open popup and opens the one under the pointer.
  ClickWindow(QPoint(300, 35));
  EXPECT_FALSE(first_->isOpen());
  EXPECT_FALSE(first_->popupWindow()->isVisible());
  EXPECT_TRUE(second_->isOpen());
  EXPECT_EQ(TalvorUI::openCombobox(), second_);
}

TEST_F(ComboboxTest, ClickOutsideOrOnTheControlAgainCloses) {
  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  ClickWindow(QPoint(400, 300));
  EXPECT_FALSE(first_->isOpen());
  EXPECT_EQ(TalvorUI::openCombobox(), nullptr);

  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  // The click that closes must not also count as one that opens, or the popup would be back at
  // once.
  ClickWindow(QPoint(100, 35));
  EXPECT_FALSE(first_->isOpen());
  // And the next click opens it again.
  ClickWindow(QPoint(100, 35));
  EXPECT_TRUE(first_->isOpen());
}

TEST_F(ComboboxTest, ApplicationLosingActivationCloses) {
  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  // Emitting the signal directly stands in for a real switch to another application, which a test
  // cannot rely on the window system to make.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(first_->isOpen());
  EXPECT_EQ(TalvorUI::openCombobox(), nullptr);
}

TEST_F(ComboboxTest, HiddenDisabledOrEmptyComboboxNeverOpens) {
  first_->hide();
  ClickWindow(QPoint(100, 35));
  EXPECT_FALSE(first_->isOpen());
  first_->show();

  first_->setEnabled(false);
  ClickWindow(QPoint(100, 35));
  EXPECT_FALSE(first_->isOpen());
  first_->setEnabled(true);
  TalvorUI::doClose();

  first_->resetData();
  ClickWindow(QPoint(100, 35));
  EXPECT_FALSE(first_->isOpen());
  // None of the three clicks has created a popup window, so it comes into being no earlier than
  // the first opening.
  EXPECT_EQ(first_->popupWindow(), nullptr);
}

TEST_F(ComboboxTest, SetDataResetsTheSelectionAndRebuildsWithoutAnAction) {
  ClickWindow(QPoint(100, 35));
  ClickPopup(first_, QPoint(50, 4 + 30 * 4 + 15));
  ASSERT_EQ(first_->selectedIndex(), 4u);
  ASSERT_EQ(recorder_.count, 1);
  first_->setData({QStringLiteral("one"), QStringLiteral("two")});
  EXPECT_EQ(first_->selectedIndex(), 0u);
  EXPECT_EQ(first_->selectedString(), QStringLiteral("one"));
  EXPECT_EQ(recorder_.count, 1);
  ClickWindow(QPoint(100, 35));
  ASSERT_TRUE(first_->isOpen());
  EXPECT_EQ(first_->popupWindow()->height(), 68);
  // Deletions asked for with deleteLater() wait for the event loop. Running them here means that
  // the rows are counted with any old ones left to it already gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(first_->listView()->rows().size(), 2u);
  EXPECT_EQ(Row(first_, 1)->text(), QStringLiteral("two"));
  EXPECT_EQ(Row(first_, 1)->geometry(), QRect(4, 34, 192, 30));
}

// An index past the end gives an empty string and no failure. After resetData() that goes for
// index 0 too, as there is no entry left.
TEST_F(ComboboxTest, SelectedStringIsEmptyOutOfRange) {
  first_->setSelectIndex(9);
  EXPECT_EQ(first_->selectedString(), QString());
  first_->resetData();
  first_->setSelectIndex(0);
  EXPECT_EQ(first_->selectedString(), QString());
}

TEST(TalvorComboboxDrawingTest, LongEntryIsCut19ShortOfTheTextBox) {
  TalvorCombobox combobox;
  combobox.resize(160, 30);
  const QString wide = QStringLiteral("A very long language name that cannot fit");
  combobox.setData({wide});
  // Inset 8 across; (30 - 14) / 2 - 2 = 6 down.
  EXPECT_EQ(combobox.textBox(), QRectF(8, 6, 144, 18));
  const QString shown = combobox.shownText();
  ASSERT_TRUE(shown.endsWith(QStringLiteral("...")));
  const QFontMetricsF metrics(TalvorUI::font(14));
  const double room = 144 - 19 - metrics.horizontalAdvance(QStringLiteral("..."));
  EXPECT_LE(metrics.horizontalAdvance(shown.chopped(3)), room);
  // The longest fitting prefix is wanted. If 10 characters are kept, shown has 13, and size() - 2
  // = 11 takes one more than was kept, which must be too wide.
  EXPECT_GT(metrics.horizontalAdvance(wide.left(shown.size() - 2)), room);
  combobox.setData({QStringLiteral("Short")});
  EXPECT_EQ(combobox.shownText(), QStringLiteral("Short"));
}

TEST(TalvorComboboxDrawingTest, ArrowAndBackgroundFollowTheTheme) {
  TalvorCombobox combobox;
  combobox.resize(160, 30);
  combobox.setData({QStringLiteral("x")});
  // 24 x 24 at x = width - 27, 3 up from the bottom edge.
  EXPECT_EQ(combobox.arrowRect(), QRect(133, 3, 24, 24));
  combobox.resize(160, 34);  // Other heights centre it.
  EXPECT_EQ(combobox.arrowRect(), QRect(133, 5, 24, 24));
  combobox.resize(160, 30);
  QPixmap dark(24, 24);
  dark.fill(kOn);
  combobox.setDarkImageDown(dark);
  combobox.setDarkBackgroundColor(kDark);
  combobox.setLightBackgroundColor(kLight);
  combobox.setDarkTheme(true);
  QImage image = Render(&combobox);
  // (145, 15) is the centre of the arrow, 12 in from x 133 and 12 down from y 3. (100, 2) is left
  // of the arrow and above the text box, which starts at y 6.
  EXPECT_EQ(Pixel(image, 145, 15), kOn);
  EXPECT_EQ(Pixel(image, 100, 2), kDark);
  combobox.setDarkTheme(false);
  image = Render(&combobox);
  // No light image was set, so the place of the arrow shows the plain background and not the dark
  // theme's image.
  EXPECT_EQ(Pixel(image, 145, 15), kLight);
  EXPECT_EQ(Pixel(image, 100, 2), kLight);
}

}  // namespace
