#pragma once
// MP3 encoding with LAME, fed interleaved 16-bit PCM in pieces.
//
// Settings are LAME's defaults except those given: the input sample rate
// and the VBR mode. After flush() the encoder can hand out its info tag
// (lametag), a frame meant to replace the placeholder frame that begins the
// stream: with it, decoders know the exact length of the clip.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace platform {

class Mp3Encoder {
 public:
  // LAME's own default VBR mode (4).
  static constexpr int kDefaultVbr = 4;

  [[nodiscard]] static Result<std::unique_ptr<Mp3Encoder>> create(int inSampleRate,
                                                                   int vbrMode = kDefaultVbr);
  ~Mp3Encoder();
  Mp3Encoder(const Mp3Encoder&) = delete;
  Mp3Encoder& operator=(const Mp3Encoder&) = delete;

  // The largest output `frames` input frames can give (LAME's own bound).
  static size_t outputBound(int frames) { return size_t(frames) * 5 / 4 + 7200; }

  // Encodes `frames` interleaved stereo frames into `out`; the number of
  // bytes written (0 while LAME buffers). An encoder error (for instance a
  // buffer that is too small) is a failure, never bytes.
  [[nodiscard]] Result<size_t> encodeInterleaved(const int16_t* pcm, int frames,
                                                 unsigned char* out, size_t outSize);
  // Encodes what LAME still buffers.
  [[nodiscard]] Result<size_t> flush(unsigned char* out, size_t outSize);
  // After flush(): the info-tag frame ("" when LAME writes none).
  std::string lametagFrame();

 private:
  Mp3Encoder() = default;
  struct Lame;
  Lame* lame_ = nullptr;
};

}  // namespace platform
