#include "pull_stream.h"

namespace {

constexpr unsigned kStatsPeriodMs = 1000;

}  // namespace

void PullStream::RunStatsThread() {
  while (!leave_) {
    stats_event_->TimeWait(kStatsPeriodMs);
    DoStats();
  }
}

// Nothing to measure until the renders report.
void PullStream::DoStats() {}
