/*
 * Folds pokes into one flag under the mutex; Stop sets a second flag, which wins over a pending
 * poke, then joins the thread.
 */
#include "fragment_keeper.h"

namespace orvane {

FragmentKeeper::FragmentKeeper(std::function<void()> work) : work_(std::move(work)), thread_([this] { Run(); }) {}

FragmentKeeper::~FragmentKeeper() { Stop(); }

void FragmentKeeper::Poke() {
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  wake_.notify_one();
}

void FragmentKeeper::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void FragmentKeeper::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return poked_ || stopping_; });
    if (stopping_) return;
    // Cleared before work_ runs, so a poke during the run brings another.
    poked_ = false;
    lock.unlock();
    work_();
    lock.lock();
  }
}

}  // namespace orvane
