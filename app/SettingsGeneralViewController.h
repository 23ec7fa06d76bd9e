#ifndef APP_SETTINGSGENERALVIEWCONTROLLER_H_
#define APP_SETTINGSGENERALVIEWCONTROLLER_H_

#include "app/ViewController.h"

class TalvorCombobox;
class TalvorLabel;
class TalvorSwitch;

// The settings page "General": the interface language and the dark theme.
// Its controls' actions go to the application delegate.
class SettingsGeneralViewController : public ViewController {
  Q_OBJECT

 public:
  using ViewController::ViewController;

  void setDarkTheme(bool dark_theme);

 protected:
  void viewDidLoad() override;

 private:
  TalvorLabel* label_language_ = nullptr;
  TalvorCombobox* combobox_language_ = nullptr;
  TalvorLabel* labeldark_theme_ = nullptr;
  TalvorSwitch* switch_dark_theme_ = nullptr;
};

#endif  // APP_SETTINGSGENERALVIEWCONTROLLER_H_
