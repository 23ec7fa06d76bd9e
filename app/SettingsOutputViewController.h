#ifndef APP_SETTINGSOUTPUTVIEWCONTROLLER_H_
#define APP_SETTINGSOUTPUTVIEWCONTROLLER_H_

#include <memory>
#include <vector>

#include <talvor/talvorplayer_objects.h>

#include "app/ViewController.h"

class TalvorCombobox;
class TalvorLabel;

// The settings page "Output": the choice of video decoder and GPU, listed
// from the player's catalogue. The chosen positions go, through the
// application delegate, to the main screen.
class SettingsOutputViewController : public ViewController {
  Q_OBJECT

 public:
  using ViewController::ViewController;

  // Lists the decoders and the GPUs of the first one.
  void setCodec(const std::vector<std::shared_ptr<TalvorPlayerVideoCodec>>& codecs);
  void setGpu(const TalvorPlayerGpuList& gpus);
  void setDarkTheme(bool dark_theme);
  // The page is being shown.
  void viewDidAppear();

 protected:
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TalvorLabel* label_output_video_codec_ = nullptr;
  TalvorCombobox* combobox_output_video_codec_ = nullptr;
  TalvorLabel* label_output_video_codec_gpu_ = nullptr;
  TalvorCombobox* combobox_output_video_codec_gpu_ = nullptr;
};

#endif  // APP_SETTINGSOUTPUTVIEWCONTROLLER_H_
