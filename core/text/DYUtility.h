#pragma once
// File helpers of the document and handwriting screens: where a file of the
// app's Documents folder lives, the MIME type a file name stands for, and
// the percent-decoding of names taken from download addresses. No state;
// callable from any thread. (The handwriting screens add their own
// conversions next to these.)
#include <optional>
#include <string>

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
};

}  // namespace nimbra
