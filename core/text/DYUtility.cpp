/*
 * Turns file names, dates and address parts into the texts the app needs, and rewrites GB 18030
 * text files. Each conversion has two overloads: the one taking only a path reads the whole file
 * and hands its bytes, with the same path, to the one taking data. That one decodes first and
 * writes last, so refused input returns before the file is touched. Errors travel up unchanged as
 * Result values.
 */
#include "core/text/DYUtility.h"

#include <cstdio>
#include <utility>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"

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
  // Lower-casing lets "Report.PDF" match ".pdf". Only the end of the name counts, so "a.pdf.txt"
  // gives "text/plain".
  const std::string lower = platform::toLower(fileName);
  for (const auto& [suffix, type] : kTypes) {
    if (platform::endsWith(lower, suffix)) return type;
  }
  return "";
}

std::optional<std::string> DYUtility::URLDecodedString(const std::string& text) {
  // Keeping "+" makes this the inverse of URLEncodedString(), which writes a space as "%20" and a
  // plus as "%2B".
  return platform::url::unescape(text, /*plusAsSpace=*/false);
}

std::string DYUtility::getCurrentDateString() {
  const auto c = platform::dates::components(platform::Clock::now());
  // The stamp takes 14 digits and the closing NUL. Zero-filled fields make the text order of
  // stamps follow the clock; two calls within one second give the same stamp.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return stamp;
}

std::string DYUtility::URLEncodedString(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The bytes must be read as unsigned: a negative char would make ch >> 4 an index before the
  // start of kHex. For "é", the bytes C3 A9 become "%C3%A9".
  for (unsigned char ch : text) {
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                       ch == '-' || ch == '_' || ch == '.' || ch == '~';
    if (plain) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

namespace {

using platform::Error;
using platform::TextEncoding;

platform::Result<std::string> readGb18030(const std::string& data) {
  auto text = platform::decodeText(data, TextEncoding::Gb18030);
  if (!text) return Error(Error::Code::RefusedInput, "the text is not valid GB 18030");
  return *text;
}

platform::Result<std::string> readFileForConversion(const std::string& path) {
  auto bytes = platform::fs::readFile(path);
  if (!bytes) return Error(Error::Code::RefusedInput, "the file cannot be read: " + path);
  return *bytes;
}

}  // namespace

platform::Result<void> DYUtility::GBKToUTF(const std::string& data, const std::string& path) {
  auto text = readGb18030(data);
  if (!text) return text.error();
  auto bytes = platform::encodeText(*text, TextEncoding::Gb18030);
  if (!bytes) return Error(Error::Code::RefusedInput, "the text cannot be written in GB 18030");
  return platform::fs::writeFileAtomic(path, *bytes);
}

platform::Result<void> DYUtility::GBKToUTF(const std::string& path) {
  auto data = readFileForConversion(path);
  if (!data) return data.error();
  return GBKToUTF(*data, path);
}

platform::Result<void> DYUtility::ANSIToUTF8(const std::string& data, const std::string& path) {
  auto text = readGb18030(data);
  if (!text) return text.error();
  // The decoded text is already UTF-8, so it is written without an encoding step.
  return platform::fs::writeFileAtomic(path, *text);
}

platform::Result<void> DYUtility::ANSIToUTF8(const std::string& path) {
  auto data = readFileForConversion(path);
  if (!data) return data.error();
  // The file must still be in GB 18030; once converted, a second call would decode its UTF-8 bytes
  // as GB 18030.
  return ANSIToUTF8(*data, path);
}

}  // namespace nimbra
