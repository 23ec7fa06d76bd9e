// A 10 s recording (two windows, 0 to 8 s and 8 to 10 s) from the
// development service on 127.0.0.1, sent in bursts or at real-time pace,
// played as a person watches it: decoded by FFmpeg, drawn into a real
// 320x240 window under Xvfb on the steady clock, its sound through SDL. The
// end-to-end test checks what it shows; the bench times how it shows it.

#ifndef TESTS_E2E_WATCHED_RECORDING_H_
#define TESTS_E2E_WATCHED_RECORDING_H_

#include <cstdint>
#include <memory>
#include <string>

#include "e2e_harness.h"
#include "service_config.h"

namespace e2e_test {

inline constexpr int kRecordingFps = 30;
inline constexpr int kRecordingMs = 10000;
inline constexpr int kRecordingPictures = kRecordingMs / 1000 * kRecordingFps;

class WatchedRecording {
 public:
  WatchedRecording(service::media::RecordingPace pace, talvor::VideoCodingFormat format);

  // Plays the recording until the player reports it stopped, then ends the
  // player; false, with the reason in `failure`, when it could not.
  bool Play(std::string* failure);

  const handshake_test::Service& service() const { return *service_; }
  // What was shown and heard, and the player's states and statistics.
  const Playing& playing() const { return playing_; }

 private:
  const talvor::VideoCodingFormat format_;
  std::unique_ptr<handshake_test::Service> service_;
  Playing playing_;
};

}  // namespace e2e_test

#endif  // TESTS_E2E_WATCHED_RECORDING_H_
