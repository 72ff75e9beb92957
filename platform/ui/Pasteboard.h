#pragma once
// The general pasteboard of the process: text, several texts, a URL or
// image bytes (PNG/JPEG). Setting one kind replaces the others. Cleared
// between tests.
#include <cstdint>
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

 private:
  Pasteboard() = default;
  std::vector<std::string> strings_;
  std::optional<std::string> url_;
  std::optional<Bytes> image_;
  uint64_t changes_ = 0;
};

}  // namespace platform
