#pragma once
// The general pasteboard of the process: text, several texts, a URL or
// image bytes (PNG/JPEG). Setting one kind replaces the others. Cleared
// between tests.
//
// A host with a desktop installs a mirror: every text or URL put here goes
// to the desktop's clipboard too (several texts as lines), so a Copy in
// any screen reaches the desktop's other programs; pasting into the
// client's fields is the host's (it reads the desktop's clipboard, where
// the client's own copies are).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"

namespace platform {

class Pasteboard {
 public:
  static Pasteboard& general();

  std::optional<std::string> string() const;
  void setString(std::string text);
  std::vector<std::string> strings() const { return strings_; }
  void setStrings(std::vector<std::string> texts);
  std::optional<std::string> url() const { return url_; }
  void setURL(std::string url);
  std::optional<Bytes> imageData() const { return image_; }
  void setImageData(Bytes data);
  bool hasStrings() const { return !strings_.empty(); }
  bool hasImages() const { return image_.has_value(); }
  // Grows by one at every change.
  uint64_t changeCount() const { return changes_; }
  void clear();

  using Mirror = std::function<void(const std::string& text)>;
  // Hears every text put here from now on (null: none). Main thread.
  static void setMirror(Mirror mirror);

 private:
  Pasteboard() = default;
  void mirror() const;
  std::vector<std::string> strings_;
  std::optional<std::string> url_;
  std::optional<Bytes> image_;
  uint64_t changes_ = 0;
};

}  // namespace platform
