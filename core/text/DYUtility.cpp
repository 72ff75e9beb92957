#include "core/text/DYUtility.h"

#include <utility>

#include "platform/base/Files.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra {

std::string DYUtility::getFilePath(const std::string& fileName) {
  return platform::fs::join(platform::fs::documentsDir(), fileName);
}

std::string DYUtility::getFileType(const std::string& fileName) {
  // Tested in this order; the first suffix that ends the name wins.
  static const std::pair<const char*, const char*> kTypes[] = {
      {".pdf", "application/pdf"},
      {".html", "text/html"},
      {".txt", "text/plain"},
      {".rtf", "application/msword"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".bmp", "image/bmp"},
      {".gif", "image/gif"},
  };
  const std::string lower = platform::toLower(fileName);
  for (const auto& [suffix, type] : kTypes) {
    if (platform::endsWith(lower, suffix)) return type;
  }
  return "";
}

std::optional<std::string> DYUtility::URLDecodedString(const std::string& text) {
  return platform::url::unescape(text, /*plusAsSpace=*/false);
}

}  // namespace nimbra
