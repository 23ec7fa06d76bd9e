/*
 * Keeps the interface language and theme flag and retitles controls when the language changes.
 * Screens register controls under a key once initiate() has made the registry; updateLanguage then
 * looks up the language's texts in the built-in JSON table and writes them to the controls still
 * alive. Observers run after that, for texts the registry cannot format, and finally all widgets
 * are repainted. State lives in file-level variables without locks, and destroy() has to run while
 * the UI kit is still up.
 */
#include "app/Globals.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/TalvorButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorTabView.h"
#include "ui/TalvorUI.h"

namespace {

// The five languages, each with the same members in the same order: the
// texts of the controls, then the reasons a connection fails ("%1" the
// service's code, "%2" its message).
constexpr char16_t kLocalisationTable[] =
    uR"table({
"en": {"play": "Play", "pause": "Pause", "mute": "Mute", "unMute": "Unmute",
  "streamId": "Stream ID", "bufferTime": "Buffer Time (ms)", "state": "State",
  "stopped": "Stopped", "playing": "Playing", "buffering": "Buffering",
  "latency": "Latency", "durationTime": "Duration Time", "bytePerSecond": "Byte Per Second",
  "resolution": "Resolution", "dropFrames": "Drop Frames", "fps": "FPS", "volume": "Volume",
  "settings": "Settings", "close": "Close", "general": "General", "language": "Language",
  "darkTheme": "Dark Theme", "output": "Output", "codec": "Codec", "gpu": "GPU",
  "about": "About", "version": "Version",
  "serviceUnreachable": "Cannot reach the streaming service", "streamNotFound": "Stream not found",
  "keyRefused": "The service refused the application key", "serviceError": "Service error %1: %2",
  "badReply": "The service's reply could not be read"},
"jp": {"play": "プレー", "pause": "休止", "mute": "ミュート", "unMute": "ミュートを解除",
  "streamId": "ストリームID", "bufferTime": "バッファ時間", "state": "状態",
  "stopped": "停止", "playing": "遊んでいる", "buffering": "バッファリング",
  "latency": "レイテンシー", "durationTime": "持続時間", "bytePerSecond": "1 秒あたりのパケット",
  "resolution": "解像度", "dropFrames": "フレームをドロップ", "fps": "フレームレート",
  "volume": "ボリューム", "settings": "設定", "close": "閉じる", "general": "一般",
  "language": "言語", "darkTheme": "暗いテーマ", "output": "出力", "codec": "デコーダ",
  "gpu": "グラフィックスプロセッサ", "about": "だいたい", "version": "バージョン",
  "serviceUnreachable": "ストリーミングサービスに接続できません",
  "streamNotFound": "ストリームが見つかりません",
  "keyRefused": "サービスがアプリケーションキーを拒否しました", "serviceError": "サービスエラー %1: %2",
  "badReply": "サービスの応答を読み取れません"},
"kr": {"play": "플레이", "pause": "멈추다", "mute": "음소거", "unMute": "음소거 해제",
  "streamId": "스트림 ID", "bufferTime": "버퍼 시간", "state": "상태",
  "stopped": "중지됨", "playing": "놀이", "buffering": "버퍼링",
  "latency": "지연 시간", "durationTime": "지속 시간", "bytePerSecond": "초당 패킷",
  "resolution": "해결", "dropFrames": "드롭 프레임", "fps": "FPS", "volume": "음량",
  "settings": "설정", "close": "닫기", "general": "일반", "language": "언어",
  "darkTheme": "어두운 테마", "output": "산출량", "codec": "코덱", "gpu": "그래픽 프로세서",
  "about": "에 대한", "version": "버전",
  "serviceUnreachable": "스트리밍 서비스에 연결할 수 없습니다",
  "streamNotFound": "스트림을 찾을 수 없습니다", "keyRefused": "서비스가 애플리케이션 키를 거부했습니다",
  "serviceError": "서비스 오류 %1: %2", "badReply": "서비스의 응답을 읽을 수 없습니다"},
"cn": {"play": "播放", "pause": "暂停", "mute": "静音", "unMute": "取消静音",
  "streamId": "串流ID", "bufferTime": "缓冲时间", "state": "状态",
  "stopped": "已停止", "playing": "播放中", "buffering": "缓冲中",
  "latency": "延迟", "durationTime": "持续时间", "bytePerSecond": "每秒数据包",
  "resolution": "解析度", "dropFrames": "丢帧", "fps": "帧率", "volume": "音量",
  "settings": "设置", "close": "关闭", "general": "一般", "language": "语言",
  "darkTheme": "深色主题", "output": "输出", "codec": "解码器", "gpu": "图形处理器",
  "about": "关于", "version": "版本",
  "serviceUnreachable": "无法连接流媒体服务", "streamNotFound": "找不到串流",
  "keyRefused": "服务拒绝了应用密钥", "serviceError": "服务错误 %1: %2", "badReply": "无法读取服务的回复"},
"tw": {"play": "播放", "pause": "暫停", "mute": "靜音", "unMute": "取消靜音",
  "streamId": "串流ID", "bufferTime": "緩衝時間", "state": "狀態",
  "stopped": "已停止", "playing": "播放中", "buffering": "緩衝中",
  "latency": "延遲", "durationTime": "持續時間", "bytePerSecond": "每秒數據包",
  "resolution": "解析度", "dropFrames": "丢幀", "fps": "幀率", "volume": "音量",
  "settings": "設置", "close": "關閉", "general": "一般", "language": "語言",
  "darkTheme": "深色主題", "output": "輸出", "codec": "解碼器", "gpu": "圖形處理器",
  "about": "關於", "version": "版本",
  "serviceUnreachable": "無法連線至串流服務", "streamNotFound": "找不到串流",
  "keyRefused": "服務拒絕了應用程式金鑰", "serviceError": "服務錯誤 %1: %2", "badReply": "無法讀取服務的回應"}
})table";

// Registry key and the table member a language change writes into it, in the
// order they are applied.
struct TextControl {
  // Must be spelled as the screens register it, which differs from the member in case: the control
  // under "streamid" is filled from "streamId".
  const char* key;
  const char* member;
};
// A key that is not listed here is not retitled, apart from the version label and the tab view,
// which updateLanguage handles on their own. A member missing from a language would leave its
// control with an empty text.
constexpr TextControl kTextControls[] = {
    {"play", "play"},
    {"pause", "pause"},
    {"mute", "mute"},
    {"unmute", "unMute"},
    {"streamid", "streamId"},
    {"buffertime", "bufferTime"},
    {"state", "state"},
    {"latency", "latency"},
    {"durationtime", "durationTime"},
    {"bytepersecond", "bytePerSecond"},
    {"resolution", "resolution"},
    {"dropframes", "dropFrames"},
    {"fps", "fps"},
    {"volume", "volume"},
    {"language", "language"},
    {"darktheme", "darkTheme"},
    {"codec", "codec"},
    {"gpu", "gpu"},
};
constexpr char kVersionKey[] = "version";
constexpr char kTabViewKey[] = "tabview";
constexpr char kVersionNumber[] = "0.1";

bool g_dark_theme = true;
QString g_language = QStringLiteral("en");
struct LanguageObserver {
  // Turns null when the object is destroyed, and updateLanguage then skips the entry. This is what
  // lets `changed` capture its context as a plain pointer.
  QPointer<QObject> context;
  std::function<void()> changed;
};
// Entries of destroyed contexts stay in the list until destroy() clears it.
std::vector<LanguageObserver> g_language_observers;

// Each language's own glyph forms for the Han characters it shares; none
// for English.
QString CjkFontFamily(const QString& language) {
  if (language == QLatin1String("jp"))
    return QStringLiteral("Noto Sans CJK JP");
  if (language == QLatin1String("kr"))
    return QStringLiteral("Noto Sans CJK KR");
  if (language == QLatin1String("tw"))
    return QStringLiteral("Noto Sans CJK TC");
  if (language == QLatin1String("cn"))
    return QStringLiteral("Noto Sans CJK SC");
  // Reached for "en" and for codes not named above.
  return {};
}
// Controls belong to their views; the registry only watches them, so a
// control that is gone is skipped rather than touched.
std::unique_ptr<std::map<QString, QPointer<QWidget>>> g_controls;

void AddControl(QWidget* control, const QString& key) {
  if (g_controls)
    (*g_controls)[key] = control;
}

// Null means either that the key was not registered or that its control has since been deleted.
// The registry itself is not tested here, so the caller must have made sure that it exists.
QWidget* Control(const QString& key) {
  const auto found = g_controls->find(key);
  return found == g_controls->end() ? nullptr : found->second.data();
}

// Parses the whole table on each call. An unknown code gives an empty object, and so does a table
// that is not valid JSON: one syntax slip in the table would empty all five languages.
QJsonObject Language(const QString& language) {
  const QString table = QString::fromUtf16(kLocalisationTable);
  return QJsonDocument::fromJson(table.toUtf8()).object().value(language).toObject();
}

// A null control or a widget of another kind fails both casts and is left as it is.
void SetText(QWidget* control, const QString& text) {
  if (auto* button = qobject_cast<TalvorButton*>(control))
    button->setText(text);
  else if (auto* label = qobject_cast<TalvorLabel*>(control))
    label->setText(text);
}

}  // namespace

// Calling it again starts with an empty registry and drops earlier registrations; the observers
// and the current language are kept.
bool Globals::initiate() {
  g_controls = std::make_unique<std::map<QString, QPointer<QWidget>>>();
  return g_controls != nullptr;
}

// Besides the registry this drops the observers, with whatever their functions captured, and puts
// language and font family back to the English defaults. The theme flag keeps its value.
void Globals::destroy() {
  g_controls.reset();
  g_language_observers.clear();
  g_language = QStringLiteral("en");
  TalvorUI::setCjkFontFamily(CjkFontFamily(g_language));
}

QString Globals::language() {
  return g_language;
}

// Works without a registry, but the function is not called at once: a screen that needs its text
// straight away has to set it itself.
void Globals::addLanguageObserver(QObject* context, std::function<void()> changed) {
  g_language_observers.push_back({context, std::move(changed)});
}

// Only stores the flag; AppDelegate::changeDarkTheme passes it on to the window and the screens.
void Globals::setDarkTheme(bool dark_theme) {
  g_dark_theme = dark_theme;
}

bool Globals::darkTheme() {
  return g_dark_theme;
}

void Globals::addButtonControl(TalvorButton* control, const QString& key) {
  AddControl(control, key);
}

void Globals::addLabelControl(TalvorLabel* control, const QString& key) {
  AddControl(control, key);
}

void Globals::addTabViewControl(TalvorTabView* control, const QString& key) {
  AddControl(control, key);
}

QString Globals::localizedText(const QString& language, const QString& member) {
  return Language(language).value(member).toString();
}

void Globals::updateLanguage(const QString& language) {
  // Looked up before anything is stored, so an unknown code leaves language, fonts and texts
  // untouched.
  const QJsonObject texts = Language(language);
  if (texts.isEmpty() || !g_controls)
    return;
  // Set before the observers run, because they read it back: the main screen's failure text is
  // built from Globals::language().
  g_language = language;
  TalvorUI::setCjkFontFamily(CjkFontFamily(language));
  const auto text = [&texts](const char* member) {
    return texts.value(QLatin1String(member)).toString();
  };
  for (const TextControl& entry : kTextControls) {
    if (QWidget* control = Control(QLatin1String(entry.key)))
      SetText(control, text(entry.member));
  }
  // The label combines a translated word with the number, such as "Version 0.1" in English, so it
  // cannot go through kTextControls.
  if (QWidget* version = Control(QLatin1String(kVersionKey)))
    SetText(version, QStringLiteral("%1 %2").arg(text("version"), QLatin1String(kVersionNumber)));
  if (auto* tabs = qobject_cast<TalvorTabView*>(Control(QLatin1String(kTabViewKey)))) {
    // The positions are fixed: tab 0 is the general page, 1 the output page and 2 the about page.
    // Reordering the tabs means changing these numbers too.
    tabs->updateData(0, text("general"));
    tabs->updateData(1, text("output"));
    tabs->updateData(2, text("about"));
  }
  // An observer must not call addLanguageObserver from here, since growing the vector would
  // invalidate this loop.
  for (const LanguageObserver& observer : g_language_observers) {
    if (observer.context)
      observer.changed();
  }
  // Every control draws with the new glyph forms, not only the retitled ones.
  for (QWidget* widget : QApplication::allWidgets())
    widget->update();
}
