// Recorded clips converted from WAV to MP3 the way they are uploaded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "core/SpeechConverter.h"
#include "widgets/SpeechView.h"

namespace nimbra {
namespace {

using platform::AudioInput;
using platform::AudioRecorder;
using platform::Clock;
namespace fs = platform::fs;

constexpr double kFrame = 1152.0 / 44100;  // one MP3 frame

void put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A WAV of `seconds` of the current input, with `extra` bytes of another
// chunk before "data" (0: the plain 44-byte header).
std::string wavWith(double seconds, size_t extra, int channels = 2, int rate = 44100) {
  const auto frames = int64_t(seconds * rate);
  auto pcm = AudioInput::read(0, frames);
  std::string samples;
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) put(samples, uint16_t(pcm[size_t(2 * i + c)]), 2);
  std::string wav = "RIFF";
  put(wav, uint32_t(36 + (extra ? extra + 8 : 0) + samples.size()), 4);
  wav += "WAVEfmt ";
  put(wav, 16, 4);
  put(wav, 1, 2);
  put(wav, uint32_t(channels), 2);
  put(wav, uint32_t(rate), 4);
  put(wav, uint32_t(rate * channels * 2), 4);
  put(wav, uint32_t(channels * 2), 2);
  put(wav, 16, 2);
  if (extra) {
    wav += "LIST";
    put(wav, uint32_t(extra), 4);
    for (size_t i = 0; i < extra; ++i) wav.push_back(char(i * 131 + 17));
  }
  wav += "data";
  put(wav, uint32_t(samples.size()), 4);
  return wav + samples;
}

// Zero crossings a second on the first channel: twice the tone's frequency.
double dominantHertz(const platform::DecodedAudio& audio) {
  const size_t frames = audio.samples.size() / size_t(audio.channels);
  int crossings = 0;
  for (size_t i = 1; i < frames; ++i) {
    const int a = audio.samples[(i - 1) * audio.channels], b = audio.samples[i * audio.channels];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings / 2.0 / audio.duration();
}

bool tmpHolds(const std::string& key) {
  return fs::exists(SpeechView::wavPathFor(key)) || fs::exists(SpeechView::mp3PathFor(key));
}

TEST(SpeechConversionTest, TwoSecondsOfAToneDecodeToTwoSecondsOfThatTone) {
  AudioInput::setTone(440, 0.5);
  const std::string key = Session::GUIDString();
  auto recorder = AudioRecorder::create(SpeechView::wavPathFor(key), platform::AudioFormat{});
  ASSERT_TRUE(recorder);
  ASSERT_TRUE((*recorder)->record());
  Clock::advance(2.0);
  (*recorder)->stop();
  recorder->reset();

  auto mp3 = SpeechView::converToMp3(key);
  ASSERT_TRUE(mp3) << mp3.error().describe();
  EXPECT_FALSE(tmpHolds(key));  // neither file is left

  auto decoded = platform::decodeMp3(*mp3);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channels, 2);
  EXPECT_EQ(decoded->sampleRate, 44100);
  EXPECT_NEAR(decoded->duration(), 2.0, kFrame);
  EXPECT_NEAR(dominantHertz(*decoded), 440.0, 5.0);
}

// Mended: the samples start at the "data" chunk, wherever the header ends.
TEST(SpeechConversionTest, SamplesStartAtTheDataChunkNotAtAFixedOffset) {
  AudioInput::setTone(440, 0.5);
  for (size_t extra : {size_t(0), size_t(12000)}) {
    SCOPED_TRACE(extra);
    const std::string wav = fs::join(fs::tmpDir(), "in.wav"), mp3 = fs::join(fs::tmpDir(), "in.mp3");
    ASSERT_TRUE(fs::writeFileAtomic(wav, wavWith(1.0, extra)));
    auto clip = SpeechConverter::convert(wav, mp3);
    ASSERT_TRUE(clip) << clip.error().describe();
    auto decoded = platform::decodeMp3(*clip);
    ASSERT_TRUE(decoded);
    // A fixed skip of 4096 bytes would lose 1013 frames of the first file
    // and play 1976 frames of the second one's other chunk as sound.
    EXPECT_NEAR(decoded->duration(), 1.0, 0.5 * kFrame);
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(mp3));
  }
}

// Mended: what cannot be read as the recorder's WAV gives no clip and
// leaves no file.
TEST(SpeechConversionTest, UnreadableOrOtherFilesGiveNoClipAndNoFiles) {
  AudioInput::setTone(440, 0.5);
  const std::string good = wavWith(0.5, 4096 - 44 - 8);
  ASSERT_EQ(good.find("data"), 4088u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"text", "this is no recording"},
      {"empty", ""},
      {"header cut short", good.substr(0, 3000)},
      {"samples cut short", good.substr(0, good.size() - 4000)},
      {"mono", wavWith(0.5, 0, 1)},
      {"another rate", wavWith(0.5, 0, 2, 22050)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = Session::GUIDString();
    ASSERT_TRUE(fs::writeFileAtomic(SpeechView::wavPathFor(key), c.bytes));
    // An older MP3 of the same key is not taken for the result.
    ASSERT_TRUE(fs::writeFileAtomic(SpeechView::mp3PathFor(key), "old"));
    EXPECT_FALSE(SpeechView::converToMp3(key));
    EXPECT_FALSE(tmpHolds(key));
  }
  EXPECT_FALSE(SpeechView::converToMp3(Session::GUIDString()));  // no file at all
  EXPECT_FALSE(SpeechView::converToMp3(""));
  EXPECT_FALSE(SpeechView::converToMp3("../x"));
  // The good one converts.
  const std::string key = Session::GUIDString();
  ASSERT_TRUE(fs::writeFileAtomic(SpeechView::wavPathFor(key), good));
  EXPECT_TRUE(SpeechView::converToMp3(key));
}

}  // namespace
}  // namespace nimbra
