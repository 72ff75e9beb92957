#include "widgets/Dictation.h"

#include <nlohmann/json.hpp>

namespace nimbra {

using platform::SpeechRecognizer;

std::shared_ptr<Dictation> Dictation::make() {
  std::shared_ptr<Dictation> model(new Dictation());
  platform::SpeechService::setUp(std::string("appid=") + kAppId + ",timeout=" + kTimeout);
  auto& recognizer = SpeechRecognizer::shared();
  recognizer.setDelegate(model);
  recognizer.setParameter(platform::speech_param::kMode, platform::speech_param::kDictation);
  recognizer.setParameter(platform::speech_param::kSampleRate, "16000");
  recognizer.setParameter(platform::speech_param::kPlainResult, "0");
  return model;
}

Dictation::~Dictation() {
  stopTimers();
  // A panel gone while its session runs ends it: nobody would hear its
  // words, and the shared recogniser would refuse the next panel.
  if (state_ != State::Idle) SpeechRecognizer::shared().cancel();
}

void Dictation::voiceClick() {
  switch (state_) {
    case State::Idle:
      start();
      break;
    case State::Listening:
      roundStop();
      break;
    case State::Awaiting:
      serviceStop();
      break;
  }
}

void Dictation::serviceStop() { SpeechRecognizer::shared().cancel(); }

void Dictation::start() {
  indicatorShown_ = true;
  count_ = 0;
  stopTimers();
  std::weak_ptr<Dictation> weak = weak_from_this();
  waveTimer_ = platform::Timer::scheduled(kWaveTick, true, [weak](platform::Timer&) {
    auto self = weak.lock();
    if (!self) return;
    ++self->count_;
    self->indicatorY_ = self->count_ % 2 ? kIndicatorRaisedY : kIndicatorRestY;
    self->tell(Change::Indicator);
  });
  state_ = State::Listening;
  tell(Change::Look);
  // Refused (no microphone, a session still ending): back to idle at once,
  // rather than a panel that listens to nothing.
  if (!SpeechRecognizer::shared().startListening()) roundStop();
}

void Dictation::onVolumeChanged(int volume) {
  // Single precision, as the indicator's frame is computed.
  indicatorY_ = kIndicatorRestY - float(volume) * 20.0f / 30.0f;
  tell(Change::Indicator);
}

void Dictation::onEndOfSpeech() {
  if (state_ == State::Idle) return;
  state_ = State::Awaiting;
  if (spinnerTimer_) spinnerTimer_->invalidate();
  std::weak_ptr<Dictation> weak = weak_from_this();
  spinnerTimer_ = platform::Timer::scheduled(kSpinnerTick, true, [weak](platform::Timer&) {
    auto self = weak.lock();
    if (!self) return;
    // The view turns to the angle; the next tick replaces that turn, and
    // the angle moves on either way.
    self->tell(Change::Spinner);
    self->angle_ += kSpinnerStep;
  });
  tell(Change::Look);
}

void Dictation::onResults(const std::vector<platform::SpeechResultMap>& results, bool) {
  const std::string words = wordsOf(results);
  if (target_) target_(words);
  roundStop();
}

void Dictation::onError(const platform::SpeechError&) { roundStop(); }
void Dictation::onCancel() { roundStop(); }

void Dictation::stopTimers() {
  if (waveTimer_) waveTimer_->invalidate();
  if (spinnerTimer_) spinnerTimer_->invalidate();
  waveTimer_.reset();
  spinnerTimer_.reset();
}

void Dictation::roundStop() {
  state_ = State::Idle;
  stopTimers();
  SpeechRecognizer::shared().stopListening();
  tell(Change::Look);
}

std::string Dictation::wordsOf(const std::vector<platform::SpeechResultMap>& results) {
  if (results.empty()) return "";
  std::string joined;
  for (const auto& key : results.back()) joined += key;
  const auto doc = nlohmann::json::parse(joined, nullptr, false);
  std::string words;
  if (!doc.is_object() || !doc.contains("ws") || !doc["ws"].is_array()) return words;
  for (const auto& ws : doc["ws"]) {
    if (!ws.is_object() || !ws.contains("cw") || !ws["cw"].is_array()) continue;
    for (const auto& cw : ws["cw"])
      if (cw.is_object() && cw.contains("w") && cw["w"].is_string()) words += cw["w"].get<std::string>();
  }
  return words;
}

}  // namespace nimbra
