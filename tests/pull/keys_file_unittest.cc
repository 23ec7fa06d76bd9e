// The key sheet setting is read once per process: each case runs in a child.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "keys_obfuscator.h"

namespace {

// What one child reported: two key values from its result pipe and the text it printed on standard
// error.
struct ChildResult {
  std::string pull_key;  // What GetStreamingPullKey gave.
  // The first 32 bytes, or empty if the child sent fewer than 96 in all.
  std::string hmac_linux;
  std::string stderr_text;
};

// Reads until end of file, which comes only when every write end of the pipe is closed, or until
// an error.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Forks a child that sets the variable before its first key request, then sends 64 bytes of pull
// key and 32 bytes of HMAC key with no separator. The parent splits them by position. A null path
// runs the child with the variable unset.
ChildResult RunWithKeyFile(const char* path) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    if (path != nullptr) {
      setenv("TALVOR_KEY_FILE", path, 1);
    } else {
      unsetenv("TALVOR_KEY_FILE");
    }
    char pull[128] = {}, hmac[128] = {};
    GetStreamingPullKey("0.1", pull);
    GetStreamingHMACKey("LINUX", "0.1", hmac);
    // Fixed lengths keep zero bytes, which a raw key may contain, and keep the split at 64 valid.
    const std::string result = std::string(pull, 64) + std::string(hmac, 32);
    (void)!write(out[1], result.data(), result.size());
    // Leaves without exit handlers or flushing stdio buffers copied from the parent, which could
    // print the test output twice.
    _exit(0);
  }
  // The parent must drop its own write ends, or ReadAll would never see the end of either pipe.
  close(out[1]);
  close(err[1]);
  const std::string result = ReadAll(out[0]);
  ChildResult child{result.substr(0, 64), result.size() >= 96 ? result.substr(64, 32) : "",
                    ReadAll(err[0])};
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // False if a signal ended the child, so a crash while loading a sheet fails the test.
  EXPECT_TRUE(WIFEXITED(status));
  return child;
}

std::string TestSheet() {
  return std::string(TALVOR_SOURCE_DIR) + "/tests/pull/data/test-keys.json";
}

TEST(KeyFileTest, ASheetReplacesTheBuiltInValues) {
  const ChildResult child = RunWithKeyFile(TestSheet().c_str());
  EXPECT_EQ(child.pull_key, "TestPullKey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(child.hmac_linux, std::string(32, '\x04'));
  EXPECT_EQ(child.stderr_text, "");
}

TEST(KeyFileTest, AnUnusableSheetIsReportedAndTheBuiltInValuesStay) {
  // The reference comes from a run without a sheet, so no built-in value has to be written here.
  const ChildResult built_in = RunWithKeyFile(nullptr);
  ASSERT_EQ(built_in.pull_key.size(), 64u);

  const std::string dir = testing::TempDir();
  struct Case {
    const char* name;
    std::string content;  // Empty: the file does not exist.
  } cases[] = {
      {"missing.json", ""},
      {"not-json.json", "{ this is not json"},
      {"short-key.json", R"({"apiVersion":"0.1","streamingKey":"abc"})"},
      {"wrong-version.json", R"({"apiVersion":"0.2"})"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    // Removes a file left by an earlier run; otherwise the missing-file case could find one.
    unlink(path.c_str());
    if (!c.content.empty()) {
      // The temporary stream is closed at the end of this statement, so the content is on file
      // before the child opens it.
      std::ofstream(path) << c.content;
    }
    const ChildResult child = RunWithKeyFile(path.c_str());
    EXPECT_EQ(child.pull_key, built_in.pull_key) << c.name;
    EXPECT_NE(child.stderr_text.find(path), std::string::npos)
        << c.name << ": " << child.stderr_text;
    EXPECT_NE(child.stderr_text.find("built-in"), std::string::npos) << c.name;
  }

  // A sheet with one platform's key missing is refused whole.
  std::ifstream sheet(TestSheet());
  std::string text((std::istreambuf_iterator<char>(sheet)), std::istreambuf_iterator<char>());
  // Renames the entry while the text stays valid JSON, so the refusal is due to the absent LINUX
  // key and not to a parse error.
  text.replace(text.find("\"LINUX\""), 7, "\"LINUS\"");
  const std::string path = dir + "/no-linux.json";
  std::ofstream(path) << text;
  const ChildResult child = RunWithKeyFile(path.c_str());
  EXPECT_EQ(child.pull_key, built_in.pull_key);
  // Nothing secret is printed: neither the sheet's keys nor the built-in ones.
  EXPECT_EQ(child.stderr_text.find("TestPullKey"), std::string::npos);
  // A prefix of 16 characters also catches a key that was printed only in part.
  EXPECT_EQ(child.stderr_text.find(built_in.pull_key.substr(0, 16)), std::string::npos);
}

}  // namespace
