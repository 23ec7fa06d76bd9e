// The language list retitles every registered control of the running
// application, the hidden settings pages included; the state value stays
// English.

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "app/Globals.h"
#include "app/app_harness.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorUI.h"

namespace {

using app_test::RunningApp;

// One choice in the language list: its position, the code languageCode() must return for it, and
// the UTF-8 captions the controls must then show.
struct LanguageCase {
  int index;
  const char* code;
  const char* play;
  const char* unmute;
  const char* buffer_time;
  const char* fps;
  const char* version;
  const char* tabs[3];
};

// The rows run in this order in one application, so each later row starts from the captions of the
// row before. Neighbours may share a word: cn and tw both have 播放, and there the unmute and output
// captions show the change.
const LanguageCase kLanguages[] = {
    {0,
     "en",
     "Play",
     "Unmute",
     "Buffer Time (ms)",
     "FPS",
     "Version 0.1",
     {"General", "Output", "About"}},
    {1,
     "jp",
     "プレー",
     "ミュートを解除",
     "バッファ時間",
     "フレームレート",
     "バージョン 0.1",
     {"一般", "出力", "だいたい"}},
    {2,
     "kr",
     "플레이",
     "음소거 해제",
     "버퍼 시간",
     "FPS",
     "버전 0.1",
     {"일반", "산출량", "에 대한"}},
    {3, "cn", "播放", "取消静音", "缓冲时间", "帧率", "版本 0.1", {"一般", "输出", "关于"}},
    {4, "tw", "播放", "取消靜音", "緩衝時間", "幀率", "版本 0.1", {"一般", "輸出", "關於"}},
};

// Picks a language the way the General page's list does.
void ChooseLanguage(RunningApp& app, int index) {
  auto* languages = app.find<TalvorCombobox>(QStringLiteral("comboboxLanguage"));
  // A fatal assertion leaves only this helper; the calling test goes on with the language
  // unchanged.
  ASSERT_NE(languages, nullptr);
  languages->setSelectIndex(static_cast<uint64_t>(index));
  app.delegate()->changeLanguage(languages);
}

TEST(LocalisationTest, EveryLanguageRetitlesTheRegisteredControls) {
  RunningApp app;
  ASSERT_NE(app.window(), nullptr);
  for (const LanguageCase& language : kLanguages) {
    SCOPED_TRACE(language.code);
    EXPECT_EQ(AppDelegate::languageCode(language.index), QLatin1String(language.code));
    ChooseLanguage(app, language.index);
    EXPECT_EQ(app.find<TalvorButton>(QStringLiteral("playButton"))->text(),
              QString::fromUtf8(language.play));
    EXPECT_EQ(app.find<TalvorButton>(QStringLiteral("unmuteButton"))->text(),
              QString::fromUtf8(language.unmute));
    EXPECT_EQ(app.find<TalvorLabel>(QStringLiteral("bufferTimeLabel"))->text(),
              QString::fromUtf8(language.buffer_time));
    EXPECT_EQ(app.find<TalvorLabel>(QStringLiteral("fpsLabel"))->text(),
              QString::fromUtf8(language.fps));
    EXPECT_EQ(app.find<TalvorLabel>(QStringLiteral("version"))->text(),
              QString::fromUtf8(language.version));
    const QStringList tabs = app.find<TalvorTabView>(QStringLiteral("tableView"))->data();
    // Fatal, because a shorter list would make tabs[i] below read past its end.
    ASSERT_EQ(tabs.size(), 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(tabs[i], QString::fromUtf8(language.tabs[i]));
    // The state value is not localised.
    EXPECT_EQ(app.find<TalvorLabel>(QStringLiteral("stateValueLabel"))->text(), "Stopped");
    // Captions of the settings pages, hidden all along, follow too.
    EXPECT_EQ(app.find<TalvorLabel>(QStringLiteral("labelLanguage"))->text(),
              Globals::localizedText(QLatin1String(language.code), QStringLiteral("language")));
    // Like the language caption above, the expected text is looked up, not spelled out, so a
    // change of wording needs no edit here.
    EXPECT_EQ(app.find<TalvorLabel>(QStringLiteral("labelOutputVideoCodecGpu"))->text(),
              Globals::localizedText(QLatin1String(language.code), QStringLiteral("gpu")));
  }
}

TEST(LocalisationTest, PositionsOutsideTheListMeanEnglish) {
  // Valid positions are 0 to 4, so -1 and 5 sit just outside either end.
  for (int64_t index : {int64_t{-1}, int64_t{5}, int64_t{1000}})
    EXPECT_EQ(AppDelegate::languageCode(index), "en") << index;
}

TEST(LocalisationTest, UnknownCodeAndMissingRegistryChangeNothing) {
  RunningApp app;
  // Japanese first: were the update to en below to take effect, the button would no longer read
  // プレー.
  ChooseLanguage(app, 1);
  Globals::updateLanguage(QStringLiteral("xx"));
  EXPECT_EQ(app.find<TalvorButton>(QStringLiteral("playButton"))->text(), "プレー");
  // en is a known code, so after destroy() it is the missing registry that must keep the caption
  // as it was. app is torn down later still, so its shutdown also runs after destroy().
  Globals::destroy();
  Globals::updateLanguage(QStringLiteral("en"));
  EXPECT_EQ(app.find<TalvorButton>(QStringLiteral("playButton"))->text(), "プレー");
}

// The family that draws `text` in the kit's font, as Qt's layout picks it.
QString DrawingFamily(const QString& text) {
  // The font is asked for anew on each call, so it can follow the language chosen just before.
  // glyphRuns() has nothing to give until a line has been laid out.
  QTextLayout layout(text, TalvorUI::font(14));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  // Text that needs several fonts gives several runs and only the first is reported; empty text
  // gives an empty name.
  return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
}

// Han characters the languages share take each language's own forms.
TEST(LocalisationTest, HanCharactersTakeTheGlyphFormsOfTheLanguage) {
  RunningApp app;
  const struct {
    int index;
    const char* family;
  } kLanguages[] = {{1, "Noto Sans CJK JP"},
                    {2, "Noto Sans CJK KR"},
                    {3, "Noto Sans CJK SC"},
                    {4, "Noto Sans CJK TC"}};
  for (const auto& language : kLanguages) {
    ChooseLanguage(app, language.index);
    // 直 and 角 are drawn differently in each of the four.
    EXPECT_EQ(DrawingFamily(QStringLiteral("直角")), language.family) << language.index;
  }
  // English comes last, so a CJK family left over from the fourth choice would show up here.
  ChooseLanguage(app, 0);
  EXPECT_EQ(DrawingFamily(QStringLiteral("Play")).startsWith("Noto Sans CJK"), false);
}

}  // namespace
