// Voice clip figures: a 60 s recording (the recorder's WAV file, 44.1 kHz
// stereo) converted to MP3 the way clips are uploaded, against a floor in the
// same run: the same PCM, already in memory, given to LAME directly with the
// same settings and buffers, the MP3 kept in memory.
//
//   build/bench/voice/bench_voice
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "core/SpeechConverter.h"

namespace {

constexpr double kSeconds = 60.0;
// Stereo frames per LAME call. The output buffer below is sized from it by LAME's worst case of
// 1.25 bytes per frame plus 7200: 8192 * 5 / 4 + 7200 = 17440 bytes.
constexpr int kFrames = 8192;

// Input shared by both benchmarks: one recording as a WAV file and the same samples in memory, so
// that the two times differ by the way of converting and not by the sound. A step that reports a
// failure here aborts, since a ratio over missing input would mean nothing.
struct Fixture {
  std::string dir;
  std::string recording;  // the recorder's WAV, copied before each run
  std::vector<int16_t> pcm;  // its samples

  Fixture() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/nimbra-bench-voice-XXXXXX";
    dir = mkdtemp(pattern);
    platform::fs::setHome(dir);
    platform::MainLoop::shared().bindToCurrentThread();
    platform::Clock::useVirtual(1772438400.0);

    // Something like a voice: a few harmonics that come and go, and a
    // little noise, so the encoder works as it does on speech.
    const std::string source = platform::fs::join(dir, "voice-like.wav");
    {
      // The fixed seed gives the same noise on each run of a build, which keeps its figures
      // comparable.
      std::mt19937 rng(7);
      std::normal_distribution<double> noise(0.0, 600.0);
      std::vector<int16_t> mono(size_t(kSeconds * 44100));
      for (size_t i = 0; i < mono.size(); ++i) {
        const double t = double(i) / 44100;
        const double pitch = 140 + 30 * std::sin(2 * M_PI * 0.7 * t);
        const double syllables = 0.5 + 0.5 * std::sin(2 * M_PI * 3.1 * t);
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * pitch * h * t) / h;
        // The harmonics stay below 6000 * 2.45 = 14700, but the noise has no bound; without the
        // clamp a rare peak could leave the range of int16_t, where the conversion is undefined.
        mono[i] = int16_t(std::clamp(6000 * syllables * v + noise(rng), -32767.0, 32767.0));
      }
      std::string wav = "RIFF";
      // Appends the n low bytes of v, lowest first, as RIFF wants them: put(44100, 4) gives 44 AC
      // 00 00.
      auto put = [&](uint32_t v, int n) {
        for (int b = 0; b < n; ++b) wav.push_back(char((v >> (8 * b)) & 0xFF));
      };
      // The RIFF size leaves out its own first 8 bytes: 60 s of mono are 2,646,000 samples, so
      // 5,292,000 bytes of data plus 36 of header.
      put(uint32_t(36 + mono.size() * 2), 4);
      wav += "WAVEfmt ";
      put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
      wav += "data";
      put(uint32_t(mono.size() * 2), 4);
      for (int16_t s : mono) put(uint16_t(s), 2);
      if (!platform::fs::writeFileAtomic(source, wav)) std::abort();
    }
    if (!platform::AudioInput::setSourceFile(source)) std::abort();

    recording = platform::fs::join(dir, "recording.wav");
    auto recorder = platform::AudioRecorder::create(recording, platform::AudioFormat{});
    if (!recorder || !(*recorder)->record()) std::abort();
    // The clock is virtual, so the minute of recording passes at once. It has to pass between
    // record() and stop().
    platform::Clock::advance(kSeconds);
    (*recorder)->stop();

    auto info = platform::readWavInfo(recording);
    if (!info) std::abort();
    auto bytes = platform::fs::readFile(recording);
    pcm.resize(info->dataBytes / 2);
    std::memcpy(pcm.data(), bytes->data() + info->dataOffset, pcm.size() * 2);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built at the first call. Both benchmarks call it before their timed loop, so making the
// recording is not measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ConvertRecording(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string wav = platform::fs::join(f.dir, "clip.wav");
  const std::string mp3 = platform::fs::join(f.dir, "clip.mp3");
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts from a fresh copy, whatever the conversion does to its input, and the
    // copying stays outside the measured time.
    std::filesystem::copy_file(f.recording, wav, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    auto clip = nimbra::SpeechConverter::convert(wav, mp3);
    if (!clip) state.SkipWithError(clip.error().describe().c_str());
    else bytes = clip->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["mp3_kB"] = double(bytes) / 1024;
}
// The repetitions are what yields the median that RatioReporter reads; single runs have none.
BENCHMARK(BM_ConvertRecording)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

void BM_FloorLameInMemory(benchmark::State& state) {
  Fixture& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) {
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, 44100);
    lame_set_VBR(gf, vbr_default);
    lame_init_params(gf);
    std::string out;
    std::vector<unsigned char> buffer(size_t(kFrames) * 5 / 4 + 7200);
    const int frames = int(f.pcm.size() / 2);
    for (int at = 0; at < frames; at += kFrames) {
      // The last block is shorter: 2,646,000 frames make 322 full blocks and one of 8176.
      const int n = std::min(kFrames, frames - at);
      // LAME returns 0 while it is still gathering a frame and a negative number on an error;
      // either way nothing is appended.
      const int w = lame_encode_buffer_interleaved(gf, f.pcm.data() + 2 * at, n, buffer.data(), int(buffer.size()));
      out.append(reinterpret_cast<char*>(buffer.data()), size_t(std::max(w, 0)));
    }
    const int w = lame_encode_flush(gf, buffer.data(), int(buffer.size()));
    out.append(reinterpret_cast<char*>(buffer.data()), size_t(std::max(w, 0)));
    unsigned char tag[2880];
    const size_t t = lame_get_lametag_frame(gf, tag, sizeof tag);
    // LAME keeps the first frame free for its tag, whose contents are known only after the flush.
    // The tag overwrites that frame, so the length stays the same; it must be fetched before
    // lame_close.
    if (t > 0 && t <= out.size()) out.replace(0, t, reinterpret_cast<char*>(tag), t);
    lame_close(gf);
    bytes = out.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["mp3_kB"] = double(bytes) / 1024;
}
BENCHMARK(BM_FloorLameInMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

}  // namespace

// The two names must equal the benchmark functions' names, by which the reporter finds the
// medians. Missing the aim of 1.2 is only printed; the exit code stays 0.
int main(int argc, char** argv) {
  return nimbra::bench::runWithRatio(argc, argv, "BM_ConvertRecording", "BM_FloorLameInMemory",
                                     "60 s clip converted / LAME in memory", 1.2);
}
