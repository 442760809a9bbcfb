#pragma once

namespace orvane::runner {

// Held by every running copy for its whole life, shared, so that a second copy starts normally
// while an updater can still tell that one runs (it would fail to take the lock exclusively).
class InstanceLock {
 public:
  InstanceLock();
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace orvane::runner
