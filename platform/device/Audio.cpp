/*
 * Reads WAV headers, simulates an audio input, meters and records that input, and plays short
 * sounds. AudioInput::read() gives the frames at a position of a file, a tone or silence, and both
 * the meter and the recorder turn the Clock time they have been running into such positions. The
 * recorder writes a header with open sizes, appends samples in flush() and fills the sizes in with
 * finishHeader(). The shared objects and logs register a reset hook on first use; the input state
 * and the list of played sounds are each guarded by a mutex.
 */
#include "platform/device/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Built byte by byte, so the host's byte order does not matter: 44 AC 00 00 gives 44100. Widening
// before the shift keeps the top byte out of the sign bit of an int.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Lowest byte first, the counterpart of le32().
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void put16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

// Lets the functions below return early at any point without leaking the open file.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// RMS of interleaved samples of one channel (or all when channel < 0), as a
// fraction of full scale.
double rmsOf(const int16_t* samples, size_t frames, int channels, int channel) {
  if (frames == 0) return 0;
  double sum = 0;
  size_t n = 0;
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      if (channel >= 0 && c != channel) continue;
      // Dividing by 32768 maps the lowest sample, -32768, to exactly -1, and 16384 to 0.5.
      double s = samples[f * channels + c] / 32768.0;
      sum += s * s;
      ++n;
    }
  return n ? std::sqrt(sum / double(n)) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// WAV headers

Result<WavInfo> readWavInfo(const std::string& path) {
  // Walks the RIFF chunks to the first data chunk and returns where its samples lie, without
  // reading them. Format tag, channels and sample rate are passed on as found; deciding which of
  // them are acceptable is left to the callers.
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Error(Error::Code::Storage, "cannot open " + path);
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return Error(Error::Code::Storage, "cannot seek");
  const long size = std::ftell(f.get());
  std::rewind(f.get());
  unsigned char head[12];
  // A failed ftell gives -1 and is turned away here too, so size can be treated as unsigned from
  // now on.
  if (size < 12 || std::fread(head, 1, 12, f.get()) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return Error(Error::Code::RefusedInput, "not a WAV file");

  WavInfo info;
  bool haveFormat = false;
  size_t pos = 12;
  while (pos + 8 <= size_t(size)) {
    unsigned char chunk[8];
    if (std::fseek(f.get(), long(pos), SEEK_SET) != 0 || std::fread(chunk, 1, 8, f.get()) != 8)
      break;
    const uint32_t length = le32(chunk + 4);
    const size_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      // The first 16 bytes hold all the fields used here. A longer format chunk is accepted and
      // its rest skipped, because the next position comes from the chunk's length.
      if (length < 16 || std::fread(fmt, 1, 16, f.get()) != 16)
        return Error(Error::Code::RefusedInput, "WAV format chunk cut short");
      info.formatTag = le16(fmt);
      info.channels = le16(fmt + 2);
      info.sampleRate = int(le32(fmt + 4));
      info.bitsPerSample = le16(fmt + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The format has to come first, as the return below hands out both together.
      if (!haveFormat) return Error(Error::Code::RefusedInput, "WAV data before its format");
      const size_t present = size_t(size) - body;
      // A header that was never finished (recording cut off) reads 0 or
      // all ones: the samples run to the end of the file.
      if (length == 0 || length == 0xFFFFFFFFu) {
        info.dataBytes = present;
      } else {
        // present is what the file really holds after the chunk header, so dataOffset plus
        // dataBytes never passes the end of the file as measured above.
        if (length > present) return Error(Error::Code::RefusedInput, "WAV data cut short");
        info.dataBytes = length;
      }
      info.dataOffset = body;
      return info;
    }
    // RIFF pads chunks of odd length with one byte that the length leaves out: a 5-byte chunk at
    // 12 is followed by the next at 12 + 8 + 5 + 1 = 26.
    pos = body + length + (length & 1);
  }
  return Error(Error::Code::RefusedInput, haveFormat ? "WAV file without data" : "WAV file without format");
}

// ---------------------------------------------------------------------------
// Session

AudioSession& AudioSession::shared() {
  static AudioSession session;
  static bool reg = [] {
    registerResetHook([] { session.reset(); });
    return true;
  }();
  (void)reg;
  return session;
}

Result<void> AudioSession::setCategory(Category category) {
  // Just the two recording categories need an input. A refusal leaves the former category in
  // place.
  if ((category == Category::Record || category == Category::PlayAndRecord) && !inputAvailable_)
    return Error(Error::Code::RefusedInput, "no audio input available");
  category_ = category;
  return success();
}

Result<void> AudioSession::setActive(bool active) {
  active_ = active;
  return success();
}

Result<void> AudioSession::overrideOutputToSpeaker(bool on) {
  speaker_ = on;
  return success();
}

void AudioSession::reset() { *this = AudioSession(); }

// ---------------------------------------------------------------------------
// Input

namespace {

// What AudioInput plays back, guarded by mutex. file is interleaved, two values to a frame.
// haveFile is kept apart from the vector because a file without frames still counts as the source
// and reads as silence, not as the tone.
struct InputState {
  std::mutex mutex;
  bool haveFile = false;
  bool fromEnvironment = false;  // the file came from NIMBRA_AUDIO_INPUT
  std::vector<int16_t> file;      // stereo 44.1 kHz
  double toneHertz = 0;
  double toneAmplitude = 0;
  bool environmentChecked = false;
};

InputState& input() {
  static InputState state;
  static bool reg = [] {
    registerResetHook([] { AudioInput::reset(); });
    return true;
  }();
  (void)reg;
  return state;
}

// A WAV file as stereo 44.1 kHz frames.
Result<std::vector<int16_t>> loadInputFile(const std::string& path) {
  // Checks the format from the header, then opens the file again for the samples and converts them
  // to the one layout read() works with.
  auto info = readWavInfo(path);
  if (!info) return info.error();
  if (info->formatTag != 1 || info->bitsPerSample != 16 || info->channels < 1 ||
      info->channels > 2 || info->sampleRate <= 0)
    return Error(Error::Code::RefusedInput, "input must be 16-bit PCM, mono or stereo");
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Error(Error::Code::Storage, "cannot open " + path);
  std::vector<int16_t> raw(info->dataBytes / 2);
  std::fseek(f.get(), long(info->dataOffset), SEEK_SET);
  const size_t got = std::fread(raw.data(), 2, raw.size(), f.get());
  // Shrunk to what was really read, so the frame count below never covers samples that did not
  // arrive.
  raw.resize(got);
  const int ch = info->channels;
  const size_t frames = raw.size() / ch;
  // Source frames per output frame. At 22050 Hz it is 0.5, so 100 frames become 200 and output
  // frame 3 takes source frame 1. Frames are repeated or dropped, not interpolated.
  const double step = double(info->sampleRate) / AudioInput::kSampleRate;
  const size_t outFrames = size_t(double(frames) / step);
  std::vector<int16_t> out(outFrames * 2);
  for (size_t i = 0; i < outFrames; ++i) {
    // The cap guards against rounding at the end. frames - 1 cannot wrap, as the loop does not run
    // when there are no source frames.
    const size_t src = std::min(frames - 1, size_t(double(i) * step));
    out[2 * i] = raw[src * ch];
    // A mono sample goes to both sides.
    out[2 * i + 1] = raw[src * ch + (ch == 2 ? 1 : 0)];
  }
  return out;
}

// Call with the mutex held. A file that cannot be loaded is passed over silently, and read() goes
// on to the tone or to silence.
void checkEnvironment(InputState& s) {
  if (s.environmentChecked) return;
  // Set before the attempt, so a missing variable or a bad file is not tried again at each read.
  s.environmentChecked = true;
  const char* env = std::getenv("NIMBRA_AUDIO_INPUT");
  if (!env || !*env) return;
  if (auto pcm = loadInputFile(env)) {
    s.file = std::move(*pcm);
    s.haveFile = true;
    s.fromEnvironment = true;
  }
}

}  // namespace

Result<void> AudioInput::setSourceFile(std::optional<std::string> path) {
  auto& s = input();
  if (!path) {
    std::lock_guard lock(s.mutex);
    s.haveFile = false;
    s.file.clear();
    // Without an explicit file the environment is consulted again at the next read.
    s.environmentChecked = false;
    return success();
  }
  // Loaded before the lock is taken, so readers do not wait for the disk, and a file that fails to
  // load leaves the current source untouched.
  auto pcm = loadInputFile(*path);
  if (!pcm) return pcm.error();
  std::lock_guard lock(s.mutex);
  s.file = std::move(*pcm);
  s.haveFile = true;
  s.fromEnvironment = false;
  // Keeps checkEnvironment() from replacing the file just chosen.
  s.environmentChecked = true;
  return success();
}

void AudioInput::setTone(double hertz, double amplitude) {
  auto& s = input();
  std::lock_guard lock(s.mutex);
  s.toneHertz = hertz;
  // The limit of 1 keeps the peaks computed in read() within 16 bits. A loaded file takes
  // precedence over the tone.
  s.toneAmplitude = std::clamp(amplitude, 0.0, 1.0);
}

std::vector<int16_t> AudioInput::read(int64_t start, int64_t frames) {
  auto& s = input();
  std::lock_guard lock(s.mutex);
  checkEnvironment(s);
  // The result has the requested length whatever the source holds; frames it cannot supply stay
  // zero. A negative count gives an empty vector.
  std::vector<int16_t> out(size_t(std::max<int64_t>(frames, 0)) * 2, 0);
  if (frames <= 0 || start < 0) return out;
  if (s.haveFile) {
    const int64_t have = int64_t(s.file.size() / 2);
    for (int64_t i = 0; i < frames && start + i < have; ++i) {
      out[size_t(2 * i)] = s.file[size_t(2 * (start + i))];
      out[size_t(2 * i + 1)] = s.file[size_t(2 * (start + i) + 1)];
    }
    return out;
  }
  if (s.toneAmplitude > 0 && s.toneHertz > 0) {
    const double w = 2 * kPi * s.toneHertz / kSampleRate;
    const double a = s.toneAmplitude * 32767.0;
    for (int64_t i = 0; i < frames; ++i) {
      // The phase follows from the absolute frame number, so reading 0 to 99 and then 100 to 199
      // gives the same wave as one read of 200, with no click at the seam.
      const auto v = int16_t(std::lround(a * std::sin(w * double(start + i))));
      out[size_t(2 * i)] = v;
      out[size_t(2 * i + 1)] = v;
    }
  }
  return out;
}

void AudioInput::reset() {
  auto& s = input();
  std::lock_guard lock(s.mutex);
  s.haveFile = false;
  s.fromEnvironment = false;
  s.file.clear();
  s.toneHertz = 0;
  s.toneAmplitude = 0;
  s.environmentChecked = false;
}

// ---------------------------------------------------------------------------
// Level meter

AudioLevelMeter& AudioLevelMeter::shared() {
  static AudioLevelMeter meter;
  static bool reg = [] {
    registerResetHook([] { meter.reset(); });
    return true;
  }();
  (void)reg;
  return meter;
}

void AudioLevelMeter::listen() {
  // A second call while listening must not move segmentStart_, or the time since the first would
  // be lost.
  if (listening_) return;
  listening_ = true;
  segmentStart_ = Clock::now();
}

void AudioLevelMeter::pause() {
  if (!listening_) return;
  // The running segment is added to heard_ before listening_ goes false, since heardSeconds()
  // counts an open segment just while listening.
  heard_ += Clock::now() - segmentStart_;
  listening_ = false;
}

// Unlike pause(), forgets the time heard, so the next listen() starts at the beginning of the
// input.
void AudioLevelMeter::stop() {
  listening_ = false;
  heard_ = 0;
}

double AudioLevelMeter::heardSeconds() const {
  return heard_ + (listening_ ? Clock::now() - segmentStart_ : 0);
}

double AudioLevelMeter::averagePower() const {
  if (!listening_) return 0;
  constexpr int64_t kWindow = 1024;
  // The window ends at the present position: after 0.5 s end is 22050 and start 21026. Within the
  // first 1024 frames it is shorter and begins at 0.
  const auto end = int64_t(heardSeconds() * AudioInput::kSampleRate);
  const int64_t start = std::max<int64_t>(0, end - kWindow);
  // At the very start nothing has been heard yet: measure the first window.
  const int64_t frames = end > start ? end - start : kWindow;
  const auto pcm = AudioInput::read(start, frames);
  // A sine's RMS is its amplitude divided by the square root of 2, so the factor makes a tone of
  // amplitude 0.5 read about 0.5. Other wave shapes can come out above 1 and are capped.
  return std::min(1.0, std::sqrt(2.0) * rmsOf(pcm.data(), size_t(frames), 2, -1));
}

void AudioLevelMeter::reset() { *this = AudioLevelMeter(); }

// ---------------------------------------------------------------------------
// Recorder

Result<std::unique_ptr<AudioRecorder>> AudioRecorder::create(std::string path, AudioFormat format) {
  // Must match what AudioInput::read() delivers, since flush() mixes down to mono but does not
  // resample. The file is not touched until prepareToRecord().
  if (format.bitsPerSample != 16 || format.isFloat || format.bigEndian || format.channels < 1 ||
      format.channels > 2 || format.sampleRate != double(AudioInput::kSampleRate))
    return Error(Error::Code::RefusedInput, "the recorder writes 44.1 kHz 16-bit little-endian PCM only");
  if (path.empty()) return Error(Error::Code::RefusedInput, "no file for the recording");
  return std::unique_ptr<AudioRecorder>(new AudioRecorder(std::move(path), format));
}

AudioRecorder::AudioRecorder(std::string path, AudioFormat format)
    : path_(std::move(path)), format_(format) {}

AudioRecorder::~AudioRecorder() {
  // Writes the samples still due and the final sizes when the owner lets go during a recording.
  if (recording_) stop();
}

bool AudioRecorder::prepareToRecord() {
  if (prepared_) return true;
  std::string header;
  header.reserve(kHeaderBytes);
  // Bytes in one frame, 2 for mono and 4 for stereo; times the sample rate it gives the byte rate
  // written below, 176400 for stereo.
  const int blockAlign = format_.channels * 2;
  header += "RIFF";
  put32(header, uint32_t(kHeaderBytes - 8));
  header += "WAVE";
  header += "fmt ";
  put32(header, 16);
  put16(header, 1);
  put16(header, uint16_t(format_.channels));
  put32(header, uint32_t(format_.sampleRate));
  put32(header, uint32_t(format_.sampleRate) * uint32_t(blockAlign));
  put16(header, uint16_t(blockAlign));
  put16(header, 16);
  // Padding so that the samples start at a fixed offset.
  const size_t padding = kHeaderBytes - header.size() - 8 - 8;
  // 36 bytes are in the header by now, and the JUNK and data chunk headers take 8 each. The
  // padding fills the rest, so the data length ends up in the last four bytes of the header, where
  // finishHeader() looks for it.
  header += "JUNK";
  put32(header, uint32_t(padding));
  header.append(padding, '\0');
  header += "data";
  // Zero until finishHeader() runs; readWavInfo() takes it to mean that the samples run to the end
  // of the file.
  put32(header, 0);
  // A voice clip is its speaker's own: readable by the owner only.
  File f(fs::openForWriting(path_));
  if (!f || std::fwrite(header.data(), 1, header.size(), f.get()) != header.size()) return false;
  // Set after the header has been written, so a failed attempt can be repeated.
  prepared_ = true;
  framesWritten_ = 0;
  recorded_ = 0;
  return true;
}

bool AudioRecorder::record() {
  // Also resumes after pause(): recorded_ and framesWritten_ are kept and the new samples follow
  // the old ones.
  if (recording_) return true;
  if (!prepared_ && !prepareToRecord()) return false;
  recording_ = true;
  segmentStart_ = Clock::now();
  return true;
}

double AudioRecorder::currentTime() const {
  return recorded_ + (recording_ ? Clock::now() - segmentStart_ : 0);
}

void AudioRecorder::flush() {
  // The target comes from the total time rather than from the time since the last flush, so
  // rounding does not add up: 0.5 s is frame 22050 however many flushes led there.
  const auto target = int64_t(std::llround(currentTime() * format_.sampleRate));
  const int64_t frames = target - framesWritten_;
  if (frames <= 0) return;
  // The input is read at the recording's own frame number, so time spent paused skips nothing of
  // the source.
  auto pcm = AudioInput::read(framesWritten_, frames);
  std::vector<int16_t> out;
  const std::vector<int16_t>* data = &pcm;
  // Mono is the mean of both sides, summed as int because two samples can exceed 16 bits: 30000
  // and 20000 give 25000.
  if (format_.channels == 1) {
    out.resize(size_t(frames));
    for (int64_t i = 0; i < frames; ++i)
      out[size_t(i)] = int16_t((int(pcm[size_t(2 * i)]) + pcm[size_t(2 * i + 1)]) / 2);
    data = &out;
  }
  File f(fs::openForWriting(path_, /*append=*/true));
  // framesWritten_ is left as it was, so the next flush asks for the same frames again.
  if (!f) return;
  // Samples are written little-endian, as the header says.
  std::string bytes;
  bytes.reserve(data->size() * 2);
  for (int16_t s : *data) put16(bytes, uint16_t(s));
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  framesWritten_ = target;
}

void AudioRecorder::finishHeader() {
  // Opened for update, which keeps the samples; "wb" would empty the file.
  File f(std::fopen(path_.c_str(), "r+b"));
  if (!f) return;
  // Computed from the total, so the header can be finished after each pause and again at the end.
  // One second of stereo gives 44100 * 2 * 2 = 176400 bytes.
  const auto dataBytes = uint32_t(framesWritten_ * format_.channels * 2);
  std::string v;
  put32(v, uint32_t(kHeaderBytes - 8) + dataBytes);
  std::fseek(f.get(), 4, SEEK_SET);
  std::fwrite(v.data(), 1, 4, f.get());
  v.clear();
  put32(v, dataBytes);
  std::fseek(f.get(), long(kHeaderBytes - 4), SEEK_SET);
  std::fwrite(v.data(), 1, 4, f.get());
}

void AudioRecorder::pause() {
  if (!recording_) return;
  // Has to run while recording_ is still true, since currentTime() leaves the open segment out
  // otherwise and its samples would not be written.
  flush();
  recorded_ += Clock::now() - segmentStart_;
  recording_ = false;
  finishHeader();
}

void AudioRecorder::stop() {
  // Without a prepared file there is no header to finish. When paused, the samples are already
  // written and just the sizes are set again.
  if (!prepared_) return;
  if (recording_) {
    flush();
    recorded_ += Clock::now() - segmentStart_;
    recording_ = false;
  }
  finishHeader();
}

// ---------------------------------------------------------------------------
// System sounds

namespace {
// The paths of the sounds played, in order, with repeats kept.
struct Played {
  std::mutex mutex;
  std::vector<std::string> files;
};
Played& playedLog() {
  static Played p;
  static bool reg = [] {
    registerResetHook([] { SystemSound::reset(); });
    return true;
  }();
  (void)reg;
  return p;
}
}  // namespace

namespace {
std::string readWhole(FILE* f) {
  std::string data;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  return data;
}
}  // namespace

Result<void> SystemSound::playFile(const std::string& path) {
  std::shared_ptr<AudioOutput> output = AudioOutput::installed();
  DecodedAudio sound;
  // The WAV header doubles as the format test: whatever does not parse as WAV is tried as MP3. A
  // missing file therefore gets its error from the fopen in the other branch.
  if (auto wav = readWavInfo(path)) {
    if (wav->formatTag != 1 || wav->bitsPerSample != 16)
      return Error(Error::Code::RefusedInput, "sound is not 16-bit PCM: " + path);
    // Without an output the WAV samples are not loaded and the header check is enough. An MP3 is
    // decoded either way, so a bad one is reported even then.
    if (output) {
      FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) return Error(Error::Code::Storage, "no sound file " + path);
      std::string data = readWhole(f);
      std::fclose(f);
      // The inner min keeps the subtraction from wrapping if the file is now shorter than its
      // header said: with 40 bytes read and an offset of 44 it gives 0, not a huge number.
      const size_t bytes = std::min(wav->dataBytes, data.size() - std::min(data.size(), wav->dataOffset));
      const size_t frameBytes = size_t(wav->channels) * sizeof(int16_t);
      // A header with zero channels gives no frames instead of a division by zero.
      const size_t frames = frameBytes ? bytes / frameBytes : 0;
      sound.sampleRate = wav->sampleRate;
      sound.channels = wav->channels;
      sound.samples.resize(frames * size_t(wav->channels));
      // RIFF samples are little-endian.
      const auto* p = reinterpret_cast<const unsigned char*>(data.data() + wav->dataOffset);
      for (size_t i = 0; i < sound.samples.size(); ++i)
        sound.samples[i] = int16_t(uint16_t(p[2 * i]) | uint16_t(p[2 * i + 1]) << 8);
    }
  } else {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Error(Error::Code::Storage, "no sound file " + path);
    std::string data = readWhole(f);
    std::fclose(f);
    auto decoded = decodeMp3(data);
    if (!decoded) return decoded.error();
    sound = std::move(*decoded);
  }
  // A short sound plays to its end; nothing stops it.
  if (output && !sound.samples.empty())
    output->startUnasked(std::make_shared<const DecodedAudio>(std::move(sound)), 0);
  // Reached after the checks have passed, so a refused sound is not listed, while one accepted
  // without an output is.
  auto& p = playedLog();
  std::lock_guard lock(p.mutex);
  p.files.push_back(path);
  return success();
}

std::vector<std::string> SystemSound::played() {
  auto& p = playedLog();
  std::lock_guard lock(p.mutex);
  // The copy is made under the lock, so the caller's list does not change when more sounds are
  // played.
  return p.files;
}

void SystemSound::reset() {
  auto& p = playedLog();
  std::lock_guard lock(p.mutex);
  p.files.clear();
}

}  // namespace platform
