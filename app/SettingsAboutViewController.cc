/*
 * Fills the About page's version text and passes theme changes to its two labels, once both have
 * been found.
 */
#include "app/SettingsAboutViewController.h"

#include "app/Globals.h"
#include "ui/TalvorLabel.h"

void SettingsAboutViewController::viewDidLoad() {
  version_ = outlet<TalvorLabel>("version");
  copyright_ = outlet<TalvorLabel>("copyright");
  if (!version_ || !copyright_) {
    qWarning("the interface definition %s lacks controls of the About page", qPrintable(nibName()));
    // Null here marks the whole page as unusable, since setDarkTheme tests only this pointer
    // before using both labels.
    version_ = nullptr;
    return;
  }
  version_->setText(QStringLiteral("Version %1").arg(QLatin1String("0.1")));
  Globals::addLabelControl(version_, QStringLiteral("version"));
}

void SettingsAboutViewController::setDarkTheme(bool dark_theme) {
  if (!version_)
    return;
  version_->setDarkTheme(dark_theme);
  copyright_->setDarkTheme(dark_theme);
}
