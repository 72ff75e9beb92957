/*
 * Runs speech sessions for two shared recognisers. startListening numbers a session and hands the
 * backend a sink carrying that number. Each report hops through the main loop to deliver, which
 * drops it unless its number is current and the session active, then updates the state and tells
 * the delegate. Set-up, the desktop box and the queued test utterances are process-wide state
 * behind service() and input(). The typed backend turns those words into the same reports any
 * backend makes, so the recogniser needs no special path for it.
 */
#include "platform/device/SpeechRecognizer.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "platform/device/SpeechUnderstanding.h"

namespace platform {

namespace {

struct ServiceState {
  std::optional<std::string> appId;
  double timeout = 20.0;
  std::shared_ptr<SpeechBackend> backend;
};

// Allocated once and never freed, so it can be used even while the process exits. The reset hook
// is registered on first use and assigns in place, which keeps the returned reference valid across
// resets.
ServiceState& service() {
  static ServiceState* state = [] {
    auto* made = new ServiceState;
    registerResetHook([made] { *made = ServiceState{}; });
    return made;
  }();
  return *state;
}

struct InputState {
  std::shared_ptr<SpeechInput::Box> box;
  std::deque<std::string> said;
};

InputState& input() {
  static InputState* state = [] {
    auto* made = new InputState;
    registerResetHook([made] { *made = InputState{}; });
    return made;
  }();
  return *state;
}

// Reads milliseconds and returns seconds: "1500" gives 1.5. Text with no leading number, zero and
// negative values give the fallback, which is already in seconds. Trailing text is ignored, so
// "1500ms" is 1.5 too.
double millisecondsParameter(const std::map<std::string, std::string>& parameters, const char* key,
                             double fallback) {
  auto it = parameters.find(key);
  if (it == parameters.end()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(it->second.c_str(), &end);
  return end != it->second.c_str() && value > 0 ? value / 1000.0 : fallback;
}

// Hears what the desktop box or the test says. Everything runs on the main
// loop; reports go through the session's sink like any service's.
class TypedBackend : public SpeechBackend {
 public:
  // Ends whatever ran before, then takes one of two paths: an installed box listens until it
  // answers, otherwise the front end-point timer races the next queued utterance.
  Result<void> start(Session session) override {
    end();
    session_ = std::move(session);
    on_ = true;
    heard_ = false;
    atBound_ = false;
    // Every callback below keeps this number and compares it with run_. end() raises run_, so a
    // callback that was already on its way when the session ended does nothing.
    const uint64_t run = ++run_;
    if (auto box = input().box) {
      // The box is the microphone: while it is open the user is speaking,
      // however long typing (through an input method) takes.
      box_ = box;
      heard_ = true;
      session_.sink->report(SpeechReport::began());
      // Set before the box opens: should the box answer from within open(), end() finds this timer
      // and cancels it.
      bound_ = dispatchAfter(SpeechInput::kBoxSeconds, [this, run] {
        bound_ = 0;
        if (run != run_ || !on_ || !box_) return;
        // Set before finish(), because the box may answer during that call and fromBox reads the
        // flag to tell a time-out from the user giving up.
        atBound_ = true;
        box_->finish();
      });
      box->open([this, run](std::optional<std::string> words) {
        if (run == run_ && on_) fromBox(std::move(words));
      });
      return {};
    }
    const double front = millisecondsParameter(session_.parameters, speech_param::kFrontEndpoint, 3.0);
    // Gives up after 3 seconds unless the parameter says otherwise; "5000" waits 5 seconds. It
    // also covers the case where no utterance is queued.
    endpoint_ = dispatchAfter(front, [this, run] {
      endpoint_ = 0;
      if (run == run_ && !heard_) finish(std::nullopt);
    });
    // One session takes one utterance; the others stay queued for later sessions.
    if (!input().said.empty()) {
      pending_ = std::move(input().said.front());
      input().said.pop_front();
      // Speech begins at once and lasts as long as the words take to say.
      dispatchMain([this, run] {
        if (run != run_ || !on_) return;
        heard_ = true;
        // Without this the front end-point would still be pending while a long utterance is being
        // said.
        cancelEndpoint();
        session_.sink->report(SpeechReport::began());
      });
      // Counts bytes, three to a character, as common Chinese characters have in UTF-8. Twelve
      // bytes count as 12 / 3 + 1 = 5 characters, so 0.1 + 5 * 0.15 = 0.85 seconds.
      const double lasts = 0.1 + double(pending_->size() / 3 + 1) * SpeechInput::kSecondsPerCharacter;
      utterance_ = dispatchAfter(lasts, [this, run] {
        utterance_ = 0;
        if (run == run_ && on_) finish(std::exchange(pending_, std::nullopt));
      });
    }
    return {};
  }

  // The box answers through its callback, which leads to fromBox. A pending utterance is not cut
  // short: its timer is cancelled and all its words are reported now. With neither, the session
  // ends with kNoSpeech.
  void stop() override {
    if (!on_) return;
    if (box_) {
      box_->finish();
    } else if (pending_) {
      cancelDispatch(utterance_);
      utterance_ = 0;
      finish(std::exchange(pending_, std::nullopt));
    } else {
      finish(std::nullopt);
    }
  }

  void cancel() override { end(); }

 private:
  // What the box answered: words are heard; nothing (Escape, the box
  // closed, Enter on an empty box) abandons the session, unless the bound
  // asked, which ends it with its own words.
  void fromBox(std::optional<std::string> words) {
    if (words && !words->empty()) return finish(std::move(words));
    auto sink = session_.sink;
    const bool bound = atBound_;
    // The session is over before anything is reported, so its timers and callbacks can no longer
    // add reports of their own.
    end();
    if (!bound) return sink->report(SpeechReport::cancelled());
    // Begin was reported when the box opened, so a time-out closes it with End before the
    // session's end. An abandoned session gets Cancelled alone.
    sink->report(SpeechReport::ended());
    sink->report(SpeechReport::sessionEnd({speech_code::kNoWordsInTime, "Listening stopped: no words came within a minute."}));
  }

  void cancelEndpoint() {
    if (endpoint_) cancelDispatch(endpoint_);
    endpoint_ = 0;
  }

  // Puts the backend to rest and reports nothing; calling it again is harmless. heard_ and
  // atBound_ keep their values until the next start.
  void end() {
    ++run_;
    on_ = false;
    cancelEndpoint();
    if (utterance_) cancelDispatch(utterance_);
    utterance_ = 0;
    if (bound_) cancelDispatch(bound_);
    bound_ = 0;
    pending_.reset();
    // box_ is emptied before close(), so a call back into end() from there does not close the box
    // twice.
    if (auto box = std::exchange(box_, nullptr)) box->close();
  }

  // Reports the rest of a session in order: begin if still owed, levels, end, the answer, session
  // end. Callers move the words out of pending_ first, since end() clears it.
  void finish(std::optional<std::string> words) {
    auto sink = session_.sink;
    const std::string mode = session_.mode;
    const bool plain = session_.parameters.count(speech_param::kPlainResult) &&
                       session_.parameters.at(speech_param::kPlainResult) == "1";
    const bool hadBegun = heard_;
    end();
    if (!words || words->empty()) {
      // End is reported only after a Begin. An empty queued utterance gets both and then
      // kNoSpeech; a front end-point that runs out gets kNoSpeech alone.
      if (hadBegun) sink->report(SpeechReport::ended());
      sink->report(SpeechReport::sessionEnd({speech_code::kNoSpeech, "No speech was heard."}));
      return;
    }
    // Still owed when stop() comes before the queued Begin has run.
    if (!hadBegun) sink->report(SpeechReport::began());
    // The level follows the words: louder in the middle of the utterance.
    const int steps = int(std::min<size_t>(words->size() / 3 + 1, 8));
    for (int i = 0; i < steps; ++i) sink->report(SpeechReport::level(10 + (i * 37) % 21));
    sink->report(SpeechReport::ended());
    // The mode decides first: the plain result parameter has no effect on understanding.
    std::string answer;
    // A command is a sentence: only its head is read (and written back).
    if (mode == speech_param::kUnderstanding) answer = understandCommand(std::string(commandHead(*words)), Clock::now());
    else answer = plain ? *words : dictationJson(*words);
    sink->report(SpeechReport::answer({{answer}}, true));
    sink->report(SpeechReport::sessionEnd());
  }

  Session session_;
  bool on_ = false;
  bool heard_ = false;
  uint64_t run_ = 0;
  uint64_t endpoint_ = 0;
  uint64_t utterance_ = 0;
  uint64_t bound_ = 0;
  bool atBound_ = false;
  std::optional<std::string> pending_;
  std::shared_ptr<SpeechInput::Box> box_;
};

}  // namespace

// The sink of one session: every report hops to the main thread in the
// order it was made, and is dropped there when its session is over.
struct SpeechChannel : SpeechReportSink {
  SpeechChannel(SpeechRecognizer* owner, uint64_t session) : owner(owner), session(session) {}
  void report(SpeechReport report) override {
    // Captures copies and not the channel itself, which may be gone by the time the main loop runs
    // this.
    dispatchMain([owner = owner, session = session, report = std::move(report)] { owner->deliver(session, report); });
  }
  SpeechRecognizer* owner;  // a shared recogniser lives as long as the process
  uint64_t session;
};

// ---- SpeechService ----------------------------------------------------------------

void SpeechService::setUp(const std::string& parameters) {
  // Starts from defaults, so a key left out of this set-up loses its earlier value. Only the
  // installed backend is carried over.
  ServiceState fresh;
  fresh.backend = service().backend;
  size_t start = 0;
  // "appid=demo,timeout=15000" sets the id and 15 seconds. Pieces without "=" and unknown keys are
  // skipped, spaces are not trimmed, and the last of two valid equal keys wins. At the final piece
  // start becomes size + 1, which ends the loop.
  while (start <= parameters.size()) {
    size_t comma = parameters.find(',', start);
    if (comma == std::string::npos) comma = parameters.size();
    const std::string pair = parameters.substr(start, comma - start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
      // An empty id counts as none, and startListening then refuses.
      if (key == "appid" && !value.empty()) fresh.appId = value;
      if (key == "timeout") {
        char* end = nullptr;
        const double ms = std::strtod(value.c_str(), &end);
        if (end != value.c_str() && ms > 0) fresh.timeout = ms / 1000.0;
      }
    }
    start = comma + 1;
  }
  service() = std::move(fresh);
}

std::optional<std::string> SpeechService::appId() { return service().appId; }
double SpeechService::timeoutSeconds() { return service().timeout; }

void SpeechService::setBackend(std::shared_ptr<SpeechBackend> backend) { service().backend = std::move(backend); }

// The typed backend is made once and shared by both recognisers, so it holds one session at a time
// for the two of them.
std::shared_ptr<SpeechBackend> SpeechService::backend() {
  static std::shared_ptr<SpeechBackend>* typed = new std::shared_ptr<SpeechBackend>(std::make_shared<TypedBackend>());
  return service().backend ? service().backend : *typed;
}

// Unlike setUp, this forgets the installed backend as well.
void SpeechService::reset() { service() = ServiceState{}; }

// ---- SpeechRecognizer --------------------------------------------------------------

SpeechRecognizer::SpeechRecognizer(std::string mode) : mode_(std::move(mode)) {}

SpeechRecognizer& SpeechRecognizer::shared() {
  static SpeechRecognizer* made = [] {
    auto* r = new SpeechRecognizer(speech_param::kDictation);
    registerResetHook([r] { r->reset(); });
    return r;
  }();
  return *made;
}

SpeechRecognizer& SpeechRecognizer::sharedUnderstander() {
  static SpeechRecognizer* made = [] {
    auto* r = new SpeechRecognizer(speech_param::kUnderstanding);
    registerResetHook([r] { r->reset(); });
    return r;
  }();
  return *made;
}

std::string SpeechRecognizer::parameter(const std::string& key) const {
  auto it = parameters_.find(key);
  return it == parameters_.end() ? std::string() : it->second;
}

// Checks every refusal before taking a session number. On false, refusal_ holds the reason and the
// delegate hears nothing.
bool SpeechRecognizer::startListening() {
  assertMainThread("SpeechRecognizer::startListening");
  refusal_.reset();
  if (active_) {
    refusal_ = Error(Error::Code::RefusedInput, "A speech session is still running.");
    return false;
  }
  if (!SpeechService::appId()) {
    refusal_ = Error(Error::Code::RefusedInput, "The speech service is not set up.");
    return false;
  }
  // On the desktop the words are typed into the host's box, which stands in
  // for the microphone: the recorder's lack of a sound input does not stop it.
  if (!AudioSession::shared().inputAvailable() && !input().box) {
    refusal_ = Error(Error::Code::RefusedInput, "The microphone may not be used.");
    return false;
  }
  // Numbered before the backend starts, so that reports made inside start() already carry the
  // current number.
  const uint64_t session = ++session_;
  SpeechBackend::Session s{.mode = mode_, .parameters = parameters_,
                           .sink = std::make_shared<SpeechChannel>(this, session)};
  if (auto started = SpeechService::backend()->start(std::move(s)); !started) {
    refusal_ = started.error();
    return false;
  }
  // deliver drops reports while this is false, so those made during start() count on the main loop
  // running them after this line.
  active_ = true;
  listening_ = true;
  return true;
}

// Only the listening ends. active_ stays true so that the results and the session end still reach
// the delegate. A second stop, or one after the end of speech, does nothing.
void SpeechRecognizer::stopListening() {
  assertMainThread("SpeechRecognizer::stopListening");
  if (!active_ || !listening_) return;
  listening_ = false;
  SpeechService::backend()->stop();
}

void SpeechRecognizer::cancel() {
  assertMainThread("SpeechRecognizer::cancel");
  if (!active_) return;
  // State and number change before the backend is told, so whatever it reports while cancelling is
  // already stale.
  active_ = false;
  listening_ = false;
  const uint64_t cancelled = ++session_;  // reports of the session still under way are dropped
  SpeechService::backend()->cancel();
  dispatchMain([this, cancelled] {
    // Heard only when no new session has started since.
    if (session_ != cancelled || active_) return;
    if (auto d = delegate()) d->onCancel();
  });
}

void SpeechRecognizer::deliver(uint64_t session, const SpeechReport& report) {
  if (session != session_ || !active_) return;
  // Holding the locked pointer keeps the delegate alive through its own callback.
  auto d = delegate();
  switch (report.kind) {
    case SpeechReport::Kind::Volume:
      if (d) d->onVolumeChanged(report.volume);
      break;
    case SpeechReport::Kind::Begin:
      if (d) d->onBeginOfSpeech();
      break;
    case SpeechReport::Kind::End:
      listening_ = false;
      if (d) d->onEndOfSpeech();
      break;
    case SpeechReport::Kind::Results:
      if (d) d->onResults(report.results, report.isLast);
      break;
    case SpeechReport::Kind::SessionEnd:
      // Cleared before the delegate is called, so it may start the next session from within
      // onError. onCancel below relies on the same order.
      active_ = false;
      listening_ = false;
      if (d) d->onError(report.error);
      break;
    case SpeechReport::Kind::Cancelled:
      active_ = false;
      listening_ = false;
      if (d) d->onCancel();
      break;
  }
}

void SpeechRecognizer::reset() {
  if (active_) SpeechService::backend()->cancel();
  // Makes queued reports stale, and a queued onCancel as well; a reset is silent.
  ++session_;
  active_ = listening_ = false;
  parameters_.clear();
  delegate_.reset();
  refusal_.reset();
}

// ---- SpeechInput ---------------------------------------------------------------------

void SpeechInput::installBox(std::shared_ptr<Box> box) { input().box = std::move(box); }
void SpeechInput::say(std::string text) { input().said.push_back(std::move(text)); }
void SpeechInput::reset() { input() = InputState{}; }

// "call mom" becomes the entries "call " and "mom", so joining the entries gives the text back
// exactly. Leading spaces form an entry of their own, and empty text gives an empty list. The text
// must be valid UTF-8, or dump() throws.
std::string dictationJson(const std::string& text) {
  nlohmann::json ws = nlohmann::json::array();
  size_t i = 0;
  while (i < text.size()) {
    size_t space = text.find(' ', i);
    size_t next = space == std::string::npos ? text.size() : text.find_first_not_of(' ', space);
    if (next == std::string::npos) next = text.size();
    ws.push_back({{"bg", 0}, {"cw", nlohmann::json::array({{{"sc", 0}, {"w", text.substr(i, next - i)}}})}});
    i = next;
  }
  return nlohmann::json{{"sn", 1}, {"ls", true}, {"bg", 0}, {"ed", 0}, {"ws", ws}}.dump();
}

}  // namespace platform
