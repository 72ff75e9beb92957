#include "speech/SpeechSession.h"

#include <algorithm>

#include "contacts/cards/models/PersonCardModel.h"
#include "platform/base/Localization.h"

namespace nimbra::speech {

using platform::SpeechRecognizer;
using platform::SpeechSynthesizer;

namespace {

// The level bar's tick count, one for the whole process.
long long gWaveTicks = 0;
const bool gWaveTicksReset = [] {
  platform::registerResetHook([] { gWaveTicks = 0; });
  return true;
}();

// The screen's own texts (an alert's) follow the device.
std::string tr(const std::string& key) { return platform::localizedString(key); }

}  // namespace

std::shared_ptr<SpeechSession> SpeechSession::make(const std::function<bool(int)>& hasModule,
                                                   std::shared_ptr<SpeechCommandDispatcher> dispatcher) {
  std::shared_ptr<SpeechSession> s(new SpeechSession());
  s->dispatcher_ = std::move(dispatcher);
  for (auto& help : helpRows(hasModule && hasModule(kChatModule), hasModule && hasModule(kScheduleModule)))
    s->rows_.push_back(std::move(help));
  s->voiceModelCount_ = int(s->rows_.size());
  std::weak_ptr<SpeechSession> weak = s;
  s->waveTimer_ = platform::Timer::scheduled(kWaveTick, true, [weak](platform::Timer&) {
    auto self = weak.lock();
    if (!self) return;
    const long long tick = gWaveTicks++;
    self->levelBar_ = tick % 2 == 0 ? platform::Rect(154, 26, 12, 5) : platform::Rect(154, 25, 12, 6);
    self->tell(Change::Level);
  });
  s->waveTimer_->setFireDate(platform::kDistantFuture);
  return s;
}

SpeechSession::~SpeechSession() {
  if (waveTimer_) waveTimer_->invalidate();
  for (uint64_t turn : turns_) platform::cancelDispatch(turn);
}

void SpeechSession::appear() {
  gone_ = false;
  platform::SpeechService::setUp(std::string("appid=") + kAppId + ",timeout=" + kTimeout);
  auto& recognizer = SpeechRecognizer::sharedUnderstander();
  recognizer.setDelegate(weak_from_this());
  recognizer.setParameter(platform::speech_param::kFrontEndpoint, kFrontEndpoint);
  recognizer.setParameter(platform::speech_param::kPunctuation, "0");
  auto& synthesizer = SpeechSynthesizer::shared();
  synthesizer.setDelegate(weak_from_this());
  synthesizer.setParameter(platform::speech_param::kRate, "50");
  synthesizer.setParameter(platform::speech_param::kVolume, "100");
  synthesizer.setParameter(platform::speech_param::kVoice, kVoice);
  levelBarShown_ = false;
  waveTimer_->setFireDate(platform::kDistantFuture);
  tell(Change::Mic);
  if (auto outcome = std::exchange(coveredOutcome_, std::nullopt)) composerFinished(*outcome);
}

void SpeechSession::leave() {
  gone_ = true;
  auto& recognizer = SpeechRecognizer::sharedUnderstander();
  if (recognizer.delegate().get() == this) {
    recognizer.setDelegate({});
    recognizer.cancel();
  }
  auto& synthesizer = SpeechSynthesizer::shared();
  if (synthesizer.delegate().get() == this) {
    synthesizer.setDelegate({});
    synthesizer.stopSpeaking();
  }
  // The session is cancelled and its recognising turns with it: the
  // microphone is idle when the screen comes back (a command that opened
  // a screen over this one left it mid-turn, and its first press would
  // only have stopped a session that was no more).
  for (uint64_t turn : turns_) platform::cancelDispatch(turn);
  turns_.clear();
  result_.reset();
  ++listenRun_;
  isListening_ = false;
  levelBarShown_ = false;
  recognisingShown_ = false;
  mic_ = Mic::Idle;
  waveTimer_->setFireDate(platform::kDistantFuture);
  tell(Change::Mic);
}

bool SpeechSession::waveTicking() const { return waveTimer_->fireDate() != platform::kDistantFuture; }

// ---- the microphone ----------------------------------------------------------------

void SpeechSession::voiceButtonClick() {
  auto& recognizer = SpeechRecognizer::sharedUnderstander();
  if (isListening_) {
    // The level bar and its tick stay until the service says speech ended.
    recognizer.stopListening();
    isListening_ = false;
    mic_ = Mic::Stopping;
    tell(Change::Mic);
    return;
  }
  auto& synthesizer = SpeechSynthesizer::shared();
  if (synthesizer.isSpeaking()) synthesizer.stopSpeaking();
  result_.reset();
  if (!recognizer.startListening()) {
    reloadDiagueTableViewWithtext(assistantWords(kApology), true);
    return;
  }
  ++listenRun_;
  mic_ = Mic::Listening;
  isListening_ = true;
  levelBarShown_ = true;
  waveTimer_->setFireDate(platform::Clock::now());
  tell(Change::Mic);
}

void SpeechSession::onVolumeChanged(int volume) {
  const double v = volume / 100.0 * 31;
  levelBar_ = platform::Rect(154, 22 - v, 12, 9 + v);
  tell(Change::Level);
}

void SpeechSession::onEndOfSpeech() { recognising(); }

// The recognising turn: the picture turns half a circle in 0.5 s, then the
// microphone is idle again, unless a new listening began meanwhile.
void SpeechSession::recognising() {
  levelBarShown_ = false;
  recognisingShown_ = true;
  // The microphone's picture stays as it is until the turn ends.
  tell(Change::Mic);
  std::weak_ptr<SpeechSession> weak = weak_from_this();
  const uint64_t run = listenRun_;
  turns_.push_back(platform::dispatchAfter(kRecognisingTurn, [weak, run] {
    auto self = weak.lock();
    if (!self) return;
    if (!self->turns_.empty()) self->turns_.erase(self->turns_.begin());
    if (run != self->listenRun_) return;
    self->recognisingShown_ = false;
    self->mic_ = Mic::Idle;
    self->isListening_ = false;
    self->waveTimer_->setFireDate(platform::kDistantFuture);
    self->tell(Change::Mic);
  }));
}

void SpeechSession::onResults(const std::vector<platform::SpeechResultMap>& results, bool) {
  if (results.empty()) {
    result_.reset();
    return;
  }
  std::string joined;
  for (const auto& key : results.front()) joined += key;
  if (!joined.empty()) result_ = joined;
}

void SpeechSession::onError(const platform::SpeechError& error) {
  if (gone_) return;
  recognising();
  if (result_) {
    // Handed on once: the next session starts without it.
    const std::string text = std::exchange(result_, std::nullopt).value();
    hand(text);
    return;
  }
  if (!error.ok()) {
    const std::string description = assistantWords(error.description);
    reloadDiagueTableViewWithtext(description, true);
    speak(description);
    if (error.code == platform::speech_code::kNoSpeech && alert) alert({tr(kHints), tr(kNoSpeechHint)});
    return;
  }
  reloadDiagueTableViewWithtext(assistantWords(kApology), true);
}

// The user abandoned the session (Escape in the desktop's box): the
// microphone is idle again, nothing is said.
void SpeechSession::onCancel() {
  if (gone_) return;
  result_.reset();
  isListening_ = false;
  levelBarShown_ = false;
  recognisingShown_ = false;
  mic_ = Mic::Idle;
  ++listenRun_;  // a recognising turn still under way ends nothing
  waveTimer_->setFireDate(platform::kDistantFuture);
  tell(Change::Mic);
}

void SpeechSession::hand(const std::string& answerText) {
  auto answer = SpeechAnswer::read(answerText);
  if (!answer) {
    say(kApology);
    return;
  }
  if (dispatcher_) {
    dispatcher_->actionByVoiceResultDic(*answer, *this);
    return;
  }
  const auto text = answer->find("text");
  reloadDiagueTableViewWithtext(text != answer->end() && text->is_string() ? text->get<std::string>() : "", false);
  say(kApology);
}

// ---- the table --------------------------------------------------------------------------

void SpeechSession::toggleHelpRow(int row) {
  if (!isHelpRow(row) || row < 0) return;
  selected_ = selected_ == row ? std::nullopt : std::optional<int>(row);
  tell(Change::OpenRow);
}

double SpeechSession::helpRowHeight(int row) const {
  if (row < 0 || !isHelpRow(row)) return 0;
  return selected_ == row ? kOpenHelpRowHeight : kHelpRowHeight;
}

void SpeechSession::reloadDiagueTableViewWithtext(const std::string& text, bool isMobileSpeak) {
  if (gone_) return;
  rows_.push_back(DialogueModel{text, isMobileSpeak});
  tell(Change::Rows);
}

void SpeechSession::speak(const std::string& text) {
  if (gone_) return;
  SpeechSynthesizer::shared().startSpeaking(text);
}

void SpeechSession::say(const std::string& key) {
  const std::string text = assistantWords(key);
  speak(text);
  reloadDiagueTableViewWithtext(text, true);
}

// ---- the message panel -----------------------------------------------------------------

void SpeechSession::messageSendUIConfigWithPersonModel(const QuelorPersonMode& person, const MessageModel& message,
                                                       const std::string& messageUrl) {
  isEditingMessage_ = true;
  person_ = person;
  message_ = message;
  messageUrl_ = messageUrl;
  // Opened again while open: the text as edited stays.
  if (!panel_) {
    std::string content;
    if (message.semantic && message.semantic->slots) content = message.semantic->slots->content.value_or("");
    panel_ = Panel{"", content};
  }
  panel_->name = person.name().value_or("");
  // A message already said is not asked for again: only whether it goes.
  say(panel_->text.empty() ? kEnterContent : kSendOrCancel);
  tell(Change::Panel);
}

void SpeechSession::appendMessageText(const std::string& text) {
  if (!panel_) return;
  panel_->text += text;
  tell(Change::Panel);
}

void SpeechSession::open(const Opening& o) {
  if (gone_) return;
  if (opening) opening(o);
}

void SpeechSession::setPanelText(std::string text) {
  if (panel_) panel_->text = std::move(text);
}

void SpeechSession::sendMessageSend() {
  isEditingMessage_ = false;
  const std::string mobile = person_ ? person_->mobile().value_or("") : "";
  const std::string name = person_ ? person_->name().value_or("") : "";
  std::string body;
  if (panel_) body = panel_->text;
  else if (message_ && message_->semantic && message_->semantic->slots)
    body = message_->semantic->slots->content.value_or("");
  if (!mobile.empty()) {
    // The screen hands it to the composer, or opens the "sms:" link where
    // none can compose; the outcome comes back here.
    Opening o;
    o.kind = Opening::Kind::ComposeMessage;
    o.recipients = {mobile};
    o.content = body;
    const auto link = contacts::dialLink("sms", mobile);
    o.url = link ? *link : messageUrl_;
    std::weak_ptr<SpeechSession> weak = weak_from_this();
    o.composed = [weak](MessageOutcome outcome) {
      if (auto self = weak.lock()) self->composerFinished(outcome);
    };
    open(o);
  } else {
    const std::string text = assistantWords(kNoNumber) + name;
    speak(text);
    reloadDiagueTableViewWithtext(text, true);
  }
  closePanel();
}

void SpeechSession::sendMessageCancel() {
  isEditingMessage_ = false;
  closePanel();
  say(kAlreadyCancel);
}

void SpeechSession::closePanel() {
  panel_.reset();
  person_.reset();
  message_.reset();
  messageUrl_.clear();
  serviceType_ = 0;
  tell(Change::Panel);
}

void SpeechSession::composerFinished(MessageOutcome outcome) {
  const char* key = nullptr;
  switch (outcome) {
    case MessageOutcome::Cancelled: key = kSmsCancelled; break;
    case MessageOutcome::Sent: key = kSmsSent; break;
    case MessageOutcome::Failed: key = kSmsFailed; break;
    case MessageOutcome::HandedOver: key = kSmsHandedOver; break;
    case MessageOutcome::NotPossible: key = kSmsNotPossible; break;
  }
  if (!key) return;
  if (gone_) {
    // Covered (by the composer itself): said when the screen is back.
    coveredOutcome_ = outcome;
    return;
  }
  if (alert) alert({"", tr(key)});
  reloadDiagueTableViewWithtext(assistantWords(key), true);
}

}  // namespace nimbra::speech
