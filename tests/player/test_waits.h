// Helpers the player's GUI tests share: the process's thread count, and a
// wait that keeps Qt's events flowing.

#ifndef TESTS_PLAYER_TEST_WAITS_H_
#define TESTS_PLAYER_TEST_WAITS_H_

#include <dirent.h>

#include <QTest>

inline int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
  }
  return count;
}

// Waits (processing events) until `done` holds or about `ms` passes.
template <typename Done>
bool SpinUntil(Done done, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) {
      return true;
    }
    QTest::qWait(10);
  }
  return done();
}

#endif  // TESTS_PLAYER_TEST_WAITS_H_
