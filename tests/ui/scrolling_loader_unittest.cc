// Scrolling classes, and loading kit widgets from .ui files.
#include <gtest/gtest.h>

#include <QBuffer>

#include "ui/TalvorButton.h"
#include "ui/TalvorClipView.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorScrollView.h"
#include "ui/TalvorScroller.h"
#include "ui/TalvorSwitch.h"
#include "ui/TalvorTabViewItem.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorUiLoader.h"
#include "ui/TalvorView.h"
#include "ui/TalvorWindow.h"
#include "ui/ui_test_support.h"

namespace {

using namespace ui_test;

// Checks the scroller's knob, how far a scroll view passes its theme on, and the building of a
// widget tree from a form. TalvorUiLoader reads the form from a buffer in memory, creates the kit
// classes, applies the properties and then awakes the widgets, which changes some of what the form
// set. The last test has the loader create each class it lists. None of the tests shows a window.
TEST(TalvorScrollerTest, KnobSits4InAndTheBarIsKnobPlus8Wide) {
  TalvorScroller scroller(Qt::Vertical);
  EXPECT_EQ(scroller.sizeHint().width(), TalvorScroller::kKnobWidth + 8);
  scroller.resize(scroller.sizeHint().width(), 200);
  scroller.setRange(0, 100);
  // A page of 100 in a range of 100 shows half of the content, 100 / (100 + 100), so the knob
  // takes half of the height of 200. At the largest value it lies against the bottom, from y 100
  // to 200.
  scroller.setPageStep(100);
  scroller.setValue(100);
  const QRectF knob = scroller.knobRect();
  EXPECT_EQ(knob.x(), 4);
  EXPECT_EQ(knob.height(), 100);
  EXPECT_EQ(knob.bottom(), 200);

  scroller.setDarkBackgroundColor(kDark);
  scroller.setDarkThumbColor(kOn);
  scroller.setDarkTheme(true);
  const QImage image = Render(&scroller);
  // x 7 at y 150 is on the knob, x 1 is in the margin of 4 beside it, and y 50 is above it.
  EXPECT_EQ(Pixel(image, 7, 150), kOn);
  EXPECT_EQ(Pixel(image, 1, 150), kDark);
  EXPECT_EQ(Pixel(image, 7, 50), kDark);
}

TEST(TalvorScrollViewTest, ThemeReachesDirectLabelsOnly) {
  TalvorScrollView view;
  auto* label = new TalvorLabel(&view);
  auto* item = new TalvorTabViewItem(&view);
  view.setDarkBackgroundColor(kDark);
  view.clipView()->setDarkBackgroundColor(kOn);
  view.setDarkTheme(true);
  EXPECT_TRUE(label->darkTheme());
  // The item has the same parent as the label but keeps its own theme, so code that puts one in a
  // scroll view has to set its theme itself.
  EXPECT_FALSE(item->darkTheme());
  EXPECT_TRUE(view.clipView()->darkTheme());
  EXPECT_TRUE(view.verticalScroller()->darkTheme());
  // The theme is passed on, the colours are not: view and clip view each fill with the dark colour
  // set on them.
  EXPECT_EQ(view.palette().color(QPalette::Window), kDark);
  EXPECT_EQ(view.clipView()->palette().color(QPalette::Window), kOn);
}

// playButton is disabled in the form, so that it is enabled after loading has to come from
// awaking. The thumb colour has no alpha attribute and is expected to load as opaque, while the
// button's alpha of 128 has to survive.
const char kForm[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Screen</class>
 <widget class="TalvorView" name="Screen">
  <property name="geometry"><rect><x>0</x><y>0</y><width>300</width><height>200</height></rect></property>
  <property name="darkBackgroundColor"><color alpha="255"><red>32</red><green>64</green><blue>96</blue></color></property>
  <widget class="TalvorButton" name="playButton">
   <property name="geometry"><rect><x>10</x><y>10</y><width>100</width><height>30</height></rect></property>
   <property name="text"><string>Play</string></property>
   <property name="action"><string>hit</string></property>
   <property name="tag"><number>3</number></property>
   <property name="cornerRadius"><double>6.000000000000000</double></property>
   <property name="onBackgroundColor"><color alpha="128"><red>16</red><green>160</green><blue>48</blue></color></property>
   <property name="enabled"><bool>false</bool></property>
  </widget>
  <widget class="TalvorSwitch" name="darkSwitch">
   <property name="geometry"><rect><x>10</x><y>50</y><width>44</width><height>30</height></rect></property>
   <property name="darkThumbColor"><color><red>240</red><green>240</green><blue>32</blue></color></property>
  </widget>
  <widget class="TalvorTextField" name="streamField">
   <property name="geometry"><rect><x>10</x><y>90</y><width>200</width><height>30</height></rect></property>
   <property name="text"><string>1500</string></property>
  </widget>
 </widget>
 <customwidgets>
  <customwidget><class>TalvorView</class><extends>QWidget</extends></customwidget>
  <customwidget><class>TalvorButton</class><extends>QWidget</extends></customwidget>
  <customwidget><class>TalvorSwitch</class><extends>QWidget</extends></customwidget>
  <customwidget><class>TalvorTextField</class><extends>QLineEdit</extends></customwidget>
 </customwidgets>
</ui>
)";

TEST(TalvorUiLoaderTest, CreatesKitClassesAppliesPropertiesAndAwakes) {
  // QBuffer works on this array without copying it, so the array has to outlive the buffer and is
  // declared first.
  QByteArray bytes(kForm);
  QBuffer buffer(&bytes);
  TalvorUiLoader loader;
  // Deleting the root deletes the whole tree, so the pointers found below are not owned and are
  // valid only as long as root is.
  std::unique_ptr<QWidget> root(loader.loadUi(&buffer));
  ASSERT_NE(root, nullptr) << loader.errorString().toStdString();

  auto* view = qobject_cast<TalvorView*>(root.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->darkBackgroundColor(), QColor(32, 64, 96));
  EXPECT_TRUE(view->darkTheme());

  auto* button = root->findChild<TalvorButton*>(QStringLiteral("playButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Play"));
  EXPECT_EQ(button->action(), QByteArray("hit"));
  EXPECT_EQ(button->tag(), 3);
  EXPECT_EQ(button->cornerRadius(), 6);
  EXPECT_EQ(button->onBackgroundColor(), QColor(16, 160, 48, 128));
  // Awaking turns it dark and enables it.
  EXPECT_TRUE(button->darkTheme());
  EXPECT_TRUE(button->isEnabled());
  // setProperty() with a name that the class does not declare adds a dynamic property instead of
  // failing. An empty list shows that each property in the form met a declared one.
  EXPECT_TRUE(button->dynamicPropertyNames().isEmpty());

  auto* control = root->findChild<TalvorSwitch*>(QStringLiteral("darkSwitch"));
  ASSERT_NE(control, nullptr);
  // The knob layer already has the dark thumb colour, so the theme was applied after the form's
  // properties; the other way round it could have missed them.
  EXPECT_EQ(control->knobLayer().background, QColor(240, 240, 32));

  auto* field = root->findChild<TalvorTextField*>(QStringLiteral("streamField"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("1500"));
  EXPECT_TRUE(field->darkTheme());
}

TEST(TalvorUiLoaderTest, KnowsEveryKitWidgetClass) {
  TalvorUiLoader loader;
  for (const QString& name : TalvorUiLoader::kitClassNames()) {
    std::unique_ptr<QWidget> widget(loader.createWidget(name, nullptr, QStringLiteral("w")));
    ASSERT_NE(widget, nullptr) << name.toStdString();
    // The class name must match exactly: a base class created in its place, or a class without its
    // own Q_OBJECT, would report another name.
    EXPECT_EQ(QString::fromLatin1(widget->metaObject()->className()), name);
    EXPECT_NE(dynamic_cast<TalvorThemed*>(widget.get()), nullptr) << name.toStdString();
  }
}

}  // namespace
