#ifndef APP_SETTINGSABOUTVIEWCONTROLLER_H_
#define APP_SETTINGSABOUTVIEWCONTROLLER_H_

#include "app/ViewController.h"

class TalvorLabel;

// The settings page "About": the version and a line from the page's
// definition.
class SettingsAboutViewController : public ViewController {
  Q_OBJECT

 public:
  using ViewController::ViewController;

  void setDarkTheme(bool dark_theme);

 protected:
  void viewDidLoad() override;

 private:
  TalvorLabel* version_ = nullptr;
  TalvorLabel* copyright_ = nullptr;
};

#endif  // APP_SETTINGSABOUTVIEWCONTROLLER_H_
