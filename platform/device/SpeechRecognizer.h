#pragma once
// The phone's speech service, recognition side: dictation (the words said)
// and understanding (the words said, read into a command answer).
//
// The service is set up once with a parameter text ("appid=…,timeout=…");
// a recogniser is a process-wide shared object with one delegate, held
// weakly, so a screen that goes never hears a report. One session at a
// time: start listening, and the session reports, in this order, input
// levels, the begin and the end of speech, results, and last the end of the
// session (onError, code kSuccess when all went well). stop ends the audio
// (what was heard is still recognised and reported); cancel abandons the
// session: the recogniser reports onCancel itself and drops every report of
// that session still under way. The user may abandon a session as well
// (Escape in the desktop's box): it then reports onCancel and nothing else.
//
// Results are what the service answers: a list of maps whose keys are the
// pieces of one answer text (a map's keys joined in order are the whole
// text). Dictation answers JSON {"ws":[{"cw":[{"w":…}]}…]}; understanding
// answers the command reading {"text","rc","service","operation",
// "semantic"} of SpeechUnderstanding.h.
//
// Where the words come from is a SpeechBackend. A backend may report from
// any thread, as a service does; the recogniser hops every report to the
// main thread in the order it was made. The default backend hears the
// words typed into the desktop host's box (SpeechInput::installBox), and
// headless the text a test gives (SpeechInput::say). A microphone's
// end-points are for a microphone: headless, nothing said within the front
// end-point ends the session with kNoSpeech; while the desktop's box is
// open the user is speaking, however long the typing takes, and the box
// ends the listening (Enter: the words; Escape or closing it: abandoned),
// or, after SpeechInput::kBoxSeconds, the session ends with kNoWordsInTime.
// Tests that need another order of reports install the scripted fake of
// tests/support.
//
// Main thread, except SpeechReportSink::report.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

// Codes of the end of a session (ours).
namespace speech_code {
inline constexpr int kSuccess = 0;
// Nothing was said before the front end-point, or before stop.
inline constexpr int kNoSpeech = 21001;
// The service was not set up with an application id.
inline constexpr int kNotSetUp = 21002;
// The phone has no microphone, or its use was refused.
inline constexpr int kNoMicrophone = 21003;
// The desktop's box stayed open without words for SpeechInput::kBoxSeconds.
inline constexpr int kNoWordsInTime = 21004;
// Synthesis: the speech engine could not be opened or failed.
inline constexpr int kNoSynthesis = 21010;
// Synthesis: stopped before the end.
inline constexpr int kStopped = 21011;
}  // namespace speech_code

// Parameter names (ours).
namespace speech_param {
// "dictation" (free text) or "understanding" (a command answer).
inline constexpr const char* kMode = "mode";
inline constexpr const char* kDictation = "dictation";
inline constexpr const char* kUnderstanding = "understanding";
inline constexpr const char* kSampleRate = "sample_rate";
// "1": results as plain text instead of JSON (dictation).
inline constexpr const char* kPlainResult = "plain_result";
// Milliseconds the session waits for speech to begin.
inline constexpr const char* kFrontEndpoint = "front_endpoint";
// "1": punctuation in the results.
inline constexpr const char* kPunctuation = "punctuation";
}  // namespace speech_param

struct SpeechError {
  int code = speech_code::kSuccess;
  std::string description;
  bool ok() const { return code == speech_code::kSuccess; }
  friend bool operator==(const SpeechError&, const SpeechError&) = default;
};

// One map of a results report: its keys, in the map's order.
using SpeechResultMap = std::vector<std::string>;

class SpeechRecognizerDelegate {
 public:
  virtual ~SpeechRecognizerDelegate() = default;
  virtual void onVolumeChanged(int volume) {}
  virtual void onBeginOfSpeech() {}
  virtual void onEndOfSpeech() {}
  virtual void onResults(const std::vector<SpeechResultMap>& results, bool isLast) {}
  // The end of the session; error.code kSuccess when it went well.
  virtual void onError(const SpeechError& error) {}
  virtual void onCancel() {}
};

// One report as a backend makes it.
struct SpeechReport {
  // Cancelled: the user abandoned the session (onCancel, nothing after it).
  enum class Kind { Volume, Begin, End, Results, SessionEnd, Cancelled };
  Kind kind = Kind::Begin;
  int volume = 0;
  std::vector<SpeechResultMap> results;
  bool isLast = false;
  SpeechError error;

  static SpeechReport level(int v) { return make(Kind::Volume, v); }
  static SpeechReport began() { return make(Kind::Begin); }
  static SpeechReport ended() { return make(Kind::End); }
  static SpeechReport answer(std::vector<SpeechResultMap> r, bool last) {
    SpeechReport report = make(Kind::Results);
    report.results = std::move(r);
    report.isLast = last;
    return report;
  }
  static SpeechReport cancelled() { return make(Kind::Cancelled); }
  static SpeechReport sessionEnd(SpeechError e = {}) {
    SpeechReport report = make(Kind::SessionEnd);
    report.error = std::move(e);
    return report;
  }

 private:
  static SpeechReport make(Kind kind, int volume = 0) {
    SpeechReport report;
    report.kind = kind;
    report.volume = volume;
    return report;
  }
};

// Where a backend's reports go. Any thread; reports keep their order.
class SpeechReportSink {
 public:
  virtual ~SpeechReportSink() = default;
  virtual void report(SpeechReport report) = 0;
};

// What hears and recognises. Called on the main thread.
class SpeechBackend {
 public:
  struct Session {
    std::string mode;  // speech_param::kDictation or kUnderstanding
    std::map<std::string, std::string> parameters;
    std::shared_ptr<SpeechReportSink> sink;
  };
  virtual ~SpeechBackend() = default;
  // Begins listening; a failure refuses the start (nothing is reported).
  virtual Result<void> start(Session session) = 0;
  // The audio ends; what was heard is still reported.
  virtual void stop() = 0;
  // The session is abandoned; the backend may still report, unheard.
  virtual void cancel() = 0;
};

// The service's set-up, shared by recognisers and the synthesiser.
class SpeechService {
 public:
  // "key=value,key=value": "appid" (required to listen) and "timeout"
  // (milliseconds of one session). Every set-up replaces the last one.
  static void setUp(const std::string& parameters);
  static std::optional<std::string> appId();
  static double timeoutSeconds();
  // Tests and the desktop host; null goes back to the typed backend.
  static void setBackend(std::shared_ptr<SpeechBackend> backend);
  static std::shared_ptr<SpeechBackend> backend();
  static void reset();
};

class SpeechRecognizer {
 public:
  // The dictation recogniser and the understanding one (mode preset).
  static SpeechRecognizer& shared();
  static SpeechRecognizer& sharedUnderstander();

  void setDelegate(std::weak_ptr<SpeechRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<SpeechRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setParameter(const std::string& key, const std::string& value) { parameters_[key] = value; }
  std::string parameter(const std::string& key) const;

  // Starts a session; false when refused (not set up, a session still
  // running, the backend refused).
  bool startListening();
  void stopListening();
  void cancel();
  // Audio is being taken (from the start until stop or the end of speech).
  bool isListening() const { return listening_; }
  // A session runs (from the start until its end or a cancel).
  bool inSession() const { return active_; }
  // Why the last start was refused.
  const std::optional<Error>& lastRefusal() const { return refusal_; }

  void reset();

 private:
  explicit SpeechRecognizer(std::string mode);
  friend struct SpeechChannel;
  void deliver(uint64_t session, const SpeechReport& report);

  const std::string mode_;
  std::map<std::string, std::string> parameters_;
  std::weak_ptr<SpeechRecognizerDelegate> delegate_;
  uint64_t session_ = 0;
  bool active_ = false;
  bool listening_ = false;
  std::optional<Error> refusal_;
};

// What the user says to the typed backend.
class SpeechInput {
 public:
  // The desktop host's box: opened when a session listens; `heard` gets the
  // words typed (none, or nothing typed: the user abandoned the session).
  // It takes at most kCommandCharacters characters (a command is a sentence).
  class Box {
   public:
    virtual ~Box() = default;
    virtual void open(std::function<void(std::optional<std::string>)> heard) = 0;
    // The session stopped listening: the box answers what it holds.
    virtual void finish() = 0;
    // The session was cancelled or ended: the box closes without answering.
    virtual void close() = 0;
  };
  static void installBox(std::shared_ptr<Box> box);
  // Headless: the next utterance, heard by the next session that listens.
  static void say(std::string text);
  static void reset();
  // Seconds an utterance takes to be said (clock time), per character.
  static constexpr double kSecondsPerCharacter = 0.15;
  // The longest the desktop's box listens: then it answers what it holds,
  // and with nothing typed the session ends with kNoWordsInTime.
  static constexpr double kBoxSeconds = 60;
};

// The dictation answer for `text` as the service writes it: one "ws" entry
// per word, the word's following space kept in it.
std::string dictationJson(const std::string& text);

}  // namespace platform
