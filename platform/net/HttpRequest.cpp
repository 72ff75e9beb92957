/*
 * Turns form and multipart bodies into the bytes and Content-Type to send, edits header lists, and
 * reads a finished response as an error or as text. For both body types, encode() and
 * contentType() read the same charset field, so it must not change between the two calls; a
 * multipart body also needs the same boundary in both. On the response side, failure() takes its
 * reason from the error code unless a finer one is set, and text() decodes with what charset()
 * finds in the headers. Calls share no state beyond the object or list they work on.
 */
#include "platform/net/HttpRequest.h"

#include <strings.h>

#include <cctype>

#include "platform/net/Charset.h"

namespace platform {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Views need not end in a NUL, so the sizes are matched first and then bound the comparison.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Quotes and line breaks cannot stand in a disposition's quoted value; they
// are escaped the way browsers do, so a name can never add a header line.
std::string dispositionValue(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::string lowerCharsetName(const std::string& charset) {
  std::string out = charset;
  // std::tolower is undefined for negative values, which a plain char above 0x7F can be; hence the
  // cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (equalsIgnoringCase(n, name)) return v;
  return std::nullopt;
}

void setHeader(HttpHeaders& headers, std::string name, std::string value) {
  bool replaced = false;
  for (auto it = headers.begin(); it != headers.end();) {
    if (equalsIgnoringCase(it->first, name)) {
      // The first match keeps its place and its spelling of the name; later ones are erased.
      // Setting "a" to 9 in A:1, B:2, a:3 leaves A:9, B:2.
      if (!replaced) {
        it->second = value;
        replaced = true;
        ++it;
      } else {
        it = headers.erase(it);
      }
    } else {
      ++it;
    }
  }
  if (!replaced) headers.emplace_back(std::move(name), std::move(value));
}

// ---------------------------------------------------------------- FormBody

FormBody& FormBody::add(std::string name, std::string value) {
  fields.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string FormBody::encode() const {
  std::string out;
  for (const auto& [name, value] : fields) {
    // The "=" is written even for an empty name and value, so out is non-empty after the first
    // field: two empty fields give "=&=".
    if (!out.empty()) out += '&';
    out += charset::formEscape(name, charset);
    out += '=';
    out += charset::formEscape(value, charset);
  }
  return out;
}

std::string FormBody::contentType() const {
  return "application/x-www-form-urlencoded; charset=" + lowerCharsetName(charset);
}

// ---------------------------------------------------------------- MultipartBody

MultipartBody& MultipartBody::addField(std::string name, std::string value) {
  parts.push_back({std::move(name), std::nullopt, "", std::move(value)});
  return *this;
}

MultipartBody& MultipartBody::addFile(std::string name, std::string data,
                                      std::optional<std::string> fileName,
                                      std::string contentType) {
  // Without a type, a part that also has no file name would look like a plain field to encode(),
  // which would convert its bytes to the charset.
  if (contentType.empty()) contentType = "application/octet-stream";
  parts.push_back({std::move(name), std::move(fileName), std::move(contentType), std::move(data)});
  return *this;
}

std::string MultipartBody::encode(const std::string& boundary) const {
  std::string out;
  for (const auto& part : parts) {
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + dispositionValue(part.name) + "\"";
    if (part.fileName) out += "; filename=\"" + dispositionValue(*part.fileName) + "\"";
    out += "\r\n";
    // Escaped like the names, so a line break in the type cannot start another header line.
    if (!part.contentType.empty()) out += "Content-Type: " + dispositionValue(part.contentType) + "\r\n";
    out += "\r\n";
    // Plain fields alone are converted; when the conversion gives nothing, their UTF-8 bytes go
    // out as they are. File data must stay byte for byte.
    if (!part.fileName && part.contentType.empty())
      out += charset::fromUtf8(part.data, charset).value_or(part.data);
    else
      out += part.data;
    out += "\r\n";
  }
  // The trailing "--" marks the end of the body; with no parts, this line is the whole body.
  out += "--" + boundary + "--\r\n";
  return out;
}

std::string MultipartBody::contentType(const std::string& boundary) const {
  return "multipart/form-data; charset=" + lowerCharsetName(charset) + "; boundary=" + boundary;
}

// ---------------------------------------------------------------- HttpRequest

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

HttpRequest HttpRequest::postForm(std::string url, FormBody form) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.form = std::move(form);
  return r;
}

HttpRequest HttpRequest::postMultipart(std::string url, MultipartBody body) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.multipart = std::move(body);
  return r;
}

// ---------------------------------------------------------------- HttpResponse

namespace {

// A code without a case here, kUnknown included, counts as Network, so a new code with another
// meaning needs its own case.
Error::Code reasonOf(int error) {
  using namespace http_error;
  switch (error) {
    case kTimedOut: return Error::Code::TimedOut;
    case kCancelled: return Error::Code::Cancelled;
    case kCertificateChanged: return Error::Code::TlsChanged;
    case kBadUrl:
    case kUnsupportedUrl:
    case kCannotReadBody: return Error::Code::RefusedInput;
    case kCannotWriteBody: return Error::Code::Storage;
    case kBadServerResponse:
    case kResponseTooLarge: return Error::Code::BadReply;
    // Host not found, no connection, connection lost, too many redirects,
    // a TLS handshake that failed or a certificate the strict policy does
    // not trust, and whatever else the transport reports: the server could
    // not be reached as asked.
    default: return Error::Code::Network;
  }
}

}  // namespace

std::optional<Error> HttpResponse::failure() const {
  if (completed()) return std::nullopt;
  std::string message = errorMessage;
  if (message.empty()) message = "The request failed (error " + std::to_string(error) + ").";
  // A reason set on the response wins: kConnectionLost alone gives Network, but with reason
  // BadReply it gives BadReply.
  return Error(reason.value_or(reasonOf(error)), std::move(message));
}

std::string HttpResponse::charset() const {
  auto type = header("Content-Type");
  if (!type) return "";
  // The whole header value is lowered, so "Charset=" is found too. For text/html; Charset="GBK";
  // x=1 the steps below leave "gbk" in quotes after the cut at ";", then gbk.
  std::string t = lowerCharsetName(*type);
  auto pos = t.find("charset=");
  if (pos == std::string::npos) return "";
  std::string value = t.substr(pos + 8);
  auto end = value.find_first_of(";, \t");
  if (end != std::string::npos) value = value.substr(0, end);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
    value = value.substr(1);
    if (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.pop_back();
  }
  return value;
}

std::string HttpResponse::text() const {
  std::string name = charset();
  // No failure is reported to the caller: when neither decoding gives a result, the body's bytes
  // come back unchanged.
  if (auto t = charset::toUtf8(body, name)) return *t;
  // A charset ICU does not know: read the bytes as UTF-8.
  return charset::toUtf8(body, "UTF-8").value_or(body);
}

}  // namespace platform
