#pragma once
// The speech service as a script: the shared fake recognition backend.
//
// A test sets the reports the next session makes, in order; a step
// waitForStop() holds the rest until the recogniser stops listening (the
// user's tap that ends speech). With `fromThread` the reports come from a
// thread of the fake's own, as a real service makes them; the recogniser
// must still deliver them on the main thread, in order. install() puts the
// fake in place for one test (the reset hooks take it out).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/RunLoop.h"

#include "platform/device/SpeechRecognizer.h"

namespace nimbra::test {

class ScriptedSpeech : public platform::SpeechBackend {
 public:
  struct Step {
    std::optional<platform::SpeechReport> report;  // none: wait for stop
  };
  static Step waitForStop() { return Step{}; }
  static Step step(platform::SpeechReport r) { return Step{std::move(r)}; }
  // The usual tail of a session: end of speech, one answer, success.
  static std::vector<Step> answering(const std::string& answer) {
    using platform::SpeechReport;
    return {step(SpeechReport::ended()), step(SpeechReport::answer({{answer}}, true)),
            step(SpeechReport::sessionEnd())};
  }

  static std::shared_ptr<ScriptedSpeech> install() {
    platform::SpeechService::setUp("appid=test-app,timeout=20000");
    auto fake = std::make_shared<ScriptedSpeech>();
    platform::SpeechService::setBackend(fake);
    return fake;
  }
  ~ScriptedSpeech() override { join(); }

  // The script of the next session.
  void script(std::vector<Step> steps) { next_ = std::move(steps); }
  bool refuseNext = false;
  bool fromThread = false;

  int starts = 0, stops = 0, cancels = 0;
  std::vector<Session> sessions;

  platform::Result<void> start(Session session) override {
    if (refuseNext) {
      refuseNext = false;
      return platform::Error(platform::Error::Code::RefusedInput, "refused by the script");
    }
    join();
    ++starts;
    sessions.push_back(session);
    sink_ = session.sink;
    steps_ = std::move(next_);
    next_.clear();
    play();
    return {};
  }
  void stop() override {
    ++stops;
    if (!steps_.empty() && !steps_.front().report) {
      steps_.erase(steps_.begin());
      play();
    }
  }
  void cancel() override {
    ++cancels;
    steps_.clear();
  }

 private:
  // Reports up to the next wait (or the end).
  void play() {
    std::vector<platform::SpeechReport> now;
    while (!steps_.empty() && steps_.front().report) {
      now.push_back(std::move(*steps_.front().report));
      steps_.erase(steps_.begin());
    }
    if (now.empty()) return;
    auto sink = sink_;
    if (!fromThread) {
      for (auto& r : now) sink->report(std::move(r));
      return;
    }
    join();
    thread_ = std::thread([sink, now = std::move(now)]() mutable {
      for (auto& r : now) sink->report(std::move(r));
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Step> next_, steps_;
  std::shared_ptr<platform::SpeechReportSink> sink_;
  std::thread thread_;
};

// The desktop host's speech box without a window: the words the user types
// and how the box ends (Enter, Escape), on the loop as the real box answers.
// install() puts it in place for one test (the reset hooks take it out).
class ScriptedSpeechBox : public platform::SpeechInput::Box {
 public:
  static std::shared_ptr<ScriptedSpeechBox> install() {
    auto box = std::make_shared<ScriptedSpeechBox>();
    platform::SpeechInput::installBox(box);
    return box;
  }

  int opened = 0, finishes = 0, closes = 0;
  bool isOpen() const { return static_cast<bool>(heard_); }
  // Typed, not yet entered: what the box answers when it is asked to finish.
  std::string typed;

  // Enter after `words` were typed.
  void enter(const std::string& words) {
    typed = words;
    answer(typed);
  }
  // Escape: the box closes without words.
  void escape() { answer(std::nullopt); }

  void open(std::function<void(std::optional<std::string>)> heard) override {
    ++opened;
    typed.clear();
    heard_ = std::move(heard);
  }
  void finish() override {
    ++finishes;
    answer(typed);
  }
  void close() override {
    ++closes;
    heard_ = nullptr;
  }

 private:
  void answer(std::optional<std::string> words) {
    auto heard = std::exchange(heard_, nullptr);
    if (heard) platform::dispatchMain([heard = std::move(heard), words] { heard(words); });
  }
  std::function<void(std::optional<std::string>)> heard_;
};

}  // namespace nimbra::test
