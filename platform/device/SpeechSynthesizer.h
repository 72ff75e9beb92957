#pragma once
// The speech service's synthesiser: speaks texts aloud.
//
// A text is synthesised by espeak-ng on the "speech" queue (the library is
// opened on the first speech, not at start) and heard through the installed
// AudioOutput; headless there is none, and the speech keeps time on the
// clock as a player does. Texts handed over while one is spoken wait their
// turn and are spoken in order. Each speech ends exactly once, reported to
// the delegate: onCompleted with kSuccess at its end, with kStopped when
// stopSpeaking cut it (or dropped it before its turn), with kNoSynthesis when
// espeak-ng could not be opened or failed (the reason is logged once per
// process, and the caller shows what it meant to say).
//
// Parameters (ours): "rate" 0-100 (50 the normal pace), "volume" 0-100,
// "voice" an espeak-ng voice name ("cmn" Mandarin, the default).
//
// Main thread; synthesize() runs on any thread.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/device/Audio.h"
#include "platform/device/SpeechRecognizer.h"

namespace platform {

namespace speech_param {
inline constexpr const char* kRate = "rate";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kVoice = "voice";
}  // namespace speech_param

class SpeechSynthesizerDelegate {
 public:
  virtual ~SpeechSynthesizerDelegate() = default;
  virtual void onSpeakBegin() {}
  virtual void onCompleted(const SpeechError& error) {}
};

class SpeechSynthesizer {
 public:
  static SpeechSynthesizer& shared();

  void setDelegate(std::weak_ptr<SpeechSynthesizerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<SpeechSynthesizerDelegate> delegate() const { return delegate_.lock(); }
  void setParameter(const std::string& key, const std::string& value) { parameters_[key] = value; }
  std::string parameter(const std::string& key) const;

  void startSpeaking(const std::string& text);
  // Ends the speech under way and drops the waiting ones.
  void stopSpeaking();
  // A speech is being made or heard, or waits its turn.
  bool isSpeaking() const { return !queue_.empty(); }
  // The texts spoken to their end so far, oldest first (tests; cleared by reset).
  const std::deque<std::string>& spoken() const { return spoken_; }

  // The samples of `text` (16-bit mono), or why there are none.
  [[nodiscard]] static Result<DecodedAudio> synthesize(const std::string& text,
                                                       const std::map<std::string, std::string>& parameters);

  void reset();

 private:
  SpeechSynthesizer() = default;
  struct Speech {
    uint64_t id = 0;
    std::string text;
    bool started = false;
    uint64_t outputId = 0;
    uint64_t endCall = 0;
  };
  // As synthesize(), numbered: a stop cuts the synthesis of earlier numbers.
  static Result<DecodedAudio> synthesizeNumbered(const std::string& text,
                                                 const std::map<std::string, std::string>& parameters,
                                                 uint64_t number);
  void next();
  void heard(uint64_t id, Result<DecodedAudio> audio);
  void finish(uint64_t id, SpeechError error);

  std::weak_ptr<SpeechSynthesizerDelegate> delegate_;
  std::map<std::string, std::string> parameters_;
  std::deque<Speech> queue_;
  std::deque<std::string> spoken_;
  uint64_t nextId_ = 0;
};

}  // namespace platform
