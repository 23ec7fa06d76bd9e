#ifndef APP_GLOBALS_H_
#define APP_GLOBALS_H_

#include <QObject>
#include <QString>
#include <functional>

class TalvorButton;
class TalvorLabel;
class TalvorTabView;

// The application-wide theme flag and the registry of the controls whose
// texts follow the interface language. Main thread only.
class Globals {
 public:
  Globals() = delete;

  // Creates an empty registry; false if it cannot be created.
  static bool initiate();
  // Forgets the registry; later registrations and language changes do nothing.
  static void destroy();

  static void setDarkTheme(bool dark_theme);
  static bool darkTheme();

  // Store the control under `key`, replacing an earlier one; ignored while
  // there is no registry. The key decides what a language change sends it.
  static void addButtonControl(TalvorButton* control, const QString& key);
  static void addLabelControl(TalvorLabel* control, const QString& key);
  static void addTabViewControl(TalvorTabView* control, const QString& key);

  // Retitles the registered controls in the language "en", "jp", "kr", "cn"
  // or "tw", draws Han characters in that language's glyph forms and tells
  // the observers. Any other code changes nothing.
  static void updateLanguage(const QString& language);
  // The language last applied; "en" until one is.
  static QString language();
  // `changed` runs after every language change while `context` lives: for
  // texts a screen formats itself.
  static void addLanguageObserver(QObject* context, std::function<void()> changed);

  // The text of the localisation table's `member` in `language`, empty when
  // either is unknown.
  static QString localizedText(const QString& language, const QString& member);
};

#endif  // APP_GLOBALS_H_
