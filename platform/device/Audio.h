#pragma once
// Sound in and out, standing in for the phone's microphone and speaker.
//
// The microphone is an AudioInput: PCM read from a WAV file (set by a test,
// or by the environment variable NIMBRA_AUDIO_INPUT), else a tone or
// silence. Time is platform::Clock's: a recorder that records for 2 s of
// clock time writes 2 s of samples, and a player that was started ends when
// the clock has passed its duration. Nothing here sleeps or waits for real
// time, so recording and playback behave the same under the virtual clock.
//
// The recorder writes 16-bit linear PCM WAV files whose header is exactly
// 4096 bytes (a padding chunk stands between "fmt " and "data"), so readers
// that skip a fixed header find the samples where they expect them. The
// player decodes MP3 with libmpg123, which resynchronises over damaged
// input and takes the exact length from the encoder's info tag.
//
// The session, the input, the level meter and the players are used on the
// main thread; AudioPlayer::create, decodeMp3 and readWavInfo may run on any
// thread (the upload measures a clip's length in the background).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

// Linear PCM as a recorder is asked to write it.
struct AudioFormat {
  double sampleRate = 44100.0;
  int channels = 2;
  int bitsPerSample = 16;
  bool bigEndian = false;
  bool isFloat = false;

  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// Where the samples of a WAV file are and what they are.
struct WavInfo {
  int formatTag = 0;  // 1 = integer PCM
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  size_t dataOffset = 0;  // first byte of the "data" chunk's samples
  size_t dataBytes = 0;   // bytes of samples present in the file
};

// Reads the RIFF header of `path`: the "fmt " chunk and where "data"
// begins. A file that is not RIFF/WAVE, lacks either chunk, or is shorter
// than its "data" chunk says is refused.
[[nodiscard]] Result<WavInfo> readWavInfo(const std::string& path);

// The phone's shared audio session: what the app means to do with sound.
class AudioSession {
 public:
  enum class Category { SoloAmbient, Playback, Record, PlayAndRecord };

  static AudioSession& shared();

  [[nodiscard]] Result<void> setCategory(Category category);
  [[nodiscard]] Result<void> setActive(bool active);
  // Output to the loudspeaker rather than the receiver by default.
  [[nodiscard]] Result<void> overrideOutputToSpeaker(bool on);

  Category category() const { return category_; }
  bool isActive() const { return active_; }
  bool outputToSpeaker() const { return speaker_; }

  // Whether the device has a microphone. Without one, choosing a recording
  // category fails, as on a phone whose microphone access was refused.
  void setInputAvailable(bool available) { inputAvailable_ = available; }
  bool inputAvailable() const { return inputAvailable_; }

  // Back to the start state (tests, through the reset hooks).
  void reset();

 private:
  AudioSession() = default;
  Category category_ = Category::SoloAmbient;
  bool active_ = false;
  bool speaker_ = false;
  bool inputAvailable_ = true;
};

// The microphone: 44.1 kHz stereo 16-bit frames from a source.
class AudioInput {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  // The PCM of a WAV file (16-bit integer PCM, mono or stereo, any rate;
  // other rates are resampled). nullopt goes back to the environment's
  // NIMBRA_AUDIO_INPUT, else the tone or silence. Refused files leave the
  // input as it was.
  [[nodiscard]] static Result<void> setSourceFile(std::optional<std::string> path);
  // A sine of `hertz` at `amplitude` (0 to 1 of full scale) on both
  // channels; amplitude 0 is silence.
  static void setTone(double hertz, double amplitude);
  static void setSilence() { setTone(0, 0); }

  // `frames` interleaved stereo frames from frame `start` of the source;
  // past the end of a file, silence.
  static std::vector<int16_t> read(int64_t start, int64_t frames);

  static void reset();
};

// The shared listener of the input level, 0 (silence) to 1 (full scale).
class AudioLevelMeter {
 public:
  static AudioLevelMeter& shared();

  void listen();
  void pause();
  void stop();
  bool isListening() const { return listening_; }
  // The input's level now: the RMS of the last 1024 frames heard, scaled so
  // that a full-scale sine reads 1 (a sine of amplitude a reads a); 0 when
  // not listening.
  double averagePower() const;

  void reset();

 private:
  AudioLevelMeter() = default;
  double heardSeconds() const;
  bool listening_ = false;
  double segmentStart_ = 0;  // clock time the current listening began
  double heard_ = 0;         // seconds heard before it
};

// Records the input to a WAV file. Only 16-bit little-endian integer PCM is
// written; asking for another format fails at creation.
class AudioRecorder {
 public:
  static constexpr size_t kHeaderBytes = 4096;

  [[nodiscard]] static Result<std::unique_ptr<AudioRecorder>> create(std::string path,
                                                                     AudioFormat format);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Creates the file with its header (no samples yet).
  bool prepareToRecord();
  // Starts or resumes recording (prepares first when needed).
  bool record();
  // Writes what was recorded so far and stops the clock of the recording.
  void pause();
  // Writes what was recorded, finishes the header; the file is complete.
  void stop();

  bool isRecording() const { return recording_; }
  // Seconds recorded, all segments together.
  double currentTime() const;
  const std::string& path() const { return path_; }

 private:
  AudioRecorder(std::string path, AudioFormat format);
  void flush();
  void finishHeader();

  std::string path_;
  AudioFormat format_;
  bool prepared_ = false;
  bool recording_ = false;
  double segmentStart_ = 0;
  double recorded_ = 0;  // seconds before the current segment
  int64_t framesWritten_ = 0;
};

// Decoded PCM: interleaved 16-bit samples.
struct DecodedAudio {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  double duration() const {
    return sampleRate && channels ? double(samples.size()) / channels / sampleRate : 0;
  }
};

// Decodes a whole MP3 with libmpg123. Refused: data with no MPEG audio
// frame in it, or a stream the decoder gives up on.
[[nodiscard]] Result<DecodedAudio> decodeMp3(const std::string& data);

// Where played sound is heard. Headless there is no such place: players
// keep time on the clock and nothing sounds. The desktop host installs one
// that plays to the sound server. Called on the main thread.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts sounding `audio` from `fromSeconds` in; answers an id for stop().
  virtual uint64_t start(std::shared_ptr<const DecodedAudio> audio, double fromSeconds) = 0;
  // A sound nobody asked to hear by a tap (a spoken answer, a system
  // sound): where nothing can sound, it is dropped without a word in the
  // window, which speaks up only for a clip the user played.
  virtual uint64_t startUnasked(std::shared_ptr<const DecodedAudio> audio, double fromSeconds) {
    return start(std::move(audio), fromSeconds);
  }
  // Silences what start() began (unknown or finished ids are ignored).
  virtual void stop(uint64_t id) = 0;

  // The output players and system sounds use (null: none).
  static void install(std::shared_ptr<AudioOutput> output);
  static std::shared_ptr<AudioOutput> installed();
};

// Plays a clip. The clip is decoded when the player is made.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  using Finished = std::function<void(AudioPlayer&, bool successfully)>;

  // MP3 data (libmpg123). Refused data gives the decoder's reason.
  [[nodiscard]] static Result<std::shared_ptr<AudioPlayer>> create(const std::string& data);
  ~AudioPlayer();

  bool prepareToPlay() { return true; }
  // Starts, or resumes after pause(), on the clock. Main thread.
  bool play();
  void pause();
  // Stops and goes back to the start; no finish call.
  void stop();

  bool isPlaying() const;
  double duration() const { return audio_->duration(); }
  double currentTime() const;
  int numberOfChannels() const { return audio_->channels; }
  const DecodedAudio& audio() const { return *audio_; }

  // Meters: updateMeters() measures the 1024 frames before the current
  // time; the powers are in dB of full scale (-160 for silence).
  void setMeteringEnabled(bool on) { metering_ = on; }
  bool isMeteringEnabled() const { return metering_; }
  void updateMeters();
  double averagePowerForChannel(int channel) const;
  double peakPowerForChannel(int channel) const;

  // Called on the main thread when playback reaches the end.
  void setFinished(Finished finished) { finished_ = std::move(finished); }

 private:
  explicit AudioPlayer(DecodedAudio audio);
  void scheduleEnd();
  void cancelEnd();
  void onEnd();
  void startOutput();
  void stopOutput();

  std::shared_ptr<const DecodedAudio> audio_;
  uint64_t outputId_ = 0;  // what the installed output is sounding
  bool playing_ = false;
  double startedAt_ = 0;  // clock time position 0 would have been played
  double position_ = 0;   // seconds, while not playing
  uint64_t endCall_ = 0;
  bool metering_ = false;
  std::vector<double> average_, peak_;
  Finished finished_;
};

// Short sounds played once (message tones and the like).
class SystemSound {
 public:
  // Plays the file once: MP3, or WAV of 16-bit PCM. Fails for a missing or
  // unreadable file.
  [[nodiscard]] static Result<void> playFile(const std::string& path);
  // The files played so far, oldest first (cleared by reset).
  static std::vector<std::string> played();
  static void reset();
};

}  // namespace platform
