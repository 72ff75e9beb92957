#pragma once
// Percent-escaping and a small URL parser.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Strings.h"

namespace platform::url {

using QueryItems = std::vector<std::pair<std::string, std::string>>;

// Escapes a whole URL text once: the unreserved characters A-Z a-z 0-9 - . _ ~
// and the delimiters : / ? & = + ; , @ $ stay, every other byte of the text
// in `encoding` becomes %XX (upper-case). With `keepEscapes`, a "%XX" already
// in the text stays as it is (so a built URL is never escaped twice); without
// it "%" becomes "%25".
std::string escapeUrl(std::string_view text, TextEncoding encoding = TextEncoding::Utf8,
                      bool keepEscapes = false);
// Escapes one query value or path segment: only A-Z a-z 0-9 - . _ ~ stay, so
// "&", "=", "+", "#", "?" and "/" inside the value cannot change the URL.
std::string escapeComponent(std::string_view value, TextEncoding encoding = TextEncoding::Utf8);
// Decodes %XX (and "+" as a blank when `plusAsSpace`). nullopt when a "%" is
// not followed by two hex digits or the result is not valid UTF-8.
std::optional<std::string> unescape(std::string_view text, bool plusAsSpace = false);
// The same for text in another encoding; the result is UTF-8.
std::optional<std::string> unescape(std::string_view text, TextEncoding encoding,
                                    bool plusAsSpace = false);

struct Url {
  std::string scheme;    // lower-case, "http"
  std::string user;      // before "@", if any (undecoded)
  std::string host;      // lower-case; an IPv6 address without brackets
  std::optional<int> port;
  std::string path;      // as written (escaped), "" or starting with "/"
  std::string query;     // after "?", without it (escaped)
  std::string fragment;  // after "#"

  // Port, else 80 for http and 443 for https, else 0.
  int effectivePort() const;
  // Decoded query items in order ("+" read as a blank); items that do not
  // decode keep their raw text.
  QueryItems queryItems() const;
  std::string toString() const;
};

// Parses "scheme://[user@]host[:port][/path][?query][#fragment]". nullopt
// for text without a scheme and host, or with a bad port.
std::optional<Url> parse(std::string_view text);

// "a=1&b=x%20y": names and values escaped as components, in order.
std::string buildQuery(const QueryItems& items);
// Appends a query to a URL with "?" or "&" as needed.
std::string appendQuery(const std::string& url, const QueryItems& items);

// "file:///a/b%20c.pdf" for the absolute path "/a/b c.pdf": every path
// segment escaped as a component.
std::string fileURL(std::string_view absolutePath);
// The path of a "file:" URL (host empty or "localhost"), unescaped;
// nullopt for any other text.
std::optional<std::string> filePath(std::string_view fileUrl);

}  // namespace platform::url
