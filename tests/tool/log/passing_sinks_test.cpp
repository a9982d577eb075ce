// The sinks that hand records on to others: the forwarding sink, the
// filter, the flush after each message and the fan-out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flush_each.h"
#include "log_filter.h"
#include "sink_fixtures.h"

namespace zu::test {
namespace {

using logread::LogSink;

// Notes each event it takes by its name, and its end.
class Recorder : public LogSink {
 public:
  // Keeps the line's text along with the event, so a test can tell which of several messages got
  // through.
  void message(const logread::LogMessage &message) override { events.push_back("message " + std::string(message.line)); }
// ZU_LOG_SINK_EVENTS applies this macro to each event in its list, giving one override per event
// that notes the event's name. An event added to the list is recorded, fed and expected without a
// change here.
#define ZU_RECORD_EVENT(event, Record) \
  void event(const logread::Record &) override { events.push_back(#event); }
  ZU_LOG_SINK_EVENTS(ZU_RECORD_EVENT)
#undef ZU_RECORD_EVENT
  bool end() override {
    events.push_back("end");
    return ended;
  }

  std::vector<std::string> events;
  // What end() returns; a test sets it to false to play a sink that fails.
  bool ended = true;
};

// One record of each kind, then the end; the events a recorder notes of
// them.
bool feed_every_event(LogSink &sink, Messages &messages) {
  sink.message(messages.make("zudpd=1,30"));
// Each record is default-constructed: these tests look at which events arrive, not at what they
// hold.
#define ZU_FEED_EVENT(event, Record) sink.event(logread::Record{});
  ZU_LOG_SINK_EVENTS(ZU_FEED_EVENT)
#undef ZU_FEED_EVENT
  return sink.end();
}
// Built from the same list as the feeding function, so the expected order is the order fed: the
// message, the events as listed, then the end.
std::vector<std::string> every_event() {
  std::vector<std::string> events{"message zudpd=1,30"};
#define ZU_NAME_EVENT(event, Record) events.push_back(#event);
  ZU_LOG_SINK_EVENTS(ZU_NAME_EVENT)
#undef ZU_NAME_EVENT
  events.push_back("end");
  return events;
}

TEST(PassingSinks, HandEveryEventOnAndTheEndsResult) {
  const struct {
    const char *name;
    // Every case gets the stream, but only the flushing sink uses it.
    std::function<std::unique_ptr<LogSink>(LogSink &next, FILE *out)> make;
  } cases[] = {
      {"forwarding", [](LogSink &next, FILE *) { return std::make_unique<logread::ForwardingSink>(next); }},
      {"a filter that selects all",
       [](LogSink &next, FILE *) { return std::make_unique<tool::FilterSink>(tool::MessageFilter{}, next); }},
      {"flush each", [](LogSink &next, FILE *out) { return std::make_unique<tool::FlushEach>(next, out); }},
      {"a fan of one",
       [](LogSink &next, FILE *) { return std::make_unique<logread::SinkFan>(std::vector<LogSink *>{&next}); }},
  };
  for (const auto &c : cases) {
    for (bool ended : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (ended ? "" : ", the next sink failing"));
      Messages messages;
      MemoryStream out;
      Recorder next;
      next.ended = ended;
      // Declared after the recorder and the stream, the sink is destroyed before them, so what it
      // was built on outlives it.
      std::unique_ptr<LogSink> sink = c.make(next, out.file());
      EXPECT_EQ(feed_every_event(*sink, messages), ended);
      EXPECT_EQ(next.events, every_event());
    }
  }
}

TEST(SinkFan, HandsEachEventToEverySinkInOrderAndEndsThemAll) {
  Messages messages;
  std::vector<std::string> order;
  struct Named : Recorder {
    // The order is held by reference, so both sinks append to the one vector and their turns can
    // be compared.
    Named(std::string name, std::vector<std::string> &order) : name_(std::move(name)), order_(order) {}
    void message(const logread::LogMessage &message) override {
      order_.push_back(name_);
      Recorder::message(message);
    }
    std::string name_;
    std::vector<std::string> &order_;
  };
  Named first("first", order), second("second", order);
  // The first sink fails and the second doesn't. The fan must return false yet still end the
  // second, whose events would otherwise lack "end".
  first.ended = false;
  logread::SinkFan fan({&first, &second});
  EXPECT_FALSE(feed_every_event(fan, messages));
  EXPECT_EQ(first.events, every_event());
  EXPECT_EQ(second.events, every_event());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST(FilterSink, HandsOnTheMessagesAndNoticesItSelects) {
  Messages messages;
  Recorder next;
  tool::MessageFilter filter;
  // Both conditions must hold for a message: the first has the time but the wrong pid, the third
  // the pid but a time before 09:26:53, and only the second passes.
  filter.pids = {200};
  filter.since = tool::log_moment("09:26:53");
  tool::FilterSink sink(filter, next);
  sink.message(messages.make("zudpd=1,30", 1, "03-14 09:26:54.000", std::nullopt, 100));
  sink.message(messages.make("zudpd=1,31", 2, "03-14 09:26:54.000", std::nullopt, 200));
  sink.message(messages.make("zudpd=1,32", 3, "03-14 09:26:52.000", std::nullopt, 200));
  // The notices are given no pid, and the late one still passes, so here the time alone decides.
  logread::LogNotice early, late;
  early.time = "03-14 09:26:52.000";
  late.time = "03-14 09:26:54.000";
  sink.notice(early);
  sink.notice(late);
  // A segment without a time or pid passes too: the filter doesn't hold it back.
  sink.segment({});
  EXPECT_EQ(next.events, (std::vector<std::string>{"message zudpd=1,31", "notice", "segment"}));
}

TEST(FlushEach, FlushesTheStreamAfterEachMessage) {
  Messages messages;
  MemoryStream out;
  // Writes without flushing, so whatever reaches the stream's output must come from the sink
  // wrapped around it.
  struct Writer : LogSink {
    explicit Writer(FILE *out) : out_(out) {}
    void message(const logread::LogMessage &message) override {
      std::fwrite(message.line.data(), 1, message.line.size(), out_);
    }
    FILE *out_;
  } writer(out.file());
  writer.message(messages.make("zudpd=1,30"));
  // Shows that the first line is still in the buffer; without this, the last check could pass with
  // no flush by FlushEach.
  EXPECT_EQ(out.flushed(), "");
  tool::FlushEach flushed(writer, out.file());
  flushed.message(messages.make("zudpd=1,31"));
  // A flush empties the whole buffer, so the earlier line comes out along with the new one.
  EXPECT_EQ(out.flushed(), "zudpd=1,30zudpd=1,31");
}

}  // namespace
}  // namespace zu::test
