/*
 * Runs the main screen: it turns button, slider, mouse and language events into calls on the
 * player, and the player's callbacks into label texts. viewDidLoad finds the controls, configures
 * the player and connects everything; if a control is lacking it sets player_ to null, which the
 * user actions test before doing anything. Callbacks are queued to this object's thread, so labels
 * change from its event loop and not inside the player's call. A single click in the display area
 * cycles between video and two audio graphs, a double click toggles full screen, and LayOut places
 * the areas for either state.
 */
#include "app/MainViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QtDebug>
#include <algorithm>
#include <limits>

#include "app/Globals.h"
#include "ui/TalvorAudioGraph.h"
#include "ui/TalvorButton.h"
#include "ui/TalvorImageButton.h"
#include "ui/TalvorLabel.h"
#include "ui/TalvorSlider.h"
#include "ui/TalvorTextField.h"
#include "ui/TalvorUIListener.h"
#include "ui/TalvorView.h"

namespace {

// The state texts are fixed English words whatever the language.
const char* StateText(int64_t state) {
  switch (state) {
    case 0:
      return "Stopped";
    case 1:
      return "Playing";
    case 2:
      return "Buffering";
    // An unknown state gives null, and playerDidChangeState then leaves the label alone.
    default:
      return nullptr;
  }
}

// The table member that names each kind of failure.
const char* FailureMember(TalvorPlayerConnectionFailure::Kind kind) {
  using Kind = TalvorPlayerConnectionFailure::Kind;
  switch (kind) {
    case Kind::kServiceUnreachable:
      return "serviceUnreachable";
    case Kind::kStreamNotFound:
      return "streamNotFound";
    case Kind::kKeyRefused:
      return "keyRefused";
    case Kind::kServiceError:
      return "serviceError";
    case Kind::kBadReply:
      return "badReply";
  }
  // Without a default case above, a compiler can warn about a kind that has no text; such a kind
  // ends here.
  return "badReply";
}

// The field's integer value: empty or unreadable text gives 0, negative
// values give 0 and values past the integer range the largest one.
uint64_t FieldInteger(const QString& text) {
  // Examples: " 250 " gives 250 and "-5" gives 0. "99999999999999999999" does not fit, so the
  // conversion fails, but the pattern sees only digits and the result is 9223372036854775807. The
  // same number with a minus sign does not match and gives 0.
  const QString trimmed = text.trimmed();
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  if (ok)
    return value < 0 ? 0 : static_cast<uint64_t>(value);
  static const QRegularExpression kPositive(QStringLiteral("^\\+?\\d+$"));
  return kPositive.match(trimmed).hasMatch() ? std::numeric_limits<int64_t>::max() : 0;
}

}  // namespace

// The environment variable wins over the key built into the program; a variable that is set but
// empty counts as not set.
QString ApplicationKey() {
  const QString key = qEnvironmentVariable("TALVOR_APP_KEY");
  return key.isEmpty() ? QStringLiteral(TALVOR_APP_DEFAULT_KEY) : key;
}

// Empty text is accepted so that the field can be cleared. There is no intermediate state: a lone
// "-" is refused, so a sign can only be put before digits already there. "-5" passes, and
// FieldInteger later turns it into 0.
QValidator::State OnlyIntegerValueFormatter::validate(QString& input, int& position) const {
  (void)position;
  static const QRegularExpression kInteger(QStringLiteral("^\\s*[+-]?\\d+$"));
  if (input.isEmpty() || kInteger.match(input).hasMatch())
    return Acceptable;
  QApplication::beep();
  return Invalid;
}

// player_delegate_ is a shared pointer to this very object with a deleter that does nothing: the
// player can hold it like any delegate, yet releasing the last copy does not delete the screen.
MainViewController::MainViewController(const QString& nib_name, QObject* parent)
    : ViewController(nib_name, parent),
      player_delegate_(static_cast<TalvorPlayerDelegate*>(this), [](TalvorPlayerDelegate*) {}) {
  // A click acts only when this timer runs out, so that a second click can still turn it into a
  // double click.
  click_timer_.setSingleShot(true);
  connect(&click_timer_, &QTimer::timeout, this, [this] { mouseDown(pending_click_); });
}

MainViewController::~MainViewController() {
  if (player_) {
    // The delegate is taken away before destroy(), so that the player no longer refers to this
    // object while it shuts down.
    player_->setDelegate({});
    player_->destroy();
  }
}

// The names must match the screen's interface definition. Nothing is checked here; viewDidLoad
// tests the result before using it.
void MainViewController::FindOutlets() {
  video_view_ = outlet<TalvorView>("videoView");
  control_panel_ = outlet<TalvorView>("controlPanel");
  failure_label_ = outlet<TalvorLabel>("failureLabel");
  player_ = outlet<TalvorPlayer>("player");
  play_button_ = outlet<TalvorButton>("playButton");
  pause_button_ = outlet<TalvorButton>("pauseButton");
  mute_button_ = outlet<TalvorButton>("muteButton");
  unmute_button_ = outlet<TalvorButton>("unmuteButton");
  volume_slider_ = outlet<TalvorSlider>("volumeSlider");
  volume_slider_cell_ = volume_slider_ ? volume_slider_->cell() : nullptr;
  stream_id_label_ = outlet<TalvorLabel>("streamIdLabel");
  stream_id_text_field_ = outlet<TalvorTextField>("streamIdTextField");
  stream_id_text_field_cell_ = stream_id_text_field_ ? stream_id_text_field_->cell() : nullptr;
  buffer_time_label_ = outlet<TalvorLabel>("bufferTimeLabel");
  buffer_time_text_field_ = outlet<TalvorTextField>("bufferTimeTextField");
  buffer_time_text_field_cell_ =
      buffer_time_text_field_ ? buffer_time_text_field_->cell() : nullptr;
  state_label_ = outlet<TalvorLabel>("stateLabel");
  state_value_label_ = outlet<TalvorLabel>("stateValueLabel");
  latency_label_ = outlet<TalvorLabel>("latencyLabel");
  latency_value_label_ = outlet<TalvorLabel>("latencyValueLabel");
  duration_time_label_ = outlet<TalvorLabel>("durationTimeLabel");
  duration_time_value_label_ = outlet<TalvorLabel>("durationTimeValueLabel");
  byte_per_second_label_ = outlet<TalvorLabel>("bytePerSecondLabel");
  byte_per_second_value_label_ = outlet<TalvorLabel>("bytePerSecondValueLabel");
  resolution_label_ = outlet<TalvorLabel>("resolutionLabel");
  resolution_value_label_ = outlet<TalvorLabel>("resolutionValueLabel");
  drop_frames_label_ = outlet<TalvorLabel>("dropFramesLabel");
  drop_frames_value_label_ = outlet<TalvorLabel>("dropFramesValueLabel");
  fps_label_ = outlet<TalvorLabel>("fpsLabel");
  fps_value_label_ = outlet<TalvorLabel>("fpsValueLabel");
  volume_label_ = outlet<TalvorLabel>("volumeLabel");
  volume_value_label_ = outlet<TalvorLabel>("volumeValueLabel");
  settings_image_button_ = outlet<TalvorImageButton>("settingsImageButton");
  audio_graph_ = outlet<TalvorAudioGraph>("audioGraph");
}

void MainViewController::viewDidLoad() {
  FindOutlets();
  // The screen's definition must hold every control the code drives.
  const bool complete =
      video_view_ && control_panel_ && failure_label_ && player_ && play_button_ && pause_button_ &&
      mute_button_ && unmute_button_ && volume_slider_ && stream_id_label_ &&
      stream_id_text_field_ && buffer_time_label_ && buffer_time_text_field_ && state_label_ &&
      state_value_label_ && latency_label_ && latency_value_label_ && duration_time_label_ &&
      duration_time_value_label_ && byte_per_second_label_ && byte_per_second_value_label_ &&
      resolution_label_ && resolution_value_label_ && drop_frames_label_ &&
      drop_frames_value_label_ && fps_label_ && fps_value_label_ && volume_label_ &&
      volume_value_label_ && settings_image_button_ && audio_graph_;
  if (!complete) {
    qWarning("the interface definition %s lacks controls of the main screen",
             qPrintable(nibName()));
    // Null marks the screen as unusable: play, pause, mute, volume, theme, full screen and mouse
    // handling all return early on it, so none of them touches a control that was not found.
    player_ = nullptr;
    return;
  }

  const auto codecs = player_->enumerateVideoCodecs();
  // Without a delegate the set-up ends here: no key, no codec, no registered texts and no event
  // filter.
  if (!listener_ || !listener_->delegate())
    return;
  listener_->delegate()->willSetCodec(codecs);
  player_->setKey(ApplicationKey());
  // The first decoder of the catalogue is the one this machine offers first.
  if (!codecs.empty())
    player_->setVideoCodecName(codecs.front()->name());
  player_->setDelegate(player_delegate_);

  // The keys have to match those in the Globals table, which are all lower case; with another
  // spelling the control would keep its text when the language changes.
  Globals::addButtonControl(play_button_, QStringLiteral("play"));
  Globals::addButtonControl(pause_button_, QStringLiteral("pause"));
  Globals::addButtonControl(mute_button_, QStringLiteral("mute"));
  Globals::addButtonControl(unmute_button_, QStringLiteral("unmute"));
  Globals::addLabelControl(stream_id_label_, QStringLiteral("streamid"));
  Globals::addLabelControl(buffer_time_label_, QStringLiteral("buffertime"));
  Globals::addLabelControl(state_label_, QStringLiteral("state"));
  Globals::addLabelControl(latency_label_, QStringLiteral("latency"));
  Globals::addLabelControl(duration_time_label_, QStringLiteral("durationtime"));
  Globals::addLabelControl(byte_per_second_label_, QStringLiteral("bytepersecond"));
  Globals::addLabelControl(resolution_label_, QStringLiteral("resolution"));
  Globals::addLabelControl(drop_frames_label_, QStringLiteral("dropframes"));
  Globals::addLabelControl(fps_label_, QStringLiteral("fps"));
  Globals::addLabelControl(volume_label_, QStringLiteral("volume"));

  const std::pair<QWidget*, const char*> identifiers[] = {
      {play_button_, "playButton"},
      {pause_button_, "pauseButton"},
      {mute_button_, "muteButton"},
      {unmute_button_, "unmuteButton"},
      {settings_image_button_, "settingButton"},
  };
  // From here on the settings button carries the object name "settingButton", not its outlet name
  // "settingsImageButton".
  for (const auto& [control, identifier] : identifiers) {
    control->setAccessibleName(QLatin1String(identifier));
    control->setObjectName(QLatin1String(identifier));
  }

  // The buttons and the slider report to this screen; the settings button's
  // action travels on to the application delegate.
  for (TalvorButton* button : {play_button_, pause_button_, mute_button_, unmute_button_})
    button->setTarget(this);
  volume_slider_->setTarget(this);
  buffer_time_text_field_->setValidator(new OnlyIntegerValueFormatter(buffer_time_text_field_));
  // Enter in either field presses Play.
  for (TalvorTextField* field : {stream_id_text_field_, buffer_time_text_field_})
    connect(field, &QLineEdit::returnPressed, this, [this] { play(play_button_); });
  // The player starts at the slider's position instead of a default of its own.
  player_->setVolume(static_cast<uint16_t>(volume_slider_->value()));
  // The failure text can hold a code and a message from the service, so the registry cannot
  // retitle it; it is built again in the new language.
  Globals::addLanguageObserver(this, [this] { ShowFailure(); });
  view()->installEventFilter(this);
  LayOut();

  audio_graph_->hide();
  // Gives the graph a run of zero levels to draw before any audio has arrived.
  for (int i = 0; i < kGraphLevels; ++i)
    audio_graph_->update(0);
}

// Qt reports a double click as a press followed by a double-click event. The press stores its
// point and starts the timer; the second event stops the timer and toggles full screen, so the
// view mode stays as it was. Events are passed on in either case.
bool MainViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view() || !player_)
    return ViewController::eventFilter(watched, event);
  if (event->type() == QEvent::Resize) {
    LayOut();
  } else if (event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick) {
    // The position arrives relative to this view, whichever child it missed.
    QWidget* root = view();
    const QPointF local = static_cast<QMouseEvent*>(event)->position();
    // Converted to window coordinates, which displayArea() uses as well: with the view 30 below
    // the window's top, a click at (100, 50) becomes (100, 80).
    const QPointF point = QPointF(root->mapTo(root->window(), QPoint(0, 0))) + local;
    if (event->type() == QEvent::MouseButtonPress) {
      pending_click_ = point;
      click_timer_.start(QApplication::doubleClickInterval());
    } else if (InDisplayArea(point)) {
      // The two clicks of a double click change nothing else.
      click_timer_.stop();
      toggleFullScreen();
    }
  }
  return ViewController::eventFilter(watched, event);
}

// The panel keeps a fixed width at the right edge and the video takes the rest. If
// kControlPanelWidth were 300, a view 1000 wide would give the video 0 to 700 and start the panel
// at 700. In full screen the panel is hidden and the video gets all 1000.
void MainViewController::LayOut() {
  QWidget* root = view();
  const bool full_screen = root->window()->isFullScreen();
  control_panel_->setHidden(full_screen);
  const int panel_width = full_screen ? 0 : kControlPanelWidth;
  const int width = root->width();
  const int height = root->height();
  // The lower bound keeps the width from going negative when the view is narrower than the panel.
  video_view_->setGeometry(0, 0, std::max(0, width - panel_width), height);
  player_->setGeometry(0, 0, video_view_->width(), height);
  audio_graph_->setGeometry(0, 0, video_view_->width(), height);
  control_panel_->setGeometry(width - panel_width, 0, kControlPanelWidth, height);
}

// In window coordinates, and empty until the outlets have been found.
QRectF MainViewController::displayArea() const {
  if (!video_view_)
    return {};
  return QRectF(QPointF(video_view_->mapTo(video_view_->window(), QPoint(0, 0))),
                QSizeF(video_view_->size()));
}

// Both edges count as inside: for an area from 0 to 700, x = 700 is still a hit.
bool MainViewController::InDisplayArea(QPointF window_point) const {
  const QRectF area = displayArea();
  return window_point.x() >= area.left() && window_point.x() <= area.left() + area.width() &&
         window_point.y() >= area.top() && window_point.y() <= area.top() + area.height();
}

void MainViewController::toggleFullScreen() {
  if (!player_)
    return;
  QWidget* window = view()->window();
  // Flips only the full-screen bit, so other state bits such as maximized survive the round trip.
  window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
  // Done at once and not left to the resize event: the panel must be hidden or shown even if the
  // size stays the same.
  LayOut();
}

// The test makes sure that this only ever leaves full screen, although it uses the toggle.
void MainViewController::leaveFullScreen() {
  if (player_ && view()->window()->isFullScreen())
    toggleFullScreen();
}

// Also reached by Enter in either text field, so the sender is not used. Both fields are locked
// because their values are read just once, here; pause() unlocks them.
void MainViewController::play(QObject*) {
  if (!player_)
    return;
  play_button_->setState(true);
  pause_button_->setState(false);
  stream_id_text_field_->setEnabled(false);
  buffer_time_text_field_->setEnabled(false);
  // A new attempt: the old reason no longer holds.
  failure_.reset();
  ShowFailure();
  TalvorPlayerLiveConfig config;
  config.setStreamId(stream_id_text_field_->text());
  // The stream is set up first, then the buffer time is applied, and only then does playback
  // start.
  player_->setup(config);
  player_->setBufferTime(FieldInteger(buffer_time_text_field_->text()));
  player_->play();
}

// Unlocks the fields, and since play() reads them and sets the player up again, edits made while
// paused take effect on the next Play.
void MainViewController::pause(QObject*) {
  if (!player_)
    return;
  play_button_->setState(false);
  pause_button_->setState(true);
  stream_id_text_field_->setEnabled(true);
  buffer_time_text_field_->setEnabled(true);
  player_->pause();
}

void MainViewController::mute(QObject*) {
  if (!player_)
    return;
  mute_button_->setState(true);
  unmute_button_->setState(false);
  player_->mute();
}

void MainViewController::unmute(QObject*) {
  if (!player_)
    return;
  mute_button_->setState(false);
  unmute_button_->setState(true);
  player_->unmute();
}

void MainViewController::changeVolumeValue(QObject*) {
  if (!player_)
    return;
  // Mute and unmute leave this volume as it is.
  player_->setVolume(static_cast<uint16_t>(volume_slider_->value()));
  // The slider is read when the queued call runs, not when it is posted, so after several quick
  // moves the label shows the latest value.
  QMetaObject::invokeMethod(
      this,
      [this] {
        volume_value_label_->setText(QString::asprintf("%ld", long{volume_slider_->value()}));
      },
      Qt::QueuedConnection);
}

// The index is a position in the list sent through willSetCodec. The list is fetched again, which
// relies on the same order, and an index past its end changes nothing.
void MainViewController::setCodecNameByIndex(uint64_t index) {
  if (!player_)
    return;
  const auto codecs = player_->enumerateVideoCodecs();
  if (index < codecs.size())
    player_->setVideoCodecName(codecs[index]->name());
}

// The position goes to the player as it is; AppDelegate::changeGpu has already dropped negative
// ones.
void MainViewController::setCodecGpu(uint64_t index) {
  if (player_)
    player_->setVideoCodecGpu(static_cast<int64_t>(index));
}

// Runs from the click timer with the stored point in window coordinates. Clicks outside the
// display area do not advance the mode.
void MainViewController::mouseDown(QPointF window_point) {
  if (!player_)
    return;
  if (!InDisplayArea(window_point))
    return;
  const double x = window_point.x();
  const double y = window_point.y();
  ++view_mode_;
  // The remainder picks the view: count 1 shows the bars, 2 the line, 3 the video again, 4 the
  // bars. Player and graph are always switched together, so just one of them is shown.
  switch (view_mode_ % 3) {
    case 0:
      player_->setHidden(false);
      audio_graph_->setHidden(true);
      break;
    case 1:
      player_->setHidden(true);
      audio_graph_->setHidden(false);
      audio_graph_->setType(TalvorAudioGraph::kTypeBars);
      break;
    default:
      player_->setHidden(true);
      audio_graph_->setHidden(false);
      audio_graph_->setType(TalvorAudioGraph::kTypeLine);
      break;
  }
  qInfo("Mouse clicked at: X=%.2f, Y=%.2f", x, y);
}

// player_ stands for the whole screen here: when it is set, viewDidLoad has found the controls
// used below.
void MainViewController::setDarkTheme(bool dark_theme) {
  if (!player_)
    return;
  video_view_->setDarkTheme(dark_theme);
  for (TalvorButton* button : {play_button_, pause_button_, mute_button_, unmute_button_})
    button->setDarkTheme(dark_theme);
  volume_slider_->setDarkTheme(dark_theme);
  volume_slider_cell_->setDarkTheme(dark_theme);
  volume_slider_->update();
  stream_id_label_->setDarkTheme(dark_theme);
  stream_id_text_field_->setDarkTheme(dark_theme);
  stream_id_text_field_cell_->setDarkTheme(dark_theme);
  buffer_time_label_->setDarkTheme(dark_theme);
  buffer_time_text_field_->setDarkTheme(dark_theme);
  buffer_time_text_field_cell_->setDarkTheme(dark_theme);
  for (TalvorLabel* label :
       {state_label_, state_value_label_, latency_label_, latency_value_label_,
        duration_time_label_, duration_time_value_label_, byte_per_second_label_,
        byte_per_second_value_label_, resolution_label_, resolution_value_label_,
        drop_frames_label_, drop_frames_value_label_, fps_label_, fps_value_label_, volume_label_,
        volume_value_label_})
    label->setDarkTheme(dark_theme);
  settings_image_button_->setDarkTheme(dark_theme);
  // The statistics panel behind the rows follows the screen.
  if (auto* panel = outlet<TalvorView>("statsPanel"))
    panel->setDarkTheme(dark_theme);
  if (auto* root = qobject_cast<TalvorView*>(view()))
    root->setDarkTheme(dark_theme);
}

void MainViewController::playerDidChangeState(TalvorPlayer*, int64_t state) {
  const char* text = StateText(state);
  if (!text)
    return;
  // Posted to this object's event loop, whichever thread the player calls from, and dropped if the
  // object is destroyed first. Capturing the bare text pointer works because it points to a string
  // literal.
  QMetaObject::invokeMethod(
      this,
      [this, text, state] {
        state_value_label_->setText(QLatin1String(text));
        // Only reaching Playing clears the reason; a stop or buffering leaves it readable.
        if (state == 1) {
          failure_.reset();
          ShowFailure();
        }
        // Emitted after the labels are set, so a receiver already sees the new texts.
        emit stateShown(state);
      },
      Qt::QueuedConnection);
}

void MainViewController::playerDidFailToConnect(TalvorPlayer*,
                                                const TalvorPlayerConnectionFailure& failure) {
  // The failure is captured by value, because the reference may be gone by the time the queued
  // call runs.
  QMetaObject::invokeMethod(
      this,
      [this, failure] {
        failure_ = failure;
        ShowFailure();
      },
      Qt::QueuedConnection);
}

QString MainViewController::failureText() const {
  if (!failure_)
    return {};
  const QString text =
      Globals::localizedText(Globals::language(), QLatin1String(FailureMember(failure_->kind)));
  // Only the service error text has placeholders; calling arg() on the others would make Qt print
  // a warning.
  if (failure_->kind != TalvorPlayerConnectionFailure::Kind::kServiceError)
    return text;
  // The two-argument form fills both places in one pass, so a "%1" inside the service's message
  // stays as it is. Code 503 with message "busy" gives "Service error 503: busy" in English.
  return text.arg(QString::number(failure_->code), failure_->message);
}

// With no failure the text is empty, which clears both the row and its tooltip.
void MainViewController::ShowFailure() {
  if (!failure_label_)
    return;
  // A long service message is cut in the row; the tooltip holds it whole.
  const QString text = failureText();
  failure_label_->setText(text);
  failure_label_->setToolTip(text);
}

void MainViewController::playerDidStats(TalvorPlayer*,
                                        const std::shared_ptr<TalvorPlayerStats>& stats) {
  // The captured shared pointer keeps the statistics alive until they are shown.
  QMetaObject::invokeMethod(
      this, [this, stats] { ShowStats(*stats); }, Qt::QueuedConnection);
}

void MainViewController::ShowStats(const TalvorPlayerStats& stats) {
  duration_time_value_label_->setText(QString::asprintf("%.0f sec", stats.durationTime()));
  // Bytes become bits and lose their fraction before the division: 156250 bytes per second are
  // 1250000 bits, shown as "1250.00 kbps".
  const float bits = static_cast<float>(static_cast<int64_t>(stats.bytePerSecond() * 8));
  byte_per_second_value_label_->setText(QString::asprintf("%.2f kbps", bits / 1000));
  latency_value_label_->setText(QString::asprintf("%.0f ms", stats.latency()));
  // The list may be missing, and single entries may be null; the three rows above are updated all
  // the same.
  const auto streams = stats.streams();
  if (!streams)
    return;
  for (const auto& stream : *streams) {
    if (!stream)
      continue;
    // The type picks the branch and the cast confirms it, so an entry whose class does not fit its
    // type is skipped.
    if (stream->type() == TalvorPlayerStatsStream::kAudio) {
      if (auto audio = std::dynamic_pointer_cast<TalvorPlayerStatsAudioStream>(stream))
        drop_frames_value_label_->setText(
            QString::asprintf("%lu", static_cast<unsigned long>(audio->dropFrames())));
    } else if (stream->type() == TalvorPlayerStatsStream::kVideo) {
      if (auto video = std::dynamic_pointer_cast<TalvorPlayerStatsVideoStream>(stream)) {
        fps_value_label_->setText(
            QString::asprintf("%ld", static_cast<long>(video->framePerSecond())));
        resolution_value_label_->setText(
            QString::asprintf("%lux%lu", static_cast<unsigned long>(video->width()),
                              static_cast<unsigned long>(video->height())));
        drop_frames_value_label_->setText(
            QString::asprintf("%lu", static_cast<unsigned long>(video->dropFrames())));
      }
    }
  }
}

void MainViewController::playerDidAudioWaveformData(TalvorPlayer*, int16_t level) {
  // Levels go to the graph even while it is hidden, so it already holds recent audio when a click
  // brings it up.
  QMetaObject::invokeMethod(
      this, [this, level] { audio_graph_->update(static_cast<int32_t>(level)); },
      Qt::QueuedConnection);
}

void MainViewController::playerDidFailWithError(TalvorPlayer*, const TalvorPlayerError&) {}
