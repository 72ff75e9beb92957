/*
 * Speaks queued texts one after another. startSpeaking queues a text, next() has it synthesised on
 * the speech queue, and heard() plays the samples back on the main thread and sets a timer for
 * their duration. finish() then reports and moves on to the next text. Speeches are known by
 * number, so a reply or timer for one that was dropped finds no match and does nothing. espeak-ng
 * keeps its state globally, so a mutex guards each synthesis.
 */
#include "platform/device/SpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/OnDemandLibrary.h"
#include "platform/base/RunLoop.h"

namespace platform {

namespace {

// The entry points are looked up at run time; decltype takes only their types from the header, so
// nothing here links against the library.
struct EspeakApi {
  decltype(&::espeak_Initialize) initialize;
  decltype(&::espeak_SetSynthCallback) setSynthCallback;
  decltype(&::espeak_SetVoiceByName) setVoiceByName;
  decltype(&::espeak_SetParameter) setParameter;
  decltype(&::espeak_Synth) synth;
  int sampleRate = 0;
};

// The samples a synthesis collects; espeak-ng's callback is a plain
// function, and synthesis runs on one thread at a time (the mutex below).
std::vector<int16_t>* gCollecting = nullptr;
// Atomic because the main thread raises it while the speech queue is inside a synthesis.
std::atomic<uint64_t> gStopBefore{0};  // speeches numbered below this are cut
// The number of the speech now being synthesised, written under the mutex.
uint64_t gSynthesising = 0;

// Called by espeak-ng with each chunk of samples. Returning 1 makes it stop early, which is how
// stopSpeaking reaches a synthesis already running. The check covers a call that brings no
// samples.
int collect(short* samples, int count, espeak_EVENT*) {
  if (gSynthesising != 0 && gSynthesising < gStopBefore.load()) return 1;  // abort (0: never cut)
  if (samples && count > 0 && gCollecting) gCollecting->insert(gCollecting->end(), samples, samples + count);
  return 0;
}

// Opened on the first speech, from the speech queue; the outcome is kept
// for the process's life.
const Result<EspeakApi*>& espeakLibrary() {
  // A failure is kept like a success: once the library or its voice data is missing, later
  // speeches fail at once with the same error.
  static const Result<EspeakApi*>* const loaded = new Result<EspeakApi*>([]() -> Result<EspeakApi*> {
    static EspeakApi api{};
    OnDemandLibrary library("speaking aloud", {"libespeak-ng.so.1"});
    if (auto opened = library.open(); !opened) return opened.error();
    library.bind(api.initialize, "espeak_Initialize");
    library.bind(api.setSynthCallback, "espeak_SetSynthCallback");
    library.bind(api.setVoiceByName, "espeak_SetVoiceByName");
    library.bind(api.setParameter, "espeak_SetParameter");
    library.bind(api.synth, "espeak_Synth");
    if (auto bound = library.finish(); !bound) return bound.error();
    // Synchronous output makes synth return only after the last callback, so the samples are
    // complete by then. The call returns the sample rate, or a negative number on failure.
    api.sampleRate = api.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (api.sampleRate <= 0) return Error(Error::Code::RefusedInput, "espeak-ng found no voice data");
    api.setSynthCallback(collect);
    return &api;
  }());
  return *loaded;
}

std::mutex& synthMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Clamps to 0 through 100: "150" gives 100, "-5" gives 0, "80%" gives 80, and "fast" gives the
// fallback. This keeps the rate formula between 80 and 270 words a minute.
int intParameter(const std::map<std::string, std::string>& parameters, const char* key, int fallback) {
  auto it = parameters.find(key);
  if (it == parameters.end()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  return end == it->second.c_str() ? fallback : int(std::clamp<long>(v, 0, 100));
}

SerialQueue& speechQueue() {
  static SerialQueue* q = new SerialQueue("speech");
  return *q;
}

// Only the first failure of the process is printed; the delegate still hears of each one through
// finish().
void logOnce(const Error& error) {
  static std::once_flag once;
  std::call_once(once, [&] { std::fprintf(stderr, "speech: not spoken: %s\n", error.message().c_str()); });
}

}  // namespace

// Number 0 marks a synthesis outside the queue, which stopSpeaking does not cut.
Result<DecodedAudio> SpeechSynthesizer::synthesize(const std::string& text,
                                                   const std::map<std::string, std::string>& parameters) {
  return synthesizeNumbered(text, parameters, 0);
}

Result<DecodedAudio> SpeechSynthesizer::synthesizeNumbered(const std::string& text,
                                                           const std::map<std::string, std::string>& parameters,
                                                           uint64_t number) {
  // Held from loading through synthesis: voice, rate, volume and the collecting pointer are shared
  // by all callers, and another one must not change them midway.
  std::lock_guard lock(synthMutex());
  const auto& library = espeakLibrary();
  if (!library) return library.error();
  EspeakApi& api = **library;
  auto voice = parameters.count(speech_param::kVoice) ? parameters.at(speech_param::kVoice) : std::string("cmn");
  if (api.setVoiceByName(voice.c_str()) != EE_OK)
    return Error(Error::Code::RefusedInput, "espeak-ng has no voice \"" + voice + "\"");
  // 0-100 with 50 the normal pace (175 words a minute), as the service counts.
  api.setParameter(espeakRATE, 80 + intParameter(parameters, speech_param::kRate, 50) * 19 / 10, 0);
  api.setParameter(espeakVOLUME, intParameter(parameters, speech_param::kVolume, 100), 0);
  DecodedAudio audio;
  audio.sampleRate = api.sampleRate;
  audio.channels = 1;
  // Points at a local, so it is cleared right after synth and before any return.
  gCollecting = &audio.samples;
  gSynthesising = number;
  // The size counts the closing zero byte as well.
  const espeak_ERROR done = api.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                      nullptr, nullptr);
  gCollecting = nullptr;
  if (done != EE_OK) return Error(Error::Code::RefusedInput, "espeak-ng could not speak the text");
  return audio;
}

SpeechSynthesizer& SpeechSynthesizer::shared() {
  static SpeechSynthesizer* made = [] {
    auto* s = new SpeechSynthesizer;
    registerResetHook([s] { s->reset(); });
    return s;
  }();
  return *made;
}

std::string SpeechSynthesizer::parameter(const std::string& key) const {
  auto it = parameters_.find(key);
  return it == parameters_.end() ? std::string() : it->second;
}

// Starts the speech only when it is alone in the queue; otherwise finish() reaches it in its turn.
void SpeechSynthesizer::startSpeaking(const std::string& text) {
  assertMainThread("SpeechSynthesizer::startSpeaking");
  queue_.push_back(Speech{.id = ++nextId_, .text = text});
  if (queue_.size() == 1) next();
}

void SpeechSynthesizer::next() {
  // A delegate may call startSpeaking from onCompleted and so start the front speech itself. The
  // started check keeps the next() at the end of finish() from starting it twice.
  if (queue_.empty() || queue_.front().started) return;
  Speech& speech = queue_.front();
  speech.started = true;
  const uint64_t id = speech.id;
  // Text and parameters are copied for the other thread. Parameters are read when a speech's turn
  // comes, so a change also affects texts already waiting.
  postTaskAndReply(
      &speechQueue(), [text = speech.text, parameters = parameters_, id] { return synthesizeNumbered(text, parameters, id); },
      [id](Result<DecodedAudio> audio) { shared().heard(id, std::move(audio)); });
}

void SpeechSynthesizer::heard(uint64_t id, Result<DecodedAudio> audio) {
  if (queue_.empty() || queue_.front().id != id) return;  // stopped meanwhile
  if (!audio) {
    logOnce(audio.error());
    finish(id, {speech_code::kNoSynthesis, audio.error().message()});
    return;
  }
  auto samples = std::make_shared<const DecodedAudio>(std::move(*audio));
  Speech& speech = queue_.front();
  // Without an installed output nothing sounds, but the timer below still runs and the speech
  // completes after its duration.
  if (auto output = AudioOutput::installed()) speech.outputId = output->startUnasked(samples, 0);
  // The timer, not the output, ends a speech. The empty error means success.
  speech.endCall = dispatchAfter(samples->duration(), [id] { shared().finish(id, {}); });
  if (auto d = delegate()) d->onSpeakBegin();
}

void SpeechSynthesizer::finish(uint64_t id, SpeechError error) {
  if (queue_.empty() || queue_.front().id != id) return;
  // Moved out and popped before the delegate is called, so the queue is already consistent if the
  // delegate starts or stops speech from there.
  Speech speech = std::move(queue_.front());
  queue_.pop_front();
  if (speech.endCall) cancelDispatch(speech.endCall);
  if (speech.outputId)
    if (auto output = AudioOutput::installed()) output->stop(speech.outputId);
  // Records only speeches that ran to their end, not failed or stopped ones.
  if (error.ok()) spoken_.push_back(speech.text);
  if (auto d = delegate()) d->onCompleted(error);
  next();
}

void SpeechSynthesizer::stopSpeaking() {
  assertMainThread("SpeechSynthesizer::stopSpeaking");
  if (queue_.empty()) return;
  std::deque<Speech> dropped;
  // Emptied before the delegate hears anything, so texts it queues from onCompleted are not swept
  // away with the old ones.
  dropped.swap(queue_);
  // With nextId_ at 5 this stores 6: speeches up to 5 are cut, and the next one, numbered 6, is
  // not.
  gStopBefore.store(nextId_ + 1);
  auto output = AudioOutput::installed();
  for (auto& speech : dropped) {
    if (speech.endCall) cancelDispatch(speech.endCall);
    if (speech.outputId && output) output->stop(speech.outputId);
  }
  // One report for each dropped speech, including those that had not begun. The delegate is looked
  // up each time because a callback may replace it.
  for (size_t i = 0; i < dropped.size(); ++i)
    if (auto d = delegate()) d->onCompleted({speech_code::kStopped, "Stopped."});
}

// Drops everything without a report. nextId_ is not reset, so a late reply to an old speech cannot
// match a new one.
void SpeechSynthesizer::reset() {
  std::deque<Speech> dropped;
  dropped.swap(queue_);
  gStopBefore.store(nextId_ + 1);
  for (auto& speech : dropped)
    if (speech.endCall) cancelDispatch(speech.endCall);
  delegate_.reset();
  parameters_.clear();
  spoken_.clear();
}

}  // namespace platform
