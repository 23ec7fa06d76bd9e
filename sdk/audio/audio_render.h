// AudioRender: buffers, paces and plays audio frames. Minimal until the audio
// pipeline lands: it owns and frees what it is handed and plays nothing.

#ifndef SDK_AUDIO_AUDIO_RENDER_H_
#define SDK_AUDIO_AUDIO_RENDER_H_

#include <atomic>
#include <cstdint>

#include "packet.h"

// What the statistics thread reads from the audio render.
struct AudioRenderStats {
  float play_time;  // Seconds played.
  float buffered;   // Seconds received but not yet played.
  int64_t dropped_frames;
};

class AudioRender {
 public:
  bool Init();
  void UnInit();
  void Stop();
  void SetBufferTime(int ms) { buffer_time_ = static_cast<float>(ms) / 1000.0f; }
  float buffer_time() const { return buffer_time_; }
  void set_finish(bool finish) { finish_ = finish; }
  bool Finish() const { return finish_; }
  // Playback timeline from the session description, in 48 kHz RTP units.
  void SetTimeline(int64_t presentation_start, int64_t range_start, int64_t range_end) {
    (void)presentation_start;
    (void)range_start;
    (void)range_end;
  }
  AudioRenderStats stats() const { return {}; }

 private:
  float buffer_time_ = 0;
  std::atomic<bool> finish_{false};
};

#endif  // SDK_AUDIO_AUDIO_RENDER_H_
