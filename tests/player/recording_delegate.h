// A delegate that records what the player tells it, from any thread, and
// lets a test wait for it.

#ifndef TESTS_PLAYER_RECORDING_DELEGATE_H_
#define TESTS_PLAYER_RECORDING_DELEGATE_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "talvor/talvorplayer_objects.h"

// Collects the player's callbacks into lists and counters behind one mutex, and wakes waiting
// tests after each change. The callbacks pass their change to Record, the getters return copies
// taken under the same lock, and WaitFor runs a test's condition over those getters until it holds
// or time runs out.
class RecordingDelegate : public TalvorPlayerDelegate {
 public:
  // The numbers are copied when the callback runs, while the stream list is shared through its
  // pointer.
  struct StatsSnapshot {
    std::shared_ptr<const TalvorPlayerStreamList> streams;
    double latency = 0;
    uint64_t byte_per_second = 0;
  };

  void playerDidChangeState(TalvorPlayer*, int64_t state) override {
    Record([&] { states_.push_back(state); });
  }
  void playerDidFailWithError(TalvorPlayer*, const TalvorPlayerError&) override {
    Record([&] { ++errors_; });
  }
  void playerDidStats(TalvorPlayer*, const std::shared_ptr<TalvorPlayerStats>& stats) override {
    // Read before Record takes the lock, so calls into the stats object never run while mutex_ is
    // held.
    StatsSnapshot snapshot{stats->streams(), stats->latency(), stats->bytePerSecond()};
    Record([&] {
      stats_.push_back(snapshot);
      last_stats_ = stats;
    });
  }
  void playerDidAudioWaveformData(TalvorPlayer*, int16_t) override {
    Record([&] { ++levels_; });
  }
  void playerDidFailToConnect(TalvorPlayer*,
                              const TalvorPlayerConnectionFailure& failure) override {
    Record([&] { failures_.push_back(failure); });
  }
  std::vector<TalvorPlayerConnectionFailure> failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

  std::vector<int64_t> states() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }
  std::vector<StatsSnapshot> stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
  }
  std::shared_ptr<TalvorPlayerStats> last_stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_stats_;
  }
  int levels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return levels_;
  }
  int errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

  // Waits until `done` holds (checked under the lock) or `timeout` passes.
  bool WaitFor(std::function<bool(const RecordingDelegate&)> done,
               std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      // The condition calls getters that lock mutex_ themselves, and a std::mutex cannot be locked
      // twice by one thread, so it is released here and taken again before wait_for goes on.
      lock.unlock();
      const bool result = done(*this);
      lock.lock();
      return result;
    });
  }

 private:
  void Record(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change();
    }
    // Notified after the inner scope has released the lock, so a woken waiter need not block on
    // it.
    changed_.notify_all();
  }

  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int64_t> states_;
  std::vector<TalvorPlayerConnectionFailure> failures_;
  std::vector<StatsSnapshot> stats_;
  std::shared_ptr<TalvorPlayerStats> last_stats_;
  int levels_ = 0;
  int errors_ = 0;
};

#endif  // TESTS_PLAYER_RECORDING_DELEGATE_H_
