#pragma once
// A recorded voice clip, WAV to MP3, the way the recorder's clips are sent.
//
// The WAV file must be what the recorder writes: 16-bit integer PCM, two
// channels, 44.1 kHz. The samples are read from the start of its "data"
// chunk (byte 4096 in the recorder's files), never from a fixed offset, and
// streamed through fixed buffers (8192 frames in) into LAME with the input
// rate 44100 and LAME's default VBR mode, everything else at LAME's
// defaults. The info tag is written over the stream's first frame, so the
// clip's exact length is known to players.
//
// Both files are removed whatever happens: converted, refused or failed.
// Any thread; touches only the two files it is given.
#include <string>

#include "platform/base/Result.h"

namespace nimbra {

class SpeechConverter {
 public:
  static constexpr int kFramesPerRead = 8192;

  // The MP3 data, or why there is none (an unreadable or other-format WAV,
  // an encoder error, a write that failed).
  [[nodiscard]] static platform::Result<std::string> convert(const std::string& wavPath,
                                                             const std::string& mp3Path);
};

}  // namespace nimbra
