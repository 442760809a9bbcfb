#pragma once

#include <functional>
#include <optional>
#include <string>

#include "standard_codec.h"

namespace orvane::engine {

// The single answer to one message. Letting it go unanswered tells the sender that the reply was
// dropped (nullopt), which is not the same as an empty reply ("not implemented").
class BinaryReply {
 public:
  using Callback = std::function<void(std::optional<BinaryMessage>)>;

  BinaryReply() = default;
  explicit BinaryReply(Callback callback) : callback_(std::move(callback)) {}
  BinaryReply(BinaryReply&& other) noexcept : callback_(std::exchange(other.callback_, nullptr)) {}
  BinaryReply& operator=(BinaryReply&& other) noexcept {
    if (this != &other) {
      Drop();
      callback_ = std::exchange(other.callback_, nullptr);
    }
    return *this;
  }
  BinaryReply(const BinaryReply&) = delete;
  BinaryReply& operator=(const BinaryReply&) = delete;
  ~BinaryReply() { Drop(); }

  // Answers once; later calls do nothing.
  void Send(BinaryMessage reply) {
    if (auto callback = std::exchange(callback_, nullptr)) callback(std::move(reply));
  }
  bool pending() const { return static_cast<bool>(callback_); }

 private:
  void Drop() {
    if (auto callback = std::exchange(callback_, nullptr)) callback(std::nullopt);
  }

  Callback callback_;
};

using BinaryMessageHandler = std::function<void(BinaryMessage message, BinaryReply reply)>;
using BinaryReplyHandler = BinaryReply::Callback;

// One end of the channels between the application and the platform side. Messages reach the
// handler of the same channel name at the other end, later, on the platform thread.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // `on_reply` gets the answer on the platform thread; without a handler at the other end the
  // answer is an empty message.
  virtual void Send(const std::string& channel, BinaryMessage message,
                    BinaryReplyHandler on_reply = nullptr) = 0;
  // A null handler removes the channel's handler. Platform thread only.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace orvane::engine
