// The hostile suite's player (build/tests/hostile/hostile_player) as a child
// process: what it prints (pictures, audio frames, states), its resident
// memory and processor time read from /proc, its exit status and what it
// wrote to standard error (where sanitizers report).

#ifndef TESTS_HOSTILE_PLAYER_PROCESS_H_
#define TESTS_HOSTILE_PLAYER_PROCESS_H_

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile_test {

class PlayerProcess {
 public:
  // `arguments` follow the program name; `environment` entries (NAME=value)
  // are added to this process's own.
  PlayerProcess(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment);
  ~PlayerProcess();

  pid_t pid() const { return pid_; }
  int pictures() const { return pictures_; }
  int audio_frames() const { return audio_frames_; }
  bool keys_read() const { return keys_read_; }
  // A line to the player's input (it goes on after reading the keys).
  void Continue();
  // States reported since the last call (in order).
  std::vector<int> TakeStates();

  // From /proc: resident set in KiB, and user plus system time in seconds.
  int64_t ResidentKib() const;
  double CpuSeconds() const;

  // Closes the player's input (it then ends) and waits up to 30 s; the
  // wait status, or -1 when it had to be killed.
  int Finish();
  // Standard error so far.
  std::string ErrorText() const;

 private:
  void ReadOutput(int fd);

  pid_t pid_ = -1;
  int input_ = -1;
  std::string error_path_;
  std::atomic<int> pictures_{0};
  std::atomic<int> audio_frames_{0};
  std::atomic<bool> keys_read_{false};
  std::mutex mutex_;
  std::vector<int> states_;  // Guarded by mutex_.
  std::thread reader_;
  int status_ = -1;
  bool finished_ = false;
};

// True when any writable mapping of process `pid` holds `needle`.
bool MemoryHolds(pid_t pid, const std::string& needle);

}  // namespace hostile_test

#endif  // TESTS_HOSTILE_PLAYER_PROCESS_H_
