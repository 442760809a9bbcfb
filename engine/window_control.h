#pragma once

namespace orvane::engine {

// The program's top-level window, as plugins may drive it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool IsMaximised() const = 0;
  virtual void SetMaximised(bool maximised) = 0;
};

}  // namespace orvane::engine
