/*
 * Turns a WAV clip on disk into MP3 bytes in memory. convert clears the target path and calls
 * encode, which checks the format, passes the samples block by block through the encoder into the
 * MP3 file, and reads that file back as the result. The MP3 file is only a stopover, so
 * RemoveOnExit may delete it once the bytes are in memory. Failures, standard exceptions included,
 * reach the caller as an Error.
 */
#include "core/SpeechConverter.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/base/Files.h"
#include "platform/device/Audio.h"
#include "platform/device/Mp3Encoder.h"

namespace nimbra {

using platform::Error;

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Removes both files when the conversion ends, however it ends.
struct RemoveOnExit {
  std::string wav, mp3;
  ~RemoveOnExit() {
    (void)platform::fs::remove(mp3);  // nothing to do when it is already gone
    (void)platform::fs::remove(wav);
  }
};

platform::Result<std::string> encode(const std::string& wavPath, const std::string& mp3Path) {
  auto info = platform::readWavInfo(wavPath);
  if (!info) return info.error();
  if (info->formatTag != 1 || info->channels != 2 || info->sampleRate != 44100 ||
      info->bitsPerSample != 16)
    return Error(Error::Code::RefusedInput, "the clip is not 44.1 kHz 16-bit stereo PCM");

  File wav(std::fopen(wavPath.c_str(), "rb"));
  if (!wav || std::fseek(wav.get(), long(info->dataOffset), SEEK_SET) != 0)
    return Error(Error::Code::Storage, "cannot read " + wavPath);
  // The clip is its speaker's own: readable by the owner only.
  File mp3(platform::fs::openForWriting(mp3Path));
  if (!mp3) return Error(Error::Code::Storage, "cannot write " + mp3Path);

  auto encoder = platform::Mp3Encoder::create(44100, platform::Mp3Encoder::kDefaultVbr);
  if (!encoder) return encoder.error();

  constexpr int kFrames = SpeechConverter::kFramesPerRead;
  std::vector<int16_t> pcm(size_t(kFrames) * 2);
  std::vector<unsigned char> out(platform::Mp3Encoder::outputBound(kFrames));
  // A 16-bit stereo frame takes 4 bytes, so a chunk of 40,002 bytes counts as 10,000 frames and
  // its last 2 bytes stay unread.
  size_t remaining = info->dataBytes / 4;  // whole frames of the data chunk
  // 10,000 frames are read as 8192, then 1808, then 0. The round that reads nothing flushes what
  // the encoder still holds, writes it and ends the loop; a file shorter than its header claims
  // ends the same way.
  for (;;) {
    const size_t want = std::min<size_t>(kFrames, remaining);
    const size_t read = want ? std::fread(pcm.data(), 4, want, wav.get()) : 0;
    remaining -= read;
    auto written = read > 0 ? (*encoder)->encodeInterleaved(pcm.data(), int(read), out.data(), out.size())
                            : (*encoder)->flush(out.data(), out.size());
    if (!written) return written.error();
    if (*written && std::fwrite(out.data(), 1, *written, mp3.get()) != *written)
      return Error(Error::Code::Storage, "cannot write " + mp3Path);
    if (read == 0) break;
  }
  // fread returns 0 at the end of the file and on a read error alike, so only ferror tells a
  // finished clip from a broken one.
  if (std::ferror(wav.get())) return Error(Error::Code::Storage, "cannot read " + wavPath);
  const std::string tag = (*encoder)->lametagFrame();
  if (!tag.empty() && (std::fseek(mp3.get(), 0, SEEK_SET) != 0 ||
                       std::fwrite(tag.data(), 1, tag.size(), mp3.get()) != tag.size()))
    return Error(Error::Code::Storage, "cannot write " + mp3Path);
  // fclose writes out buffered data, so a full disk may show only here, and it must come before
  // the file is read back. release() keeps FileCloser from closing the file twice.
  if (std::fclose(mp3.release()) != 0) return Error(Error::Code::Storage, "cannot write " + mp3Path);

  auto data = platform::fs::readFile(mp3Path);
  if (!data) return Error(Error::Code::Storage, "cannot read " + mp3Path);
  if (data->empty()) return Error(Error::Code::RefusedInput, "the clip holds no sound");
  return std::move(*data);
}

}  // namespace

platform::Result<std::string> SpeechConverter::convert(const std::string& wavPath,
                                                       const std::string& mp3Path) {
  // Constructed before the first step that can fail, so its destructor covers the normal return
  // and the catch branch alike.
  RemoveOnExit cleanup{wavPath, mp3Path};
  (void)platform::fs::remove(mp3Path);  // an older file of that name goes first
  try {
    return encode(wavPath, mp3Path);
  } catch (const std::exception& e) {
    return Error(Error::Code::Storage, std::string("conversion failed: ") + e.what());
  }
}

}  // namespace nimbra
