/*
 * Runs the player as a child process with its standard input and output on pipes and its standard
 * error in a temporary file, and measures it from outside through /proc. A reader thread turns the
 * child's output lines into counters and a list of states, which the owner polls meanwhile.
 * Closing the child's input asks it to end; Finish does that, reaps the child and joins the
 * reader, and the destructor runs it before removing the error file.
 */
#include "player_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace hostile_test {

PlayerProcess::PlayerProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
  std::vector<std::string> words = {HOSTILE_PLAYER_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    // These pointers lead into the strings of `words`, which must not change or go away before the
    // spawn.
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // The given entries replace this process's entries of the same name.
  std::vector<std::string> variables = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so a given "LD_PRELOAD=x" replaces only that variable and not one
    // whose name merely starts the same.
    const std::string name = text.substr(0, text.find('=') + 1);
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& given) { return given.rfind(name, 0) == 0; })) {
      variables.push_back(text);
    }
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  char error_path[] = "/tmp/talvor-hostile-stderr.XXXXXX";
  const int error_fd = mkstemp(error_path);
  // Copied after mkstemp, which writes the real name over the Xs.
  error_path_ = error_path;
  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's pipe ends out of the child, which otherwise would hold its
  // own input open and never see it end. The dup2 copies on 0 to 2 stay open.
  if (error_fd < 0 || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // With this write end still open here, the reader would never reach end of file and the join in
  // Finish would hang.
  close(out[1]);
  close(error_fd);
  input_ = in[1];
  reader_ = std::thread([this, fd = out[0]] { ReadOutput(fd); });
}

PlayerProcess::~PlayerProcess() {
  Finish();
  unlink(error_path_.c_str());
}

void PlayerProcess::ReadOutput(int fd) {
  std::string pending;
  char buffer[4096];
  ssize_t n;
  // A read may stop inside a line, so the tail waits in `pending`: "status 3" and then "0 12\n"
  // count as 30 pictures and 12 audio frames.
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) {
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      int a = 0;
      int b = 0;
      if (sscanf(line.c_str(), "status %d %d", &a, &b) == 2) {
        pictures_ = a;
        audio_frames_ = b;
      } else if (line == "keys read") {
        keys_read_ = true;
      } else if (sscanf(line.c_str(), "state %d", &a) == 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        states_.push_back(a);
      }
    }
  }
  close(fd);
}

void PlayerProcess::Continue() {
  if (write(input_, "\n", 1) != 1) {
    return;
  }
}

std::vector<int> PlayerProcess::TakeStates() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> states;
  // The swap empties the list, so each call returns only the states reported since the one before.
  states.swap(states_);
  return states;
}

int64_t PlayerProcess::ResidentKib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // The value is in KiB; atoll skips the blanks before it and stops at the unit.
      return std::atoll(line.c_str() + 6);
    }
  }
  return 0;
}

double PlayerProcess::CpuSeconds() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) {
    return 0;
  }
  // Splitting starts after the last ')', since the name itself may hold blanks and parentheses.
  // With 100 ticks a second, utime 250 and stime 50 give 3.0 seconds.
  std::istringstream fields(text.substr(close_paren + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) {
      utime = std::atoll(field.c_str());
    } else if (index == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int PlayerProcess::Finish() {
  // Later calls return the stored status, because a reaped pid may already belong to another
  // process.
  if (finished_ || pid_ <= 0) {
    return status_;
  }
  finished_ = true;
  close(input_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      // -1 does not read as a normal exit, so a player that had to be killed fails the caller's
      // check.
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader_.join();
  status_ = status;
  return status_;
}

std::string PlayerProcess::ErrorText() const {
  std::ifstream file(error_path_);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool MemoryHolds(pid_t pid, const std::string& needle) {
  constexpr unsigned long kLargestRegion = 1ul << 30;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (memory < 0) {
    return false;
  }
  bool found = false;
  std::string line;
  std::vector<char> chunk;
  while (!found && std::getline(maps, line)) {
    unsigned long begin = 0;
    unsigned long end = 0;
    char permissions[8] = {};
    if (sscanf(line.c_str(), "%lx-%lx %7s", &begin, &end, permissions) != 3 ||
        permissions[0] != 'r' || permissions[1] != 'w' || line.find("[vvar") != std::string::npos ||
        end - begin > kLargestRegion) {
      continue;  // Sanitizer shadow reservations are terabytes of zeros.
    }
    // Overlapping steps, so a needle across a step boundary is seen.
    constexpr size_t kStep = 1 << 20;
    for (unsigned long at = begin; !found && at < end; at += kStep) {
      // Each read runs one needle length into the next step: an 11-byte needle starting at the
      // last byte of a step still lies whole in the chunk.
      const size_t size = std::min<size_t>(kStep + needle.size(), end - at);
      chunk.resize(size);
      const ssize_t got = pread(memory, chunk.data(), size, static_cast<off_t>(at));
      if (got <= 0) {
        continue;
      }
      // Only the bytes just read are searched, as the rest of the chunk may be left from an
      // earlier step.
      found = std::search(chunk.begin(), chunk.begin() + got, needle.begin(), needle.end()) !=
              chunk.begin() + got;
    }
  }
  close(memory);
  return found;
}

}  // namespace hostile_test
