/*
 * Escapes and decodes percent-encoded text and takes URLs apart and puts them together. The
 * escaping functions first turn the text into bytes of the wanted encoding, then copy or escape it
 * byte by byte; decoding undoes the escapes first and looks at the encoding afterwards. The parser
 * cuts a URL into fields but leaves their escapes in place, so splitting is done on the raw
 * delimiters and decoding comes last. Nothing here keeps state between calls, and malformed input
 * is reported as nullopt.
 */
#include "platform/base/Url.h"

#include <cctype>

namespace platform::url {

namespace {

// Takes an unsigned char because std::isalnum is undefined for negative values, which bytes from
// 0x80 up would give as a signed char.
bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isKeptDelimiter(unsigned char c) {
  switch (c) {
    case ':': case '/': case '?': case '&': case '=': case '+': case ';': case ',': case '@': case '$':
      return true;
    default:
      return false;
  }
}

// Accepts both letter cases; -1 marks a character that is not a hex digit, which callers test
// before combining two digits.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The high four bits come first: 0x2F gives digits 2 and 15, written as %2F.
void appendEscaped(std::string& out, unsigned char c) {
  static const char* digits = "0123456789ABCDEF";
  out += '%';
  out += digits[c >> 4];
  out += digits[c & 15];
}

// The text's bytes in `encoding`. A text the encoder refuses (not UTF-8)
// is escaped byte for byte rather than dropped.
std::string bytesIn(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf8) return std::string(text);
  auto encoded = encodeText(text, encoding);
  return encoded ? *encoded : std::string(text);
}

std::optional<std::string> percentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%41" at the start passes (2 < 3), while "%4" is
      // refused (2 >= 2).
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string escapeUrl(std::string_view text, TextEncoding encoding, bool keepEscapes) {
  std::string bytes = bytesIn(text, encoding);
  std::string out;
  // The worst case turns each byte into three characters, so the string does not grow again in the
  // loop.
  out.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (isUnreserved(c) || isKeptDelimiter(c)) {
      out += static_cast<char>(c);
    } else if (c == '%' && keepEscapes && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 &&
               hexValue(bytes[i + 2]) >= 0) {
      out.append(bytes, i, 3);
      // Skips the two digits just copied; the loop's own step passes the "%".
      i += 2;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string escapeComponent(std::string_view value, TextEncoding encoding) {
  std::string bytes = bytesIn(value, encoding);
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if (isUnreserved(c)) out += static_cast<char>(c);
    else appendEscaped(out, c);
  }
  return out;
}

std::optional<std::string> unescape(std::string_view text, bool plusAsSpace) {
  auto bytes = percentDecode(text, plusAsSpace);
  // Validity is judged on the whole decoded result, since one character may be spread over several
  // escapes, as in %C3%A9.
  if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> unescape(std::string_view text, TextEncoding encoding, bool plusAsSpace) {
  auto bytes = percentDecode(text, plusAsSpace);
  if (!bytes) return std::nullopt;
  // No UTF-8 check on the raw bytes: in another encoding they need not be valid UTF-8.
  return decodeText(*bytes, encoding);
}

// A port given explicitly wins, even when it equals the default. The WebSocket schemes ws and wss
// share the defaults of http and https.
int Url::effectivePort() const {
  if (port) return *port;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
}

QueryItems Url::queryItems() const {
  QueryItems items;
  if (query.empty()) return items;
  size_t pos = 0;
  // After a trailing "&", pos equals the size, so one more round sees an empty part, skips it and
  // ends the loop.
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string_view part(query.data() + pos, amp - pos);
    if (!part.empty()) {
      size_t eq = part.find('=');
      // Splits at the first "=", so "a=b=c" gives "a" and "b=c"; without one, npos takes the whole
      // part as the name and the value is empty. Decoding comes after the split, so an escaped %26
      // or %3D stays inside its item.
      std::string_view name = part.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
      auto n = unescape(name, true);
      auto v = unescape(value, true);
      items.emplace_back(n ? *n : std::string(name), v ? *v : std::string(value));
    }
    pos = amp + 1;
  }
  return items;
}

std::string Url::toString() const {
  std::string out = scheme + "://";
  if (!user.empty()) out += user + "@";
  // A colon in the host would be read as the start of a port, so such a host gets its brackets
  // back.
  out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

std::optional<Url> parse(std::string_view text) {
  Url url;
  size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (char c : text.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 3);

  // The fragment is cut off first, then the query, then the path: a "?" after "#" belongs to the
  // fragment, and an "@" or ":" in the path cannot be taken for part of the authority.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path = std::string(rest.substr(slash));

  // The last "@" ends the user part, so "a@b@host" has the user "a@b".
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.user = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view hostPart = authority;
  std::string_view portPart;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[::1]:8080" the host becomes "::1" and the rest ":8080"; only a port may follow the
    // bracket.
    hostPart = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portPart = after.substr(1);
      if (portPart.empty()) return std::nullopt;
    }
  } else {
    size_t c = authority.rfind(':');
    if (c != std::string_view::npos) {
      hostPart = authority.substr(0, c);
      portPart = authority.substr(c + 1);
      if (portPart.empty()) return std::nullopt;
    }
  }
  // A host toString() could not write back (a bracket inside it) is
  // refused: what we parse must rebuild into the same URL.
  if (hostPart.empty() || hostPart.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  url.host = lower(hostPart);
  if (!portPart.empty()) {
    // At most five digits keeps the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (portPart.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : portPart) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port > 65535) return std::nullopt;
    url.port = port;
  }
  return url;
}

std::string buildQuery(const QueryItems& items) {
  std::string out;
  for (const auto& [name, value] : items) {
    // Each item adds at least its "=", so a non-empty string means an item came before, even one
    // with an empty name.
    if (!out.empty()) out += '&';
    out += escapeComponent(name);
    out += '=';
    out += escapeComponent(value);
  }
  return out;
}

std::string appendQuery(const std::string& url, const QueryItems& items) {
  std::string query = buildQuery(items);
  if (query.empty()) return url;
  std::string base = url;
  std::string fragment;
  // The new items must go before the fragment, so it is set aside with its "#" and put back at the
  // end.
  if (auto hash = base.find('#'); hash != std::string::npos) {
    fragment = base.substr(hash);
    base.resize(hash);
  }
  char sep = base.find('?') == std::string::npos ? '?' : (base.back() == '?' || base.back() == '&' ? '\0' : '&');
  if (sep) base += sep;
  return base + query + fragment;
}

}  // namespace platform::url

namespace platform::url {

std::string fileURL(std::string_view absolutePath) {
  std::string out = "file://";
  size_t start = 0;
  while (start <= absolutePath.size()) {
    size_t slash = absolutePath.find('/', start);
    std::string_view segment = absolutePath.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                          : slash - start);
    out += escapeComponent(segment);
    if (slash == std::string_view::npos) break;
    out += '/';
    // After a trailing slash, start equals the size; the last segment is then empty and the slash
    // is kept.
    start = slash + 1;
  }
  return out;
}

std::optional<std::string> filePath(std::string_view fileUrl) {
  constexpr std::string_view kScheme = "file://";
  if (fileUrl.size() < kScheme.size() || lower(fileUrl.substr(0, kScheme.size())) != kScheme) return std::nullopt;
  std::string_view rest = fileUrl.substr(kScheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && lower(host) != "localhost") return std::nullopt;
  std::string_view path = rest.substr(slash);
  // Cut before unescaping, so that %3F and %23 in a file name survive as "?" and "#".
  if (size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  // A "+" in a path is a plain plus, not a blank.
  return unescape(path, false);
}

}  // namespace platform::url
