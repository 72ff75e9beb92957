#pragma once
// File helpers of the document and handwriting screens: where a file of the
// app's Documents folder lives, the MIME type a file name stands for, and
// the percent-decoding of names taken from download addresses, the time
// stamp of file names, percent-encoding, and the conversions of Chinese
// text files written in GB 18030. No state; callable from any thread.
#include <optional>
#include <string>

#include "platform/base/Result.h"

namespace nimbra {

class DYUtility {
 public:
  // The path of `fileName` in the Documents folder, appended as one path
  // component. The caller vouches for the name: this does not check it.
  static std::string getFilePath(const std::string& fileName);

  // The MIME type by the lower-cased suffix, dot included (".docx" is not
  // taken for ".doc", ".htm" matches nothing); "" when no suffix matches.
  static std::string getFileType(const std::string& fileName);

  // `text` with every percent escape replaced, read as UTF-8; a "+" stays a
  // "+". nullopt when an escape is malformed or the escapes do not form
  // valid UTF-8: callers must be ready for it.
  static std::optional<std::string> URLDecodedString(const std::string& text);

  // Now (the platform clock) in the device's time zone as
  // "yyyyMMddHHmmss", hours 00 to 23: the stamp of file names.
  static std::string getCurrentDateString();

  // `text` percent-encoded in UTF-8: every byte but the letters, digits
  // and "-", "_", ".", "~" is written as "%" and two upper-case hex
  // digits; so the reserved characters "!*'();:@&=+$,/?%#[]" are too (an
  // existing "%" is escaped again).
  static std::string URLEncodedString(const std::string& text);

  // GB 18030 text in `data` written, atomically, to `path` in GB 18030
  // again (its canonical form). A failure says why: the data is not valid
  // GB 18030 (nothing is written) or the file could not be written.
  static platform::Result<void> GBKToUTF(const std::string& data, const std::string& path);
  // The file at `path` read and written back the same way (a file that
  // cannot be read counts as invalid data).
  static platform::Result<void> GBKToUTF(const std::string& path);
  // GB 18030 text in `data` written, atomically, to `path` in UTF-8; a
  // failure when nothing was written (invalid data, or the write failed).
  static platform::Result<void> ANSIToUTF8(const std::string& data, const std::string& path);
  // The file at `path` converted in place from GB 18030 to UTF-8.
  static platform::Result<void> ANSIToUTF8(const std::string& path);
};

}  // namespace nimbra
