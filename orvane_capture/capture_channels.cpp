/*
 * Keeps one process-wide record of the engine's messenger and textures, and fans the events of a
 * single state subscription out to the registered receivers. An install first tears down what was
 * there, listen() then opens the subscription on the current messenger, and each event, error or
 * end passes through deliver(). Receivers live apart from the install: they survive an uninstall,
 * but hear nothing from a new messenger until listen() is called again. Nothing here locks, so all
 * of it has to stay on one thread.
 */
#include "capture_channels.h"

#include <QObject>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include <engine/host/application_host.h>

using orvane::engine::BinaryMessenger;
using orvane::engine::EncodableValue;
using orvane::engine::EventStreamClient;
using orvane::engine::MethodError;
using orvane::engine::MethodResponse;
using orvane::engine::TextureLookup;

namespace {

struct Channels {
  BinaryMessenger* messenger = nullptr;
  TextureLookup* textures = nullptr;
  std::unique_ptr<EventStreamClient> subscription;
  bool subscribed = false;
  std::map<int, CaptureChannels::Receiver> receivers;
  int nextToken = 1;
  // Tells an install apart from the ones before it, so an old root view cannot uninstall it.
  unsigned generation = 0;

  ~Channels() {
    // At exit the engine is gone: cancelling would write into a dead messenger.
    if (subscription) subscription->Abandon();
  }
};

// Built on first use, so no other file's static initialisation can reach it too early.
Channels& channels() {
  static Channels shared;
  return shared;
}

// Each receiver registered when the event arrives, unless an earlier one removed it meanwhile.
template <typename Call>
void deliver(const Call& call) {
  // The tokens are copied first because a receiver may change the map while it runs, which could
  // invalidate an iterator. With tokens 1, 2 and 3, if 1 removes 2, the lookup of 2 fails and 3 is
  // still called.
  std::vector<int> tokens;
  for (const auto& [token, receiver] : channels().receivers) tokens.push_back(token);
  for (int token : tokens) {
    auto found = channels().receivers.find(token);
    if (found == channels().receivers.end()) continue;
    // A copy: the receiver may remove itself while it runs.
    const CaptureChannels::Receiver receiver = found->second;
    call(receiver);
  }
}

}  // namespace

void CaptureChannels::install(orvane::engine::ApplicationHost& host) {
  install(host.messenger, host.textures);
  if (host.root_view == nullptr) return;
  // Read after the install above has raised it, so the lambda holds the number of this very
  // install. If that went from 4 to 6 and a later install makes it 8, the old view's end compares
  // 8 with 6 and does nothing.
  const unsigned generation = channels().generation;
  QObject::connect(host.root_view, &QObject::destroyed, [generation] {
    if (channels().generation == generation) uninstall();
  });
}

void CaptureChannels::install(BinaryMessenger* messenger, TextureLookup* textures) {
  // Clears `subscribed` too, without which listen() would refuse to subscribe on the new
  // messenger.
  uninstall();
  channels().messenger = messenger;
  channels().textures = textures;
  ++channels().generation;
}

void CaptureChannels::uninstall() {
  Channels& state = channels();
  // Unlike the exit path, this cancels through the old messenger, which must therefore still be
  // alive here.
  state.subscription.reset();
  state.subscribed = false;
  state.messenger = nullptr;
  state.textures = nullptr;
  ++state.generation;
}

BinaryMessenger* CaptureChannels::messenger() { return channels().messenger; }

TextureLookup* CaptureChannels::textures() { return channels().textures; }

unsigned CaptureChannels::generation() { return channels().generation; }

int CaptureChannels::addReceiver(Receiver receiver) {
  // Tokens only count up, so a stale one cannot remove a receiver added later.
  const int token = channels().nextToken++;
  channels().receivers.emplace(token, std::move(receiver));
  return token;
}

void CaptureChannels::removeReceiver(int token) { channels().receivers.erase(token); }

void CaptureChannels::listen() {
  Channels& state = channels();
  // Without a messenger the flag stays down, so a call made before install() can be repeated
  // afterwards and take effect.
  if (state.subscribed || state.messenger == nullptr) return;
  // Neither a refusal nor the end of the stream lowers this again; uninstall() does.
  state.subscribed = true;
  state.subscription = std::make_unique<EventStreamClient>(*state.messenger, kCaptureStateChannel);
  state.subscription->Listen(EncodableValue(),
                             {.on_event =
                                  [](const EncodableValue& event) {
                                    deliver([&](const Receiver& receiver) {
                                      if (receiver.on_event) receiver.on_event(event);
                                    });
                                  },
                              .on_error =
                                  [](const MethodError& error) {
                                    deliver([&](const Receiver& receiver) {
                                      if (receiver.on_error) receiver.on_error(error);
                                    });
                                  },
                              .on_end =
                                  [] {
                                    deliver([](const Receiver& receiver) {
                                      if (receiver.on_end) receiver.on_end();
                                    });
                                  }},
                             [](MethodResponse response) {
                               // A refused listen is an error of every stream.
                               if (response.kind() != MethodResponse::Kind::error) return;
                               deliver([&](const Receiver& receiver) {
                                 if (receiver.on_error) receiver.on_error(response.error());
                               });
                             });
}
