#pragma once

#include <orvane_capture/native/foundation/unique_fd.h>

namespace orvane::runner {

// Held by every running copy for its whole life, shared, so that a second copy starts normally
// while an updater can still tell that one runs (it would fail to take the lock exclusively).
class InstanceLock {
 public:
  InstanceLock();

  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace orvane::runner
