// Recording, level metering, MP3 encoding and playback on the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "platform/device/Mp3Encoder.h"

namespace platform {
namespace {

// A file that can't be read comes back as an empty string, so a test sees it as a wrong size or
// content.
std::string readAll(const std::string& path) { return fs::readFile(path).value_or(""); }

// Each byte goes through uint8_t first, because a plain char of 0x80 or more may be negative and
// would smear its sign over the higher bytes. The bytes 20 62 05 00 give 0x00056220, or 352800.
// The caller makes sure that four bytes exist from `at` on.
uint32_t le32At(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// `seconds` of the current input recorded on the clock into `path`.
void record(const std::string& path, double seconds) {
  // A failed ASSERT here returns from this helper only; the calling test is marked failed but
  // carries on.
  auto recorder = AudioRecorder::create(path, AudioFormat{});
  ASSERT_TRUE(recorder) << recorder.error().describe();
  ASSERT_TRUE((*recorder)->record());
  Clock::advance(seconds);
  (*recorder)->stop();
}

// MP3 of `pcm` (stereo 44.1 kHz) with the info tag in place of the
// placeholder frame, as the voice clips are made.
std::string encode(const std::vector<int16_t>& pcm) {
  // EXPECT is used throughout because gtest's ASSERT macros need a function that returns void.
  auto encoder = Mp3Encoder::create(44100);
  EXPECT_TRUE(encoder);
  std::string mp3;
  // Sized once for the largest chunk, so the 8192 here and the step of the loop below must change
  // together.
  std::vector<unsigned char> out(Mp3Encoder::outputBound(8192));
  // A frame is one left and one right sample, which is why offsets into `pcm` are doubled.
  const int frames = int(pcm.size() / 2);
  for (int at = 0; at < frames; at += 8192) {
    // The last chunk is usually shorter: one second is 44100 frames, five chunks of 8192 and one
    // of 3140.
    const int n = std::min(8192, frames - at);
    auto written = (*encoder)->encodeInterleaved(pcm.data() + 2 * at, n, out.data(), out.size());
    EXPECT_TRUE(written);
    mp3.append(reinterpret_cast<char*>(out.data()), *written);
  }
  // The encoder holds back samples until it can fill a frame; without the flush the end of the
  // clip would be lost.
  auto flushed = (*encoder)->flush(out.data(), out.size());
  EXPECT_TRUE(flushed);
  mp3.append(reinterpret_cast<char*>(out.data()), *flushed);
  // Asked for after the flush, as the tag describes the whole stream, including its length and
  // padding.
  const std::string tag = (*encoder)->lametagFrame();
  // Overwrites exactly as many bytes as the tag has, so the audio frames behind it stay where they
  // are. An empty tag leaves the stream as encoded.
  if (!tag.empty() && tag.size() <= mp3.size()) mp3.replace(0, tag.size(), tag);
  return mp3;
}

// Leaves the shared input set to this tone after returning, and later reads in the same test hear
// it. The samples start at frame 0, and a fraction of a frame at the end is dropped.
std::vector<int16_t> tone(double hertz, double amplitude, double seconds) {
  AudioInput::setTone(hertz, amplitude);
  return AudioInput::read(0, int64_t(seconds * 44100));
}

TEST(AudioRecorderTest, WritesAFixedHeaderOf4096BytesAndTheClocksLengthOfSamples) {
  AudioInput::setTone(440, 0.5);
  const std::string path = fs::join(fs::tmpDir(), "clip.wav");
  auto recorder = AudioRecorder::create(path, AudioFormat{});
  ASSERT_TRUE(recorder);
  ASSERT_TRUE((*recorder)->record());
  Clock::advance(1.5);
  (*recorder)->pause();
  Clock::advance(10);  // paused time is not recorded
  EXPECT_FALSE((*recorder)->isRecording());
  // Recording again after a pause continues the same clip: 1.5 s and 0.5 s make the 2 s checked
  // below, without the ten between.
  ASSERT_TRUE((*recorder)->record());
  Clock::advance(0.5);
  EXPECT_DOUBLE_EQ((*recorder)->currentTime(), 2.0);
  (*recorder)->stop();

  const std::string wav = readAll(path);
  // Four bytes a frame, two channels of 16 bits, so two seconds are 352800 bytes after the header.
  // The ASSERT also guards the fixed offsets read next.
  ASSERT_EQ(wav.size(), 4096u + 2 * 44100 * 4);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // A RIFF size leaves out the tag and the size field themselves, eight bytes in all.
  EXPECT_EQ(le32At(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  // The data chunk's tag and length fill the last eight bytes of the header, so the samples begin
  // at 4096 exactly.
  EXPECT_EQ(wav.substr(4088, 4), "data");
  EXPECT_EQ(le32At(wav, 4092), 2u * 44100 * 4);

  auto info = readWavInfo(path);
  ASSERT_TRUE(info) << info.error().describe();
  EXPECT_EQ(info->formatTag, 1);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->sampleRate, 44100);
  EXPECT_EQ(info->bitsPerSample, 16);
  EXPECT_EQ(info->dataOffset, AudioRecorder::kHeaderBytes);
  EXPECT_EQ(info->dataBytes, 2u * 44100 * 4);

  // The samples are the input's, little-endian: the tone's peak is there.
  int peak = 0;
  // Steps through both channels, two bytes a sample. Widening to int before abs keeps -32768 in
  // range.
  for (size_t i = 4096; i + 1 < wav.size(); i += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8))));
  // Half of full scale, 0.5 * 32768; the margin allows for rounding.
  EXPECT_NEAR(peak, 16384, 2);
}

TEST(AudioRecorderTest, RefusesFormatsItCannotWrite) {
  struct Case {
    const char* what;
    AudioFormat format;
  };
  // Each row departs in one value from 44.1 kHz stereo, 16-bit little-endian integers, so a
  // refusal can only be due to the value it names.
  const Case cases[] = {
      {"float", {44100.0, 2, 16, false, true}},
      {"big-endian", {44100.0, 2, 16, true, false}},
      {"8-bit", {44100.0, 2, 8, false, false}},
      {"other rate", {8000.0, 2, 16, false, false}},
      {"no channel", {44100.0, 0, 16, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(AudioRecorder::create(fs::join(fs::tmpDir(), "x.wav"), c.format)) << c.what;
  // The format is a good one here; the empty path alone is refused.
  EXPECT_FALSE(AudioRecorder::create("", AudioFormat{}));
}

TEST(AudioRecorderTest, ReadWavInfoRefusesFilesThatAreNotWholeWavs) {
  AudioInput::setTone(440, 0.5);
  const std::string good = fs::join(fs::tmpDir(), "good.wav");
  record(good, 0.5);
  const std::string wav = readAll(good);

  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cut at 2000 falls before the data tag at 4088. Dropping the last 1000 bytes leaves a sound
  // header that promises more samples than the file holds. The AVI row changes only the form type.
  const Case cases[] = {
      {"text", "this is not audio at all"},
      {"empty", ""},
      {"header cut before data", wav.substr(0, 2000)},
      {"samples cut short", wav.substr(0, wav.size() - 1000)},
      {"RIFF of another kind", "RIFF" + wav.substr(4, 4) + "AVI " + wav.substr(12)},
  };
  for (const Case& c : cases) {
    const std::string path = fs::join(fs::tmpDir(), "bad.wav");
    ASSERT_TRUE(fs::writeFileAtomic(path, c.bytes));
    EXPECT_FALSE(readWavInfo(path)) << c.what;
  }
  EXPECT_FALSE(readWavInfo(fs::join(fs::tmpDir(), "missing.wav")));
}

TEST(AudioLevelMeterTest, ReadsTheInputLevelWhileListening) {
  auto& meter = AudioLevelMeter::shared();
  AudioInput::setSilence();
  meter.listen();
  Clock::advance(0.1);
  EXPECT_TRUE(meter.isListening());
  EXPECT_DOUBLE_EQ(meter.averagePower(), 0.0);

  AudioInput::setTone(440, 0.5);
  // The level is linear and follows the amplitude: a sine at 0.5 reads 0.5, not its RMS of 0.354.
  // The new tone shows without moving the clock.
  EXPECT_NEAR(meter.averagePower(), 0.5, 0.01);
  AudioInput::setTone(440, 1.0);
  EXPECT_NEAR(meter.averagePower(), 1.0, 0.01);

  meter.pause();
  EXPECT_FALSE(meter.isListening());
  // The tone is still on at full level; a paused meter reads zero whatever the input.
  EXPECT_DOUBLE_EQ(meter.averagePower(), 0.0);
  meter.listen();
  EXPECT_NEAR(meter.averagePower(), 1.0, 0.01);
  meter.stop();
  EXPECT_FALSE(meter.isListening());
}

TEST(AudioInputTest, AWavFileIsTheMicrophone) {
  // A recording made earlier is heard again, sample for sample.
  AudioInput::setTone(440, 0.25);
  const std::string stereo = fs::join(fs::tmpDir(), "in.wav");
  record(stereo, 0.2);
  // Silence first, so the peak found below can only come from the file.
  AudioInput::setSilence();
  ASSERT_TRUE(AudioInput::setSourceFile(stereo));
  // 8820 frames are the whole 0.2 s recording, and a quarter of full scale is 8192.
  auto pcm = AudioInput::read(0, 8820);
  int peak = 0;
  for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
  EXPECT_NEAR(peak, 8192, 2);
  // Past the end of the file the microphone is silent.
  for (int16_t s : AudioInput::read(8820, 100)) EXPECT_EQ(s, 0);

  const std::string text = fs::join(fs::tmpDir(), "text.wav");
  ASSERT_TRUE(fs::writeFileAtomic(text, "hello"));
  EXPECT_FALSE(AudioInput::setSourceFile(text));
  // The refused file changed nothing.
  EXPECT_EQ(AudioInput::read(0, 8820), pcm);
}

TEST(AudioSessionTest, RecordingNeedsAnInput) {
  auto& session = AudioSession::shared();
  EXPECT_TRUE(session.setCategory(AudioSession::Category::Record));
  EXPECT_TRUE(session.setActive(true));
  EXPECT_TRUE(session.overrideOutputToSpeaker(true));
  EXPECT_TRUE(session.outputToSpeaker());
  session.setInputAvailable(false);
  // The refused category leaves the earlier one in force; Playback is accepted since it needs no
  // input.
  EXPECT_FALSE(session.setCategory(AudioSession::Category::PlayAndRecord));
  EXPECT_EQ(session.category(), AudioSession::Category::Record);
  EXPECT_TRUE(session.setCategory(AudioSession::Category::Playback));
}

TEST(AudioPlayerTest, DecodesTheExactLengthAndPlaysOnTheClock) {
  const std::string mp3 = encode(tone(440, 0.5, 1.0));
  auto made = AudioPlayer::create(mp3);
  ASSERT_TRUE(made) << made.error().describe();
  auto player = *made;
  EXPECT_EQ(player->numberOfChannels(), 2);
  EXPECT_EQ(player->audio().sampleRate, 44100);
  // The info tag trims the encoder's delay and padding.
  EXPECT_NEAR(player->duration(), 1.0, 1.0 / 44100 * 2);

  int finished = 0;
  player->setFinished([&](AudioPlayer&, bool ok) {
    EXPECT_TRUE(ok);
    ++finished;
  });
  player->setMeteringEnabled(true);
  ASSERT_TRUE(player->play());
  EXPECT_TRUE(player->isPlaying());
  Clock::advance(0.5);
  EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);
  // Takes the levels at the current position, half a second in, for the reads that follow.
  player->updateMeters();
  // A sine of half full scale: RMS 0.354, about -9 dB on each channel.
  EXPECT_NEAR(player->averagePowerForChannel(0), -9.0, 0.5);
  EXPECT_NEAR(player->averagePowerForChannel(1), -9.0, 0.5);
  // The peak is half of full scale, 20 * log10(0.5), about -6 dB.
  EXPECT_NEAR(player->peakPowerForChannel(0), -6.0, 0.5);
  // A stereo clip has channels 0 and 1; an index past them gives the floor of -160 dB.
  EXPECT_EQ(player->averagePowerForChannel(2), -160.0);

  player->pause();
  Clock::advance(5);
  EXPECT_EQ(finished, 0);
  EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);
  ASSERT_TRUE(player->play());
  // Half a second was left at the pause, so 0.6 s runs past the end and the callback comes once.
  Clock::advance(0.6);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(player->isPlaying());
  Clock::advance(2);
  EXPECT_EQ(finished, 1);
}

TEST(AudioPlayerTest, StopEndsWithoutAFinishCall) {
  auto player = AudioPlayer::create(encode(tone(440, 0.5, 0.5)));
  ASSERT_TRUE(player);
  int finished = 0;
  (*player)->setFinished([&](AudioPlayer&, bool) { ++finished; });
  ASSERT_TRUE((*player)->play());
  Clock::advance(0.1);
  (*player)->stop();
  // Long enough to pass the clip's end, had it still been playing. Unlike a pause, a stop also
  // puts the position back to zero.
  Clock::advance(1);
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE((*player)->isPlaying());
  EXPECT_EQ((*player)->currentTime(), 0.0);
}

TEST(AudioPlayerTest, RefusesWhatIsNotMp3AndKeepsWhatDecodesOfDamagedData) {
  for (const std::string& bad : {std::string(), std::string("not audio at all"),
                                 std::string(5000, '\0'), std::string(3000, '\xff')})
    EXPECT_FALSE(AudioPlayer::create(bad)) << bad.size() << " bytes";

  std::string mp3 = encode(tone(440, 0.5, 1.0));
  // Garbage in the middle: the decoder finds the frames again after it.
  for (size_t i = mp3.size() / 2; i < mp3.size() / 2 + 700; ++i) mp3[i] = char(i * 37);
  auto damaged = AudioPlayer::create(mp3);
  ASSERT_TRUE(damaged);
  // Only a lower bound, since how many frames are lost around the garbage is up to the decoder.
  EXPECT_GT((*damaged)->duration(), 0.5);
  // Cut short: what came before the cut plays.
  auto cut = AudioPlayer::create(encode(tone(440, 0.5, 1.0)).substr(0, 6000));
  ASSERT_TRUE(cut);
  EXPECT_GT((*cut)->duration(), 0.1);
}

TEST(SystemSoundTest, PlaysReadableSoundFilesOnce) {
  AudioInput::setTone(880, 0.3);
  const std::string wav = fs::join(fs::tmpDir(), "tone.wav");
  record(wav, 0.1);
  const std::string mp3 = fs::join(fs::tmpDir(), "tone.mp3");
  ASSERT_TRUE(fs::writeFileAtomic(mp3, encode(tone(880, 0.3, 0.2))));
  EXPECT_TRUE(SystemSound::playFile(wav));
  EXPECT_TRUE(SystemSound::playFile(mp3));
  EXPECT_FALSE(SystemSound::playFile(fs::join(fs::tmpDir(), "none.wav")));
  const std::string text = fs::join(fs::tmpDir(), "text.mp3");
  ASSERT_TRUE(fs::writeFileAtomic(text, "not a sound"));
  EXPECT_FALSE(SystemSound::playFile(text));
  // Only the files that were accepted are listed, in the order played.
  EXPECT_EQ(SystemSound::played(), (std::vector<std::string>{wav, mp3}));
}

// Stands in for the speaker: what was started and stopped, in order.
class RecordingOutput : public AudioOutput {
 public:
  struct Start {
    uint64_t id;
    double from;
    std::shared_ptr<const DecodedAudio> audio;
  };
  // Ids count up from 1, so the tests can name a sound by its place in the order of starts.
  uint64_t start(std::shared_ptr<const DecodedAudio> audio, double fromSeconds) override {
    starts.push_back({++last, fromSeconds, std::move(audio)});
    return last;
  }
  void stop(uint64_t id) override { stops.push_back(id); }
  std::vector<Start> starts;
  std::vector<uint64_t> stops;
  uint64_t last = 0;
};

class AudioOutputTest : public ::testing::Test {
 protected:
  // Installed before the test body makes a player and taken out afterwards, so later tests don't
  // reach this recorder. gtest builds a new fixture for each test, so ids start at 1 again.
  void SetUp() override { AudioOutput::install(output); }
  void TearDown() override { AudioOutput::install(nullptr); }
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
};

TEST_F(AudioOutputTest, APlayerSoundsFromWhereItStandsAndFallsSilentWhenStopped) {
  auto player = AudioPlayer::create(encode(tone(440, 0.5, 1.0)));
  ASSERT_TRUE(player);
  // A reference into the player that `player` holds; it must not be used once player->reset() has
  // run below.
  auto& p = **player;
  ASSERT_TRUE(p.play());
  ASSERT_EQ(output->starts.size(), 1u);
  EXPECT_EQ(output->starts[0].from, 0);
  EXPECT_EQ(output->starts[0].audio.get(), &p.audio());  // the decoded clip, not a copy
  Clock::advance(0.4);
  p.pause();
  EXPECT_EQ(output->stops, (std::vector<uint64_t>{1}));
  ASSERT_TRUE(p.play());
  ASSERT_EQ(output->starts.size(), 2u);
  EXPECT_NEAR(output->starts[1].from, 0.4, 1e-6);  // clock seconds since 1970 carry about 0.1 µs
  p.stop();
  EXPECT_EQ(output->stops, (std::vector<uint64_t>{1, 2}));
  // Played to its end, the sound ran out by itself: nothing to stop, even
  // when the player goes.
  ASSERT_TRUE(p.play());
  // After the stop this third start begins at zero, so two seconds cover the whole clip. Its id,
  // 3, never appears among the stops.
  Clock::advance(2.0);
  EXPECT_FALSE(p.isPlaying());
  player->reset();
  EXPECT_EQ(output->stops, (std::vector<uint64_t>{1, 2}));
}

TEST_F(AudioOutputTest, APlayerDroppedWhilePlayingFallsSilent) {
  auto player = AudioPlayer::create(encode(tone(440, 0.5, 1.0)));
  ASSERT_TRUE(player);
  ASSERT_TRUE((*player)->play());
  // Empties the shared pointer inside the result, which destroys the player in mid-clip; its sound
  // must be stopped then.
  player->reset();
  EXPECT_EQ(output->stops, (std::vector<uint64_t>{1}));
}

TEST_F(AudioOutputTest, SystemSoundsSoundTheirSamples) {
  AudioInput::setTone(880, 0.3);
  const std::string wav = fs::join(fs::tmpDir(), "tone.wav");
  record(wav, 0.1);
  const std::string mp3 = fs::join(fs::tmpDir(), "tone.mp3");
  // The same tone as the WAV's on purpose: encoding resets the shared input, and the comparison
  // below reads that input again.
  ASSERT_TRUE(fs::writeFileAtomic(mp3, encode(tone(880, 0.3, 0.2))));
  ASSERT_TRUE(SystemSound::playFile(wav));
  ASSERT_TRUE(SystemSound::playFile(mp3));
  ASSERT_EQ(output->starts.size(), 2u);
  // The WAV's samples as the recorder wrote them.
  const DecodedAudio& fromWav = *output->starts[0].audio;
  EXPECT_EQ(fromWav.sampleRate, 44100);
  EXPECT_EQ(fromWav.channels, 2);
  // 0.1 s is 4410 frames, compared sample for sample, as WAV loses nothing.
  EXPECT_EQ(fromWav.samples, AudioInput::read(0, 4410));
  // The margin is a little over one MP3 frame, 1152 samples or about 26 ms.
  EXPECT_NEAR(output->starts[1].audio->duration(), 0.2, 0.03);
  EXPECT_TRUE(output->stops.empty());
}

}  // namespace
}  // namespace platform
