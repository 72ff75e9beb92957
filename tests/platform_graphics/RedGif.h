#pragma once
// GIFs made with giflib for the picture tests.
#include <gif_lib.h>

#include <string>
#include <vector>

namespace platform::test {

inline int gifWrite(GifFileType* gif, const GifByteType* data, int len) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), len);
  return len;
}

// A GIF whose screen is `w` × `h`, with `frames` frames of `fw` × `fh`
// pixels of colour 1 (red), the n-th at (n × `dx`, 0).
inline std::string redGif(int w, int h, int frames, int fw, int fh, int dx = 0) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  GifColorType colors[2] = {{0, 0, 0}, {255, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifPutScreenDesc(gif, w, h, 1, 0, map);
  std::vector<GifPixelType> row(static_cast<size_t>(fw), 1);
  for (int frame = 0; frame < frames; ++frame) {
    EGifPutImageDesc(gif, frame * dx, 0, fw, fh, false, nullptr);
    for (int y = 0; y < fh; ++y) EGifPutLine(gif, row.data(), fw);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace platform::test
