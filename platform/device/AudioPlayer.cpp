// MP3 decoding (libmpg123) and the clock-driven player.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"

namespace platform {

namespace {

bool initDecoderLibrary() {
  // Needed once per process by libraries before 1.27, harmless after.
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

struct HandleCloser {
  void operator()(mpg123_handle* h) const {
    if (!h) return;
    mpg123_close(h);
    mpg123_delete(h);
  }
};

double toDecibels(double fraction) {
  if (fraction <= 0) return -160.0;
  return std::max(-160.0, 20.0 * std::log10(fraction));
}

}  // namespace

Result<DecodedAudio> decodeMp3(const std::string& data) {
  if (!initDecoderLibrary()) return Error(Error::Code::RefusedInput, "MP3 decoder unavailable");
  if (data.empty()) return Error(Error::Code::RefusedInput, "no audio data");
  int err = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleCloser> handle(mpg123_new(nullptr, &err));
  if (!handle) return Error(Error::Code::RefusedInput, "MP3 decoder unavailable");
  mpg123_handle* mh = handle.get();
  // Quiet: damaged input is reported through the result, not on stderr.
  // Gapless: the encoder's info tag trims its delay and padding, so the
  // length is the recorded one.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // Only real MPEG layer III/II/I frames; give up on streams that are
  // mostly junk instead of searching them for ever.
  mpg123_param(mh, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(mh) != MPG123_OK)
    return Error(Error::Code::RefusedInput, mpg123_strerror(mh));
  if (mpg123_feed(mh, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != MPG123_OK)
    return Error(Error::Code::RefusedInput, mpg123_strerror(mh));

  DecodedAudio out;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    size_t done = 0;
    const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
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
      return Error(Error::Code::RefusedInput, std::string("not MP3 audio: ") + mpg123_strerror(mh));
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
