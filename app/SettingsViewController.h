#ifndef APP_SETTINGSVIEWCONTROLLER_H_
#define APP_SETTINGSVIEWCONTROLLER_H_

#include <QMap>
#include <QPointer>
#include <QString>

#include "app/ViewController.h"

class TalvorImageButton;
class TalvorTabView;

// The settings screen: a vertical tab bar, the page area that hosts the three
// pages' views (one shown at a time) and the close button.
class SettingsViewController : public ViewController {
  Q_OBJECT

 public:
  using ViewController::ViewController;

  // Page key ("general", "output", "about") to the page's view; the pages are
  // placed in the page area, only "general" visible.
  void setChildrenView(const QMap<QString, QWidget*>& views);
  void setDarkTheme(bool dark_theme);

  TalvorTabView* tabView() const { return table_view_; }

 public slots:
  void changeSettingsTabViewValue(QObject* sender);

 protected:
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPage(const QString& key);

  TalvorTabView* table_view_ = nullptr;
  QWidget* center_view_ = nullptr;
  TalvorImageButton* button_image_close_ = nullptr;
  // The views are the pages' own; the settings screen only shows and hides them.
  QMap<QString, QPointer<QWidget>> dictionary_views_;
};

#endif  // APP_SETTINGSVIEWCONTROLLER_H_
