/*
 * Turns a rewrite's cost into the next due time: 0.4 s at a share of 0.02 gives 20 s after its
 * start.
 */
#include "rewrite_budget.h"

#include <time.h>

#include <algorithm>

namespace orvane {

void RewriteBudget::Spent(double started, double cost) { next_ = started + std::max(cost, 0.0) / share_; }

double ThreadCpuSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace orvane
