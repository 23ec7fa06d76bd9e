#ifndef APP_MAINVIEWCONTROLLER_H_
#define APP_MAINVIEWCONTROLLER_H_

#include <QPointF>
#include <QPointer>
#include <QValidator>
#include <cstdint>
#include <memory>

#include <talvor/talvorplayer.h>

#include "app/ViewController.h"

class MainViewControllerObjectListener;
class TalvorAudioGraph;
class TalvorButton;
class TalvorImageButton;
class TalvorLabel;
class TalvorSlider;
class TalvorSliderCell;
class TalvorTextField;
class TalvorTextFieldCell;
class TalvorView;

// The buffer time field's check: empty, or one whole integer (leading white
// space and a sign allowed); any other edit is refused with a beep.
class OnlyIntegerValueFormatter : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override;
};

// The main player screen: the player view, the stream ID and buffer time
// fields, play/pause/mute/unmute, the volume slider, the statistics panel and
// the audio level graph. Player messages arrive on the engine's threads and
// are moved to the main thread before they touch a control.
class MainViewController : public ViewController, public TalvorPlayerDelegate {
  Q_OBJECT

 public:
  // Clicks inside this part of the window (both ends included) switch the
  // display area between video, level bars and level line.
  static constexpr double kDisplayAreaWidth = 360;
  static constexpr double kDisplayAreaHeight = 480;
  static constexpr int kGraphLevels = 70;

  explicit MainViewController(const QString& nib_name, QObject* parent = nullptr);
  // Stops the player's engine first, so no message is under way to this
  // controller once it is gone.
  ~MainViewController() override;

  // Not owned; set before the view loads.
  void setListener(MainViewControllerObjectListener* listener) { listener_ = listener; }
  void setDarkTheme(bool dark_theme);
  void setCodecNameByIndex(uint64_t index);
  void setCodecGpu(uint64_t index);
  // A click that no control took, at `window_point` in window coordinates.
  void mouseDown(QPointF window_point);

  TalvorPlayer* player() const { return player_; }
  int64_t viewMode() const { return view_mode_; }

  // TalvorPlayerDelegate, on the engine's threads.
  void playerDidChangeState(TalvorPlayer* player, int64_t state) override;
  void playerDidStats(TalvorPlayer* player,
                      const std::shared_ptr<TalvorPlayerStats>& stats) override;
  void playerDidAudioWaveformData(TalvorPlayer* player, int16_t level) override;
  void playerDidFailWithError(TalvorPlayer* player, const TalvorPlayerError& error) override;

 public slots:
  void play(QObject* sender);
  void pause(QObject* sender);
  void mute(QObject* sender);
  void unmute(QObject* sender);
  void changeVolumeValue(QObject* sender);

 protected:
  void viewDidLoad() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FindOutlets();
  void ShowStats(const TalvorPlayerStats& stats);

  TalvorView* video_view_ = nullptr;
  // Watched: the view that holds it may go first, at exit.
  QPointer<TalvorPlayer> player_;
  TalvorButton* play_button_ = nullptr;
  TalvorButton* pause_button_ = nullptr;
  TalvorButton* mute_button_ = nullptr;
  TalvorButton* unmute_button_ = nullptr;
  TalvorSlider* volume_slider_ = nullptr;
  TalvorSliderCell* volume_slider_cell_ = nullptr;
  TalvorLabel* stream_id_label_ = nullptr;
  TalvorTextField* stream_id_text_field_ = nullptr;
  TalvorTextFieldCell* stream_id_text_field_cell_ = nullptr;
  TalvorLabel* buffer_time_label_ = nullptr;
  TalvorTextField* buffer_time_text_field_ = nullptr;
  TalvorTextFieldCell* buffer_time_text_field_cell_ = nullptr;
  TalvorLabel* state_label_ = nullptr;
  TalvorLabel* state_value_label_ = nullptr;
  TalvorLabel* latency_label_ = nullptr;
  TalvorLabel* latency_value_label_ = nullptr;
  TalvorLabel* duration_time_label_ = nullptr;
  TalvorLabel* duration_time_value_label_ = nullptr;
  TalvorLabel* byte_per_second_label_ = nullptr;
  TalvorLabel* byte_per_second_value_label_ = nullptr;
  TalvorLabel* resolution_label_ = nullptr;
  TalvorLabel* resolution_value_label_ = nullptr;
  TalvorLabel* drop_frames_label_ = nullptr;
  TalvorLabel* drop_frames_value_label_ = nullptr;
  TalvorLabel* fps_label_ = nullptr;
  TalvorLabel* fps_value_label_ = nullptr;
  TalvorLabel* volume_label_ = nullptr;
  TalvorLabel* volume_value_label_ = nullptr;
  TalvorImageButton* settings_image_button_ = nullptr;
  TalvorAudioGraph* audio_graph_ = nullptr;
  MainViewControllerObjectListener* listener_ = nullptr;
  int64_t view_mode_ = 0;
  // What the player holds (weakly) as its delegate: this controller, not
  // owned by the pointer.
  std::shared_ptr<TalvorPlayerDelegate> player_delegate_;
};

// The application key given to the player: TALVOR_APP_KEY when set, else the
// build's default.
QString ApplicationKey();

#endif  // APP_MAINVIEWCONTROLLER_H_
