// The settings pages: the language list, the decoder and GPU lists built
// from a catalogue, the codec choice reaching the player, and the tab bar
// switching pages.

#include <gtest/gtest.h>

#include <QTest>

#include "app/MainViewController.h"
#include "app/SettingsOutputViewController.h"
#include "app/app_harness.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorTabViewItem.h"

namespace {

using app_test::RunningApp;

// Checks the settings controls against the state behind them: lists are read back from the combo
// boxes, and a choice is made by setting an index and handing the box to the delegate's change
// handler, after which the player is asked what it holds. Catalogue entries with fixed names are
// built here, so the list texts can be compared exactly whatever decoders the machine has. Every
// test creates an application of its own and finds the controls by object name.
std::shared_ptr<TalvorPlayerVideoCodec> Codec(const char* name,
                                              const char* description,
                                              bool hardware,
                                              std::vector<const wchar_t*> gpus) {
  auto codec = std::make_shared<TalvorPlayerVideoCodec>();
  codec->setName(name);
  codec->setDescription(description);
  codec->setHardwareAccelerated(hardware);
  TalvorPlayerGpuList list;
  for (const wchar_t* gpu_name : gpus) {
    auto gpu = std::make_shared<TalvorPlayerGpu>();
    gpu->setName(gpu_name);
    list.push_back(gpu);
  }
  codec->addGpu(list);
  return codec;
}

TEST(SettingsTest, LanguageListNamesEachLanguageInItself) {
  RunningApp app;
  auto* languages = app.find<TalvorCombobox>(QStringLiteral("comboboxLanguage"));
  EXPECT_EQ(languages->data(),
            QStringList({"English", "日本語", "한국어", "中文 (简体)", "中文 (繁體)"}));
  // Positions in this list are what a language choice is made by: 0 is English, 4 Traditional
  // Chinese.
  EXPECT_EQ(languages->selectedIndex(), 0u);
  EXPECT_TRUE(languages->isEnabled());
}

TEST(SettingsTest, DecoderListMarksSoftwareDecodersAndListsTheFirstOnesGpus) {
  RunningApp app;
  SettingsOutputViewController* output = app.delegate()->settingsOutputViewController();
  auto* codecs = app.find<TalvorCombobox>(QStringLiteral("comboboxOutputVideoCodec"));
  auto* gpus = app.find<TalvorCombobox>(QStringLiteral("comboboxOutputVideoCodecGpu"));

  // Only the first decoder's GPUs are expected, numbered from 0, so "C" must not show up. The
  // suffix depends on the hardware flag: true leaves the description bare, false appends " -
  // Software".
  output->setCodec({Codec("VT_H264", "H.264 (VideoToolbox)", true, {L"A", L"B"}),
                    Codec("OpenH264", "H.264 (OpenH264)", false, {L"C"})});
  EXPECT_EQ(codecs->data(), QStringList({"H.264 (VideoToolbox)", "H.264 (OpenH264) - Software"}));
  EXPECT_EQ(gpus->data(), QStringList({"0 - A", "1 - B"}));

  // Each call replaces both lists instead of adding to them. A first decoder without GPUs must
  // clear the two GPU entries left from before, and an empty catalogue must clear the decoders
  // too.
  output->setCodec({Codec("OpenH264", "H.264 (OpenH264)", false, {})});
  EXPECT_TRUE(gpus->data().isEmpty());
  output->setCodec({});
  EXPECT_TRUE(codecs->data().isEmpty());
  EXPECT_TRUE(gpus->data().isEmpty());
}

TEST(SettingsTest, DecoderListComesFromThePlayersCatalogueAndChoicesReachThePlayer) {
  RunningApp app;
  MainViewController* screen = app.delegate()->mainViewController();
  const auto catalogue = screen->player()->enumerateVideoCodecs();
  // An empty catalogue would make front() undefined and wrap size() - 1 round to a huge index
  // below.
  ASSERT_FALSE(catalogue.empty());
  auto* codecs = app.find<TalvorCombobox>(QStringLiteral("comboboxOutputVideoCodec"));
  ASSERT_EQ(codecs->data().size(), static_cast<qsizetype>(catalogue.size()));
  // Compares only the start of each text, since a software decoder has a suffix after its
  // description.
  for (size_t i = 0; i < catalogue.size(); ++i)
    EXPECT_TRUE(codecs->data()[i].startsWith(catalogue[i]->description())) << i;
  EXPECT_EQ(screen->player()->videoCodecName(), catalogue.front()->name());

  const size_t last = catalogue.size() - 1;
  codecs->setSelectIndex(last);
  app.delegate()->changeCodec(codecs);
  EXPECT_EQ(screen->player()->videoCodecName(), catalogue[last]->name());
  // A position past the end changes nothing.
  screen->setCodecNameByIndex(catalogue.size());
  EXPECT_EQ(screen->player()->videoCodecName(), catalogue[last]->name());

  auto* gpus = app.find<TalvorCombobox>(QStringLiteral("comboboxOutputVideoCodecGpu"));
  // Made-up entries, so that position 1 exists even on a machine with one GPU or none.
  gpus->setData({QStringLiteral("0 - a"), QStringLiteral("1 - b")});
  gpus->setSelectIndex(1);
  app.delegate()->changeGpu(gpus);
  EXPECT_EQ(screen->player()->videoCodecGpu(), 1);
}

TEST(SettingsTest, TabsShowOnePageAtATime) {
  RunningApp app;
  // isVisible() is true only if a widget's ancestors are shown as well, so the settings have to be
  // open before the pages are checked.
  app.delegate()->updateViewToSettings(nullptr);
  auto* tabs = app.find<TalvorTabView>(QStringLiteral("tableView"));
  ASSERT_EQ(tabs->items().size(), 3u);
  EXPECT_EQ(tabs->data(), QStringList({"General", "Output", "About"}));
  const char* const kPages[] = {"SettingsGeneralViewController", "SettingsOutputViewController",
                                "SettingsAboutViewController"};
  // Index 2 comes twice because clicking the tab already selected must leave its page showing. The
  // final 0 checks the way back to the first page.
  for (int index : {1, 2, 2, 0}) {
    QTest::mouseClick(tabs->items()[index], Qt::LeftButton);
    EXPECT_EQ(tabs->selectedIndex(), index);
    for (int page = 0; page < 3; ++page)
      EXPECT_EQ(app.find<QWidget>(QLatin1String(kPages[page]))->isVisible(), page == index)
          << index << " " << kPages[page];
  }
  // The Output page enables its lists when it is shown.
  EXPECT_TRUE(app.find<TalvorCombobox>(QStringLiteral("comboboxOutputVideoCodecGpu"))->isEnabled());
}

}  // namespace
