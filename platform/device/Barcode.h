#pragma once
// Reading bar codes and QR codes in a picture, with the zbar library.
//
// zbar (and the camera and D-Bus libraries it brings) is opened the first
// time a scanner is made, not when the program starts: only the code
// reader needs it. Where it cannot be opened, available() says why, a
// scanner reads nothing and scan() fails with that reason.
//
// An ImageScanner starts with every symbology zbar knows switched on; a
// caller switches single ones off (or changes their settings) with
// setSymbology, using zbar's own numbers. The picture is read as grey
// levels, transparent parts over white.
//
// Any thread; one scanner is used by one thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

namespace platform {

// zbar's symbology numbers (those the client names).
enum class SymbolType : int {
  None = 0,
  EAN8 = 8,
  UPCE = 9,
  ISBN10 = 10,
  UPCA = 12,
  EAN13 = 13,
  ISBN13 = 14,
  I25 = 25,  // interleaved 2 of 5
  Code39 = 39,
  PDF417 = 57,
  QRCode = 64,
  Code128 = 128,
};

// zbar's setting numbers.
enum class SymbolConfig : int {
  Enable = 0,
  AddCheck = 1,
  EmitCheck = 2,
  ASCII = 3,
  MinLength = 0x20,
  MaxLength = 0x21,
};

// One code found in a picture.
struct Symbol {
  int type = 0;          // zbar's symbology number (SymbolType)
  std::string typeName;  // "QR-Code", "I2/5", ...
  std::string data;      // the decoded text (bytes as zbar gives them)
  int quality = 0;
};

class ImageScanner {
 public:
  ImageScanner();
  ~ImageScanner();
  ImageScanner(const ImageScanner&) = delete;
  ImageScanner& operator=(const ImageScanner&) = delete;

  // Changes one setting of one symbology (SymbolType::None: of all of
  // them). False when zbar does not know the setting.
  bool setSymbology(int type, SymbolConfig config, int value);
  bool setSymbology(SymbolType type, SymbolConfig config, int value) {
    return setSymbology(static_cast<int>(type), config, value);
  }

  // The codes in `image`, in the order zbar reports them; empty when there
  // are none (or when zbar could not be opened).
  std::vector<Symbol> scanImage(const Image& image);
  // The same, with the reason when zbar could not be opened.
  Result<std::vector<Symbol>> scan(const Image& image);

  // Whether zbar could be opened (it is, on the first call), or why not.
  static Result<void> available();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
