// The per-frame timeline: for every video frame a render took and every
// audio frame it played, the moments it passed each stage, on one monotonic
// clock (MonotonicNanoseconds; the video render's own clock reads the same
// steady clock). Tests, tools and benchmarks read it to see where the delay
// goes.
//
// Threads. Each ring has one writer: the video render thread for video, the
// output device's callback thread for audio. The writer neither allocates
// nor locks: every slot carries a sequence number that is odd while the slot
// is written, so a reader on any thread copies a record and then checks that
// the slot was not rewritten meanwhile. A reader that falls more than the
// capacity behind loses the oldest records (Read says so), never the writer's
// time.

#ifndef SDK_MEDIA_TIMELINE_H_
#define SDK_MEDIA_TIMELINE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace talvor {

// Nanoseconds of CLOCK_MONOTONIC (std::chrono::steady_clock on Linux).
int64_t MonotonicNanoseconds();

// What became of a video frame: flags, several may be set.
enum VideoFrameFlags : uint8_t {
  kVideoFrameKey = 1,        // A key frame (IDR, or AV1 sequence header).
  kVideoFrameDecoded = 2,    // Handed to the decoder.
  kVideoFramePicture = 4,    // The decoder gave a picture.
  kVideoFramePresented = 8,  // The picture was drawn and swapped.
  kVideoFrameDropped = 16,   // Discarded unseen by the lateness rule.
};

// Stamps are nanoseconds of the monotonic clock; 0 means "did not happen".
struct VideoFrameTimes {
  uint32_t rtp_timestamp = 0;
  uint8_t flags = 0;
  int64_t arrival_ns = 0;       // The frame's last packet was read from the connection.
  int64_t due_ns = 0;           // When the live schedule wanted it shown; 0 in playback.
  int64_t taken_ns = 0;         // The render took it from its queue.
  int64_t decode_start_ns = 0;  // Handed to the decoder.
  int64_t decode_end_ns = 0;    // The decoder returned.
  int64_t present_ns = 0;       // The buffer swap returned.
};

enum AudioFrameFlags : uint8_t {
  kAudioFramePlayed = 1,    // Decoded and handed to the device.
  kAudioFrameDropped = 2,   // Discarded by latency control.
  kAudioFrameUnderrun = 4,  // Not a frame: a device pull found nothing while playing.
};

struct AudioFrameTimes {
  uint32_t rtp_timestamp = 0;
  uint8_t flags = 0;
  int64_t arrival_ns = 0;  // The packet was read from the connection.
  int64_t due_ns = 0;      // When the live schedule wanted it to leave the player.
  // The moment its first sample goes to the device: the pull's time plus the
  // samples ahead of it in that pull. For an underrun, the pull's time.
  int64_t handed_ns = 0;
  // What the device buffers beyond that moment, as the device reports it
  // (SDL: its buffer size; a sound server's own buffering is not included).
  int64_t device_latency_ns = 0;
};

// A fixed ring of `Record`s (trivially copyable) with one writer and any
// number of readers. Records are numbered from 0 in the order written.
template <typename Record>
class TimelineRing {
  static_assert(std::is_trivially_copyable_v<Record>);

 public:
  explicit TimelineRing(size_t capacity)
      : capacity_(capacity), slots_(std::make_unique<Slot[]>(capacity)) {}

  TimelineRing(const TimelineRing&) = delete;
  TimelineRing& operator=(const TimelineRing&) = delete;

  size_t capacity() const { return capacity_; }

  // The writer's thread only.
  void Append(const Record& record) {
    const uint64_t index = written_.load(std::memory_order_relaxed);
    Slot& slot = slots_[index % capacity_];
    uint64_t words[kWords] = {};
    std::memcpy(words, &record, sizeof(Record));
    // Each word is a release store: a reader that sees one new word also
    // sees the odd sequence number stored before it.
    slot.sequence.store(2 * index + 1, std::memory_order_relaxed);
    for (size_t i = 0; i < kWords; ++i) {
      slot.words[i].store(words[i], std::memory_order_release);
    }
    slot.sequence.store(2 * index + 2, std::memory_order_release);
    written_.store(index + 1, std::memory_order_release);
  }

  // Any thread: how many records were ever written.
  uint64_t written() const { return written_.load(std::memory_order_acquire); }

  // Any thread: copies record `index`. False when it is not written yet or
  // has already been overwritten.
  bool Read(uint64_t index, Record* out) const {
    if (index >= written()) {
      return false;
    }
    const Slot& slot = slots_[index % capacity_];
    const uint64_t before = slot.sequence.load(std::memory_order_acquire);
    if (before != 2 * index + 2) {
      return false;
    }
    uint64_t words[kWords];
    for (size_t i = 0; i < kWords; ++i) {
      words[i] = slot.words[i].load(std::memory_order_acquire);
    }
    if (slot.sequence.load(std::memory_order_relaxed) != before) {
      return false;
    }
    std::memcpy(out, words, sizeof(Record));
    return true;
  }

 private:
  static constexpr size_t kWords = (sizeof(Record) + 7) / 8;
  struct Slot {
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> words[kWords] = {};
  };

  const size_t capacity_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<uint64_t> written_{0};
};

using VideoTimeline = TimelineRing<VideoFrameTimes>;
using AudioTimeline = TimelineRing<AudioFrameTimes>;

}  // namespace talvor

#endif  // SDK_MEDIA_TIMELINE_H_
