/*
 * Exercises method and event channels end to end, with both ends on one MessageHub and a queue
 * that the test drains by hand. A message sent from either end waits until RunUntilIdle, which
 * lets the tests observe order, lateness and loss without real threads. The two ends meet by using
 * the same channel name: handlers at the platform's end record or answer, and callbacks at the
 * application's end collect what comes back. The test of lost replies builds its own runner, hub
 * and channels, because it has to destroy them in a chosen order.
 */
#include <gtest/gtest.h>

#include <engine/event_channel.h>
#include <engine/message_hub.h>
#include <engine/method_channel.h>
#include <engine/testing/headless_host.h>

namespace orvane::engine {
namespace {

using testing::HeadlessHost;

class Channels : public ::testing::Test {
 protected:
  // Calls `method` from the application's end and runs the queue until the answer is in.
  MethodResponse Call(const std::string& method, const EncodableValue& arguments = EncodableValue()) {
    std::optional<MethodResponse> answer;
    caller.InvokeMethod(method, arguments, [&](MethodResponse response) { answer = std::move(response); });
    host.RunUntilIdle();
    EXPECT_TRUE(answer.has_value()) << method;
    // The failed expectation above does not stop the test, so a missing answer is replaced by
    // Dropped() and the caller still has a response to inspect.
    return answer.value_or(MethodResponse::Dropped());
  }

  // Declared before the channels and so destroyed after them, since both are built on messengers
  // that belong to its hub.
  HeadlessHost host;
  MethodChannel caller{host.app(), "test.channel"};
  MethodChannel served{host.hub.platform(), "test.channel"};
};

TEST_F(Channels, AnswersSuccessErrorNotImplementedAndDropped) {
  // Lets a result outlive its handler's call. Without it the "keep" call would end like "drop",
  // answered as dropped when the result is destroyed.
  std::unique_ptr<MethodResult> kept;
  served.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    const std::string& name = call.method_name();
    if (name == "echo") result->Success(call.arguments());
    if (name == "fail") result->Error("bad_argument", "Argument invalide.", 7);
    if (name == "unknown") result->NotImplemented();
    if (name == "twice") {
      result->Success(1);
      // The first answer settles the call, so this error changes nothing: the caller still reads
      // 1.
      result->Error("late", "ignored");
    }
    if (name == "keep") kept = std::move(result);
    // "drop" lets the result go unanswered.
  });

  EXPECT_EQ(Call("echo", EncodableMap{{"a", 1}}).value(), EncodableValue(EncodableMap{{"a", 1}}));
  const MethodResponse failure = Call("fail");
  EXPECT_EQ(failure.kind(), MethodResponse::Kind::error);
  EXPECT_EQ(failure.error(), (MethodError{"bad_argument", "Argument invalide.", 7}));
  EXPECT_EQ(Call("unknown").kind(), MethodResponse::Kind::notImplemented);
  EXPECT_EQ(Call("drop").kind(), MethodResponse::Kind::dropped);
  EXPECT_EQ(Call("twice").value(), EncodableValue(1));

  // Draining the queue brings no answer while the result is kept. Once the result is used, long
  // after its handler returned, the reply needs a second drain to reach the caller.
  std::optional<MethodResponse> late;
  caller.InvokeMethod("keep", {}, [&](MethodResponse response) { late = std::move(response); });
  host.RunUntilIdle();
  EXPECT_FALSE(late.has_value());
  kept->Success("plus tard");
  host.RunUntilIdle();
  EXPECT_EQ(late->value(), EncodableValue("plus tard"));
}

TEST_F(Channels, ANameWithoutHandlerIsNotImplemented) {
  EXPECT_EQ(Call("anything").kind(), MethodResponse::Kind::notImplemented);
  served.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });
  // Null withdraws the handler, so the name behaves as it did before one was set.
  served.SetMethodCallHandler(nullptr);
  EXPECT_EQ(Call("anything").kind(), MethodResponse::Kind::notImplemented);
}

TEST_F(Channels, AChannelRemovesItsHandlerWhenItGoes) {
  {
    // Shares its name with `served`, which has no handler in this test. If the handler outlived
    // this scope, the call below would succeed instead.
    MethodChannel short_lived(host.hub.platform(), "test.channel");
    short_lived.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->Success(); });
  }
  EXPECT_EQ(Call("anything").kind(), MethodResponse::Kind::notImplemented);
}

TEST_F(Channels, DeliversLaterAndInOrder) {
  std::vector<std::string> seen;
  served.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    seen.push_back(call.method_name());
    result->Success();
  });
  caller.InvokeMethod("first");
  caller.InvokeMethod("second");
  EXPECT_TRUE(seen.empty()) << "a message must never be handled inside the sender's call";
  host.RunUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Channels, AnEventSentBeforeTheAnswerArrivesFirst) {
  EventChannel events(host.hub.platform(), "test.events");
  std::unique_ptr<EventSink> sink;
  events.SetStreamHandler({.on_listen = [&](const EncodableValue&, std::unique_ptr<EventSink> s) {
                             sink = std::move(s);
                             return std::optional<MethodError>();
                           }});
  served.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    // The event and the answer use different channels but pass through the same hub, so the order
    // of sending decides the order of arrival.
    sink->Success("state");
    result->Success("answer");
  });

  std::vector<std::string> arrivals;
  EventStreamClient stream(host.app(), "test.events");
  stream.Listen({}, {.on_event = [&](const EncodableValue& e) { arrivals.push_back(*e.GetIf<std::string>()); }});
  // The listen has to be delivered before the call is made: it is what fills `sink`, which the
  // method handler uses without a check.
  host.RunUntilIdle();
  caller.InvokeMethod("go", {}, [&](MethodResponse r) { arrivals.push_back(*r.value().GetIf<std::string>()); });
  host.RunUntilIdle();
  EXPECT_EQ(arrivals, (std::vector<std::string>{"state", "answer"}));
}

// A reply that can no longer arrive reaches its sender as dropped, whatever took it away, so that
// whoever waits for it is never left waiting.
TEST(LostReplies, ReachTheSenderAsDropped) {
  // A reply can be lost before the call reaches its handler, while the handler's side still holds
  // the result, or after it was given but before the queue delivers it.
  enum class Loss { hubBeforeDelivery, resultKeptPastTheHub, queueHoldingTheReply };
  for (const Loss loss : {Loss::hubBeforeDelivery, Loss::resultKeptPastTheHub, Loss::queueHoldingTheReply}) {
    SCOPED_TRACE(static_cast<int>(loss));
    std::optional<MethodResponse> answer;
    std::unique_ptr<MethodResult> kept;
    auto runner = std::make_unique<testing::ManualTaskRunner>();
    auto hub = std::make_unique<MessageHub>(*runner);
    auto served = std::make_unique<MethodChannel>(hub->platform(), "test.channel");
    served->SetMethodCallHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult> result) { kept = std::move(result); });
    MethodChannel caller(hub->application(), "test.channel");
    caller.InvokeMethod("call", {}, [&](MethodResponse response) { answer = std::move(response); });
    // In the first case the queue is never drained, so the handler has not run and `kept` is still
    // null.
    if (loss != Loss::hubBeforeDelivery) runner->RunUntilIdle();
    if (loss == Loss::queueHoldingTheReply) kept->Success("trop tard");
    EXPECT_FALSE(answer.has_value());

    // The order makes the cases. The hub goes while `kept` is alive, giving a result that outlives
    // its hub, and the runner goes last because the hub was built on it and its queue may hold the
    // reply. Nothing is drained here, so destruction alone must produce the dropped answer.
    served.reset();
    hub.reset();
    kept.reset();
    runner.reset();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind(), MethodResponse::Kind::dropped);
  }
}

class EventStreams : public ::testing::Test {
 protected:
  EventStreams() {
    channel.SetStreamHandler({
        .on_listen = [this](const EncodableValue& arguments, std::unique_ptr<EventSink> sink) {
          log.push_back("listen");
          // A refusal returns before the sink is stored, so `sinks` holds those of accepted
          // listens only.
          if (arguments == EncodableValue("refuse")) return std::optional<MethodError>({"no", "Refusé.", {}});
          sinks.push_back(std::move(sink));
          return std::optional<MethodError>();
        },
        .on_cancel = [this](const EncodableValue&) {
          log.push_back("cancel");
          return std::optional<MethodError>();
        },
    });
  }

  // Writes to the same log as the handlers above, so one list shows how both ends interleave.
  // Events must be strings, as the pointer from GetIf is used unchecked.
  EventStreamClient::Callbacks Recorder() {
    return {.on_event = [this](const EncodableValue& e) { log.push_back("event " + *e.GetIf<std::string>()); },
            .on_error = [this](const MethodError& e) { log.push_back("error " + e.code); },
            .on_end = [this] { log.push_back("end"); }};
  }

  HeadlessHost host;
  EventChannel channel{host.hub.platform(), "test.events"};
  std::vector<std::unique_ptr<EventSink>> sinks;
  std::vector<std::string> log;
};

TEST_F(EventStreams, CarryEventsErrorsAndTheEnd) {
  EventStreamClient stream(host.app(), "test.events");
  stream.Listen({}, Recorder());
  host.RunUntilIdle();
  sinks.at(0)->Success("a");
  sinks.at(0)->Error("oops", "Erreur.");
  sinks.at(0)->EndOfStream();
  // The end closes the sink, so this event never reaches the log, and the client stops listening
  // without a Cancel.
  sinks.at(0)->Success("after the end");
  host.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"listen", "event a", "error oops", "end"}));
  EXPECT_FALSE(stream.listening());
}

TEST_F(EventStreams, ANewListenReplacesTheSinkWithoutACancel) {
  EventStreamClient first(host.app(), "test.events");
  first.Listen({}, Recorder());
  host.RunUntilIdle();
  first.Listen({}, Recorder());
  host.RunUntilIdle();
  // The replaced sink is still owned here and can be called, but what it sends reaches nobody;
  // only the second one feeds the listener.
  sinks.at(0)->Success("old");
  sinks.at(1)->Success("new");
  host.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"listen", "listen", "event new"}));
}

TEST_F(EventStreams, CancelSilencesTheSinkAndARefusalIsAnError) {
  EventStreamClient stream(host.app(), "test.events");
  stream.Listen({}, Recorder());
  host.RunUntilIdle();
  stream.Cancel();
  host.RunUntilIdle();
  sinks.at(0)->Success("unheard");
  host.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"listen", "cancel"}));

  std::optional<MethodResponse> refusal;
  // The last callback receives the reply to the listen itself, which carries the error returned by
  // on_listen.
  stream.Listen("refuse", Recorder(), [&](MethodResponse r) { refusal = std::move(r); });
  host.RunUntilIdle();
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->error().code, "no");
}

}  // namespace
}  // namespace orvane::engine
