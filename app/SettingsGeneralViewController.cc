/*
 * Prepares the General page when its view loads: finds the four controls, fills the language list,
 * applies the current theme and registers the two labels under their text keys. Later theme
 * changes come through setDarkTheme. Both methods rely on label_language_ being non-null only when
 * all four controls were found.
 */
#include "app/SettingsGeneralViewController.h"

#include "app/Globals.h"
#include "ui/TalvorCombobox.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorSwitch.h"

void SettingsGeneralViewController::viewDidLoad() {
  label_language_ = outlet<TalvorLabel>("labelLanguage");
  combobox_language_ = outlet<TalvorCombobox>("comboboxLanguage");
  labeldark_theme_ = outlet<TalvorLabel>("labeldarkTheme");
  switch_dark_theme_ = outlet<TalvorSwitch>("switchDarkTheme");
  if (!label_language_ || !combobox_language_ || !labeldark_theme_ || !switch_dark_theme_) {
    qWarning("the interface definition %s lacks controls of the General page",
             qPrintable(nibName()));
    // One missing control disables the page: the other pointers may still be set, but setDarkTheme
    // stops at this one.
    label_language_ = nullptr;
    return;
  }
  // Each language by its own name; the position picks the language code.
  combobox_language_->setData({QStringLiteral("English"), QStringLiteral("日本語"),
                               QStringLiteral("한국어"), QStringLiteral("中文 (简体)"),
                               QStringLiteral("中文 (繁體)")});
  combobox_language_->setEnabled(true);

  // setDarkTheme does nothing before the view has loaded, so the theme in force is read here;
  // otherwise a page loaded late would miss it.
  const bool dark_theme = Globals::darkTheme();
  label_language_->setDarkTheme(dark_theme);
  combobox_language_->setDarkTheme(dark_theme);
  labeldark_theme_->setDarkTheme(dark_theme);
  switch_dark_theme_->setState(dark_theme);
  switch_dark_theme_->setDarkTheme(dark_theme);

  Globals::addLabelControl(label_language_, QStringLiteral("language"));
  Globals::addLabelControl(labeldark_theme_, QStringLiteral("darktheme"));
}

void SettingsGeneralViewController::setDarkTheme(bool dark_theme) {
  if (!label_language_)
    return;
  label_language_->setDarkTheme(dark_theme);
  combobox_language_->setDarkTheme(dark_theme);
  labeldark_theme_->setDarkTheme(dark_theme);
  switch_dark_theme_->setDarkTheme(dark_theme);
}
