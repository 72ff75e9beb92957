#pragma once
// A voice clip for the window tests to send and play: two seconds of a tone
// as an MP3, made here (the window runs on the real clock, so nothing is
// recorded).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/Mp3Encoder.h"

namespace nimbra::test {

inline std::string toneMp3() {
  constexpr int kRate = 44100, kFrames = 2 * kRate;
  std::vector<int16_t> pcm(2 * kFrames);
  for (int i = 0; i < kFrames; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 330 * i / kRate));
  auto encoder = platform::Mp3Encoder::create(kRate);
  if (!encoder) return "";
  std::string out(platform::Mp3Encoder::outputBound(kFrames) + 7200, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  auto n = (*encoder)->encodeInterleaved(pcm.data(), kFrames, bytes, out.size());
  if (!n) return "";
  auto tail = (*encoder)->flush(bytes + *n, out.size() - *n);
  if (!tail) return "";
  out.resize(*n + *tail);
  return out;
}

}  // namespace nimbra::test
