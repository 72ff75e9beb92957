#include "platform/device/Mp3Encoder.h"

#include <lame/lame.h>

#include <climits>

namespace platform {

struct Mp3Encoder::Lame {};

namespace {
lame_global_flags* flags(void* p) { return static_cast<lame_global_flags*>(p); }
}  // namespace

Result<std::unique_ptr<Mp3Encoder>> Mp3Encoder::create(int inSampleRate, int vbrMode) {
  lame_global_flags* gf = lame_init();
  if (!gf) return Error(Error::Code::RefusedInput, "LAME could not start");
  std::unique_ptr<Mp3Encoder> encoder(new Mp3Encoder());
  encoder->lame_ = reinterpret_cast<Lame*>(gf);
  if (lame_set_in_samplerate(gf, inSampleRate) < 0 ||
      lame_set_VBR(gf, static_cast<vbr_mode>(vbrMode)) < 0 || lame_init_params(gf) < 0)
    return Error(Error::Code::RefusedInput, "LAME refused the settings");
  return encoder;
}

Mp3Encoder::~Mp3Encoder() {
  if (lame_) lame_close(flags(lame_));
}

Result<size_t> Mp3Encoder::encodeInterleaved(const int16_t* pcm, int frames, unsigned char* out,
                                              size_t outSize) {
  const int size = outSize > size_t(INT_MAX) ? INT_MAX : int(outSize);
  // LAME takes a non-const buffer but does not write to it.
  const int n = lame_encode_buffer_interleaved(flags(lame_), const_cast<short*>(pcm), frames, out, size);
  if (n < 0) return Error(Error::Code::RefusedInput, "LAME encoding failed (" + std::to_string(n) + ")");
  return size_t(n);
}

Result<size_t> Mp3Encoder::flush(unsigned char* out, size_t outSize) {
  const int size = outSize > size_t(INT_MAX) ? INT_MAX : int(outSize);
  const int n = lame_encode_flush(flags(lame_), out, size);
  if (n < 0) return Error(Error::Code::RefusedInput, "LAME flush failed (" + std::to_string(n) + ")");
  return size_t(n);
}

std::string Mp3Encoder::lametagFrame() {
  unsigned char buffer[2880];
  const size_t n = lame_get_lametag_frame(flags(lame_), buffer, sizeof buffer);
  if (n == 0 || n > sizeof buffer) return {};
  return std::string(reinterpret_cast<const char*>(buffer), n);
}

}  // namespace platform
