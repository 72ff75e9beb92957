// MP3 decoding (libmpg123) and the clock-driven player.
//
// libmpg123 is opened by the first clip decoded, not at start: only the
// voice screens play sound. Its header gives the types and prototypes.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/base/OnDemandLibrary.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"

namespace platform {

namespace {

// libmpg123's functions the decoder calls, looked up once.
struct Mpg123 {
  decltype(&::mpg123_init) init;
  decltype(&::mpg123_new) create;
  decltype(&::mpg123_close) close;
  decltype(&::mpg123_delete) destroy;
  decltype(&::mpg123_param) param;
  decltype(&::mpg123_format_none) format_none;
  decltype(&::mpg123_rates) rates;
  decltype(&::mpg123_format) format;
  decltype(&::mpg123_open_feed) open_feed;
  decltype(&::mpg123_feed) feed;
  decltype(&::mpg123_read) read;
  decltype(&::mpg123_getformat) getformat;
  decltype(&::mpg123_strerror) strerror;
};

// The name a function is exported under: mpg123.h renames some of its
// functions with macros (mpg123_param is mpg123_param2), so the name is the
// macro's expansion, as a call in the source would link against.
#define NIMBRA_MPG123_NAME(function) NIMBRA_MPG123_SPELLED(function)
#define NIMBRA_MPG123_SPELLED(function) #function

// Opened and initialised on the first call, from any thread; the outcome
// is kept for the process's life.
const Result<const Mpg123*>& decoderLibrary() {
  static const Result<const Mpg123*>* const loaded = new Result<const Mpg123*>([]() -> Result<const Mpg123*> {
    static Mpg123 api{};
    OnDemandLibrary library("playing MP3 audio", {"libmpg123.so.0"});
    if (auto opened = library.open(); !opened) return opened.error();
    library.bind(api.init, NIMBRA_MPG123_NAME(mpg123_init));
    library.bind(api.create, NIMBRA_MPG123_NAME(mpg123_new));
    library.bind(api.close, NIMBRA_MPG123_NAME(mpg123_close));
    library.bind(api.destroy, NIMBRA_MPG123_NAME(mpg123_delete));
    library.bind(api.param, NIMBRA_MPG123_NAME(mpg123_param));
    library.bind(api.format_none, NIMBRA_MPG123_NAME(mpg123_format_none));
    library.bind(api.rates, NIMBRA_MPG123_NAME(mpg123_rates));
    library.bind(api.format, NIMBRA_MPG123_NAME(mpg123_format));
    library.bind(api.open_feed, NIMBRA_MPG123_NAME(mpg123_open_feed));
    library.bind(api.feed, NIMBRA_MPG123_NAME(mpg123_feed));
    library.bind(api.read, NIMBRA_MPG123_NAME(mpg123_read));
    library.bind(api.getformat, NIMBRA_MPG123_NAME(mpg123_getformat));
    library.bind(api.strerror, NIMBRA_MPG123_NAME(mpg123_strerror));
    if (auto bound = library.finish(); !bound) return bound.error();
    // Needed once per process by libraries before 1.27, harmless after.
    if (api.init() != MPG123_OK) return Error(Error::Code::RefusedInput, "MP3 decoder unavailable");
    return &api;
  }());
  return *loaded;
}

double toDecibels(double fraction) {
  if (fraction <= 0) return -160.0;
  return std::max(-160.0, 20.0 * std::log10(fraction));
}

}  // namespace

Result<DecodedAudio> decodeMp3(const std::string& data) {
  const auto& library = decoderLibrary();
  if (!library) return library.error();
  const Mpg123& m = **library;
  if (data.empty()) return Error(Error::Code::RefusedInput, "no audio data");
  int err = MPG123_OK;
  auto closer = [&m](mpg123_handle* h) {
    if (!h) return;
    m.close(h);
    m.destroy(h);
  };
  std::unique_ptr<mpg123_handle, decltype(closer)> handle(m.create(nullptr, &err), closer);
  if (!handle) return Error(Error::Code::RefusedInput, "MP3 decoder unavailable");
  mpg123_handle* mh = handle.get();
  // Quiet: damaged input is reported through the result, not on stderr.
  // Gapless: the encoder's info tag trims its delay and padding, so the
  // length is the recorded one.
  m.param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // Only real MPEG layer III/II/I frames; give up on streams that are
  // mostly junk instead of searching them for ever.
  m.param(mh, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
  m.format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  m.rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    m.format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (m.open_feed(mh) != MPG123_OK)
    return Error(Error::Code::RefusedInput, m.strerror(mh));
  if (m.feed(mh, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != MPG123_OK)
    return Error(Error::Code::RefusedInput, m.strerror(mh));

  DecodedAudio out;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    size_t done = 0;
    const int rc = m.read(mh, buffer.data(), buffer.size(), &done);
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      m.getformat(mh, &rate, &channels, &encoding);
      if (out.sampleRate && (out.sampleRate != rate || out.channels != channels))
        break;  // a second stream glued on: play the first
      out.sampleRate = int(rate);
      out.channels = channels;
    }
    if (done > 0) {
      const size_t n = done / sizeof(int16_t);
      const size_t at = out.samples.size();
      out.samples.resize(at + n);
      std::memcpy(out.samples.data() + at, buffer.data(), n * sizeof(int16_t));
    }
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
    if (rc == MPG123_ERR) {
      // Damaged data after good frames: keep what decoded.
      if (!out.samples.empty()) break;
      return Error(Error::Code::RefusedInput, std::string("not MP3 audio: ") + m.strerror(mh));
    }
  }
  if (out.sampleRate <= 0 || out.channels <= 0 || out.samples.empty())
    return Error(Error::Code::RefusedInput, "not MP3 audio: no frame decoded");
  out.samples.resize(out.samples.size() - out.samples.size() % size_t(out.channels));
  return out;
}

// ---------------------------------------------------------------------------

Result<std::shared_ptr<AudioPlayer>> AudioPlayer::create(const std::string& data) {
  auto decoded = decodeMp3(data);
  if (!decoded) return decoded.error();
  return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(*decoded)));
}

namespace {
std::mutex gOutputMutex;
std::shared_ptr<AudioOutput>& outputSlot() {
  static std::shared_ptr<AudioOutput> output;
  return output;
}
}  // namespace

void AudioOutput::install(std::shared_ptr<AudioOutput> output) {
  std::lock_guard lock(gOutputMutex);
  outputSlot() = std::move(output);
}

std::shared_ptr<AudioOutput> AudioOutput::installed() {
  std::lock_guard lock(gOutputMutex);
  return outputSlot();
}

AudioPlayer::AudioPlayer(DecodedAudio audio) : audio_(std::make_shared<const DecodedAudio>(std::move(audio))) {
  average_.assign(size_t(audio_->channels), -160.0);
  peak_.assign(size_t(audio_->channels), -160.0);
}

AudioPlayer::~AudioPlayer() {
  cancelEnd();
  stopOutput();
}

void AudioPlayer::startOutput() {
  stopOutput();
  if (auto output = AudioOutput::installed()) outputId_ = output->start(audio_, position_);
}

void AudioPlayer::stopOutput() {
  if (!outputId_) return;
  if (auto output = AudioOutput::installed()) output->stop(outputId_);
  outputId_ = 0;
}

bool AudioPlayer::play() {
  assertMainThread("AudioPlayer::play");
  if (playing_) return true;
  if (position_ >= duration()) position_ = 0;
  playing_ = true;
  startedAt_ = Clock::now() - position_;
  scheduleEnd();
  startOutput();
  return true;
}

void AudioPlayer::pause() {
  if (!playing_) return;
  position_ = currentTime();
  playing_ = false;
  cancelEnd();
  stopOutput();
}

void AudioPlayer::stop() {
  playing_ = false;
  position_ = 0;
  cancelEnd();
  stopOutput();
}

bool AudioPlayer::isPlaying() const { return playing_ && Clock::now() - startedAt_ < duration(); }

double AudioPlayer::currentTime() const {
  if (!playing_) return position_;
  return std::clamp(Clock::now() - startedAt_, 0.0, duration());
}

void AudioPlayer::scheduleEnd() {
  cancelEnd();
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  const double remaining = std::max(0.0, duration() - currentTime());
  endCall_ = dispatchAfter(remaining, [weak] {
    if (auto self = weak.lock()) self->onEnd();
  });
}

void AudioPlayer::cancelEnd() {
  if (endCall_) cancelDispatch(endCall_);
  endCall_ = 0;
}

void AudioPlayer::onEnd() {
  endCall_ = 0;
  if (!playing_) return;
  playing_ = false;
  position_ = 0;
  // The sound has run out by itself; the id goes without a stop.
  outputId_ = 0;
  // Keep this player alive through the call: the handler may drop it.
  auto keep = shared_from_this();
  if (finished_) finished_(*this, true);
}

void AudioPlayer::updateMeters() {
  if (!metering_ || audio_->channels <= 0) return;
  constexpr int64_t kWindow = 1024;
  const int ch = audio_->channels;
  const int64_t total = int64_t(audio_->samples.size()) / ch;
  const int64_t end = std::min(total, int64_t(currentTime() * audio_->sampleRate));
  const int64_t start = std::max<int64_t>(0, end - kWindow);
  for (int c = 0; c < ch; ++c) {
    double sum = 0, peak = 0;
    for (int64_t f = start; f < end; ++f) {
      const double s = audio_->samples[size_t(f * ch + c)] / 32768.0;
      sum += s * s;
      peak = std::max(peak, std::abs(s));
    }
    const double rms = end > start ? std::sqrt(sum / double(end - start)) : 0;
    average_[size_t(c)] = toDecibels(rms);
    peak_[size_t(c)] = toDecibels(peak);
  }
}

double AudioPlayer::averagePowerForChannel(int channel) const {
  if (channel < 0 || size_t(channel) >= average_.size()) return -160.0;
  return average_[size_t(channel)];
}

double AudioPlayer::peakPowerForChannel(int channel) const {
  if (channel < 0 || size_t(channel) >= peak_.size()) return -160.0;
  return peak_[size_t(channel)];
}

}  // namespace platform
