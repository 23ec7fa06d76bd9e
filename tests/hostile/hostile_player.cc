// The player under test of the hostile-peer suite, as a process of its own so
// that its memory, processor time, crashes and sanitizer reports are its
// alone: the engine (PullStream with both renders and the FFmpeg decoder)
// playing from 127.0.0.1:PORT.
//
//   hostile_player PORT H264|AV1 [HELD_FILES]
//
// With TALVOR_KEY_FILE set it first reads the key sheet, prints "keys read"
// and waits for a line on its standard input. Then it prints
// "status PICTURES AUDIO_FRAMES" every 50 ms and "state S" for each
// state the engine or a render reports, on standard output; ends cleanly
// when its standard input closes.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "e2e_harness.h"
#include "globals.h"
#include "keys_obfuscator.h"

namespace {

// A host that already holds `count` open files.
std::vector<int> HoldFiles(int count) {
  rlimit limit = {};
  getrlimit(RLIMIT_NOFILE, &limit);
  const auto wanted = static_cast<rlim_t>(count) + 256;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<int> held;
  const int null_fd = open("/dev/null", O_RDONLY);
  while (null_fd >= 0 && static_cast<int>(held.size()) < count) {
    const int fd = dup(null_fd);
    if (fd < 0) {
      break;
    }
    held.push_back(fd);
  }
  if (null_fd >= 0) {
    close(null_fd);
  }
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: hostile_player PORT H264|AV1 [HELD_FILES]\n");
    return 2;
  }
  const std::vector<int> held = HoldFiles(argc > 3 ? atoi(argv[3]) : 0);
  e2e_test::SetUpProcess();
  if (getenv("TALVOR_KEY_FILE") != nullptr) {
    // Reads the key sheet, then waits for a line: the suite looks through
    // this process's memory for the sheet's text meanwhile.
    char key[256] = {};
    GetStreamingKey("0.1", key);
    explicit_bzero(key, sizeof(key));
    printf("keys read\n");
    fflush(stdout);
    char line[8];
    if (read(STDIN_FILENO, line, sizeof(line)) <= 0) {
      return 1;
    }
  }
  talvor::SetServiceHost("127.0.0.1");
  talvor::SetServicePort(static_cast<uint16_t>(atoi(argv[1])));
  const talvor::VideoCodingFormat format = strcmp(argv[2], "AV1") == 0
                                               ? talvor::VideoCodingFormat::AV1
                                               : talvor::VideoCodingFormat::H264;
  int status = 0;
  {
    e2e_test::Playing playing;
    if (!playing.Start(format)) {
      fprintf(stderr, "hostile_player: the engine did not start\n");
      status = 1;
    }
    size_t states_printed = 0;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    while (status == 0) {
      const std::vector<std::pair<int, double>> states = playing.player.states();
      for (; states_printed < states.size(); ++states_printed) {
        printf("state %d\n", states[states_printed].first);
      }
      printf("status %d %d\n", playing.viewer.pictures(), playing.viewer.audio_frames_played());
      fflush(stdout);
      if (poll(&input, 1, 50) > 0) {  // A signal (the clock step) interrupts it.
        char discard[64];
        if (read(STDIN_FILENO, discard, sizeof(discard)) <= 0) {
          break;
        }
      }
    }
    playing.End();
  }
  for (const int fd : held) {
    close(fd);
  }
  return status;
}
