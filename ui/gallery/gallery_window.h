#ifndef UI_GALLERY_GALLERY_WINDOW_H_
#define UI_GALLERY_GALLERY_WINDOW_H_

#include <QImage>
#include <QTimer>
#include <vector>

#include "ui/TalvorWindow.h"

class TalvorAudioGraph;
class TalvorCombobox;
class TalvorLabel;
class TalvorSlider;
class TalvorSwitch;
class TalvorThemed;

// A window that shows every control of the kit, with a switch between the
// dark and the light theme.
class GalleryWindow : public TalvorWindow {
  Q_OBJECT

 public:
  explicit GalleryWindow(QWidget* parent = nullptr);

  void ApplyTheme(bool dark);
  // Fills the audio graphs with a fixed stretch of levels.
  void FillGraphs();
  // Clicks the theme switch as the user would.
  void ClickThemeSwitch();
  void OpenLanguagePopup();
  void ClosePopups();
  // The window as drawn, with an open popup composited where it lies.
  QImage Snapshot();

 public slots:
  void themeSwitched(QObject* sender);
  void pageSelected(QObject* sender);
  void volumeChanged(QObject* sender);
  void languageChosen(QObject* sender);

 private:
  template <typename T>
  T* Add(T* widget);
  QWidget* BuildCard(QWidget* parent, const QString& title, QRect geometry);
  void BuildHeader();
  void BuildSidebar();
  void BuildButtons(QWidget* card);
  void BuildTextFields(QWidget* card);
  void BuildLabels(QWidget* card);
  void BuildComboboxes(QWidget* card);
  void BuildMedia(QWidget* card);
  void FeedGraphs();

  std::vector<TalvorThemed*> themed_;
  TalvorSwitch* theme_switch_ = nullptr;
  TalvorLabel* status_ = nullptr;
  TalvorLabel* volume_value_ = nullptr;
  TalvorSlider* volume_ = nullptr;
  TalvorCombobox* languages_ = nullptr;
  TalvorAudioGraph* bars_ = nullptr;
  TalvorAudioGraph* line_ = nullptr;
  QTimer feed_;
  int phase_ = 0;
};

#endif  // UI_GALLERY_GALLERY_WINDOW_H_
