/*
 * Checks that a log line is formatted, cut to a bounded length and passed to the installed
 * function, and that installing null sends later lines to standard error with a newline added.
 */
#include "log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collect is a plain function without context, so its lines land in a global that the test clears
// first.
std::vector<std::string> g_lines;

void Collect(const char* line) {
  g_lines.emplace_back(line);
}

TEST(LogTest, LinesGoToTheHostsFunctionThenBackToStandardError) {
  g_lines.clear();
  talvor::SetLogFunction(&Collect);
  talvor::Log("seek %lld to %lld", 8LL, 24LL);
  talvor::Log("%s", std::string(2000, 'x').c_str());  // Truncated, not overrun.
  talvor::SetLogFunction(nullptr);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  talvor::Log("after");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0], "seek 8 to 24");
  EXPECT_EQ(g_lines[1], std::string(1023, 'x'));
}

}  // namespace
