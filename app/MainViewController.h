#ifndef APP_MAINVIEWCONTROLLER_H_
#define APP_MAINVIEWCONTROLLER_H_

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QValidator>
#include <cstdint>
#include <memory>
#include <optional>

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
  // The controls keep this width on the right; the display area (video or
  // levels) takes the rest of the window.
  static constexpr int kControlPanelWidth = 360;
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
  // A click that no control took, at `window_point` in window coordinates:
  // inside the display area (both ends included) it switches between video,
  // level bars and level line. Real clicks arrive here once the double-click
  // interval has passed without a second one.
  void mouseDown(QPointF window_point);
  // The display area in window coordinates.
  QRectF displayArea() const;
  // Full screen shows the display area alone; leaving it restores the
  // window and the controls.
  void toggleFullScreen();
  void leaveFullScreen();
  // The reason shown under the state, in the current language; empty when
  // none.
  QString failureText() const;

  TalvorPlayer* player() const { return player_; }
  int64_t viewMode() const { return view_mode_; }

  // TalvorPlayerDelegate, on the engine's threads.
  void playerDidChangeState(TalvorPlayer* player, int64_t state) override;
  void playerDidStats(TalvorPlayer* player,
                      const std::shared_ptr<TalvorPlayerStats>& stats) override;
  void playerDidAudioWaveformData(TalvorPlayer* player, int16_t level) override;
  void playerDidFailWithError(TalvorPlayer* player, const TalvorPlayerError& error) override;
  void playerDidFailToConnect(TalvorPlayer* player,
                              const TalvorPlayerConnectionFailure& failure) override;

 signals:
  // On the main thread, each time the state row changes (0 stopped, 1
  // playing, 2 buffering).
  void stateShown(int64_t state);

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
  void ShowFailure();
  // Places the display area and the control panel in the screen's size.
  void LayOut();
  bool InDisplayArea(QPointF window_point) const;

  TalvorView* video_view_ = nullptr;
  TalvorView* control_panel_ = nullptr;
  TalvorLabel* failure_label_ = nullptr;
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
  // A click in the display area waits here until it cannot become a double
  // click.
  QTimer click_timer_;
  QPointF pending_click_;
  // Main thread: why the last connection attempt failed, until playing.
  std::optional<TalvorPlayerConnectionFailure> failure_;
  // What the player holds (weakly) as its delegate: this controller, not
  // owned by the pointer.
  std::shared_ptr<TalvorPlayerDelegate> player_delegate_;
};

// The application key given to the player: TALVOR_APP_KEY when set, else the
// build's default.
QString ApplicationKey();

#endif  // APP_MAINVIEWCONTROLLER_H_
