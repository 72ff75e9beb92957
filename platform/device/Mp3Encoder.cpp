#include "platform/device/Mp3Encoder.h"

// For the types and prototypes only: LAME is opened by the first encoder
// (only recording a voice clip needs it), not at start.
#include <lame/lame.h>

#include <climits>

#include "platform/base/OnDemandLibrary.h"

namespace platform {

struct Mp3Encoder::Lame {};

namespace {

lame_global_flags* flags(void* p) { return static_cast<lame_global_flags*>(p); }

// LAME's functions the encoder calls, looked up once.
struct LameApi {
  decltype(&::lame_init) init;
  decltype(&::lame_set_in_samplerate) set_in_samplerate;
  decltype(&::lame_set_VBR) set_VBR;
  decltype(&::lame_init_params) init_params;
  decltype(&::lame_close) close;
  decltype(&::lame_encode_buffer_interleaved) encode_buffer_interleaved;
  decltype(&::lame_encode_flush) encode_flush;
  decltype(&::lame_get_lametag_frame) get_lametag_frame;
};

// Opened on the first call, from any thread; the outcome is kept for the
// process's life. An encoder exists only when this succeeded.
const Result<const LameApi*>& lameLibrary() {
  static const Result<const LameApi*>* const loaded = new Result<const LameApi*>([]() -> Result<const LameApi*> {
    static LameApi api{};
    OnDemandLibrary library("encoding MP3 audio", {"libmp3lame.so.0"});
    if (auto opened = library.open(); !opened) return opened.error();
    library.bind(api.init, "lame_init");
    library.bind(api.set_in_samplerate, "lame_set_in_samplerate");
    library.bind(api.set_VBR, "lame_set_VBR");
    library.bind(api.init_params, "lame_init_params");
    library.bind(api.close, "lame_close");
    library.bind(api.encode_buffer_interleaved, "lame_encode_buffer_interleaved");
    library.bind(api.encode_flush, "lame_encode_flush");
    library.bind(api.get_lametag_frame, "lame_get_lametag_frame");
    if (auto bound = library.finish(); !bound) return bound.error();
    return &api;
  }());
  return *loaded;
}

const LameApi& lame() { return **lameLibrary(); }

}  // namespace

Result<std::unique_ptr<Mp3Encoder>> Mp3Encoder::create(int inSampleRate, int vbrMode) {
  if (const auto& library = lameLibrary(); !library) return library.error();
  lame_global_flags* gf = lame().init();
  if (!gf) return Error(Error::Code::RefusedInput, "LAME could not start");
  std::unique_ptr<Mp3Encoder> encoder(new Mp3Encoder());
  encoder->lame_ = reinterpret_cast<Lame*>(gf);
  if (lame().set_in_samplerate(gf, inSampleRate) < 0 ||
      lame().set_VBR(gf, static_cast<vbr_mode>(vbrMode)) < 0 || lame().init_params(gf) < 0)
    return Error(Error::Code::RefusedInput, "LAME refused the settings");
  return encoder;
}

Mp3Encoder::~Mp3Encoder() {
  if (lame_) lame().close(flags(lame_));
}

Result<size_t> Mp3Encoder::encodeInterleaved(const int16_t* pcm, int frames, unsigned char* out,
                                              size_t outSize) {
  const int size = outSize > size_t(INT_MAX) ? INT_MAX : int(outSize);
  // LAME takes a non-const buffer but does not write to it.
  const int n = lame().encode_buffer_interleaved(flags(lame_), const_cast<short*>(pcm), frames, out, size);
  if (n < 0) return Error(Error::Code::RefusedInput, "LAME encoding failed (" + std::to_string(n) + ")");
  return size_t(n);
}

Result<size_t> Mp3Encoder::flush(unsigned char* out, size_t outSize) {
  const int size = outSize > size_t(INT_MAX) ? INT_MAX : int(outSize);
  const int n = lame().encode_flush(flags(lame_), out, size);
  if (n < 0) return Error(Error::Code::RefusedInput, "LAME flush failed (" + std::to_string(n) + ")");
  return size_t(n);
}

std::string Mp3Encoder::lametagFrame() {
  unsigned char buffer[2880];
  const size_t n = lame().get_lametag_frame(flags(lame_), buffer, sizeof buffer);
  if (n == 0 || n > sizeof buffer) return {};
  return std::string(reinterpret_cast<const char*>(buffer), n);
}

}  // namespace platform
