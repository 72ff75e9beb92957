/*
 * Looks up values in a parsed request, builds replies and decodes URL-encoded text. The lookups
 * scan their lists in order, so the first of several equal names wins. On the reply side, error()
 * goes through json(), while bytes() and withStatus() go through text(). parseQuery() cuts the raw
 * text before percentDecode() sees the pieces, so an encoded "&" or "=" stays part of a name or
 * value.
 */
#include "server/ServerTypes.h"

#include <strings.h>

namespace nimbra::server {

namespace {
// Equal sizes are required first: strncasecmp alone would accept a shared prefix, and the views
// need not end in a null.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return v;
  return std::nullopt;
}

// An empty value counts as found: "a=" in the query hides a filled "a" in the form. Parts with a
// file name are passed over here, but part() returns them.
std::optional<std::string> Request::param(std::string_view name) const {
  for (const auto& [n, v] : query)
    if (n == name) return v;
  for (const auto& [n, v] : form)
    if (n == name) return v;
  for (const auto& p : parts)
    if (p.name == name && !p.fileName) return p.data;
  return std::nullopt;
}

std::string Request::paramOr(std::string_view name, const std::string& fallback) const {
  return param(name).value_or(fallback);
}

// The pointer leads into `parts`, so it holds only while the request lives and that vector is
// unchanged.
const Part* Request::part(std::string_view name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

std::string Request::page() const {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Reply Reply::json(const platform::Value& value, int status) {
  Reply r;
  r.status = status;
  // Replies echo request texts (an unknown method's name), which need not be
  // UTF-8: invalid bytes become U+FFFD instead of the dump throwing.
  r.body = value.dump(-1, ' ', false, platform::Value::error_handler_t::replace);
  return r;
}

Reply Reply::error(const std::string& message, const std::string& errorno) {
  return json(platform::Value{{"error", message}, {"errorno", errorno}});
}

Reply Reply::text(std::string body, std::string contentType, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

Reply Reply::bytes(std::string body, std::string contentType) {
  return text(std::move(body), std::move(contentType));
}

Reply Reply::withStatus(int status, std::string body) {
  return text(std::move(body), "text/plain; charset=utf-8", status);
}

std::string percentDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Bounds are checked per digit, so a "%" cut off at the end, or one before non-hex
      // characters, is copied as it stands. "%2B" gives 2 * 16 + 11 = 43, a "+" that the
      // `continue` keeps from becoming a blank.
      int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusAsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

Pairs parseQuery(std::string_view text) {
  Pairs out;
  size_t pos = 0;
  // After a trailing "&", pos equals the size; substr still allows that and gives an empty item,
  // which is skipped.
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    std::string_view item = text.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!item.empty()) {
      // Only the first "=" splits: "a=b=c" gives "a" and "b=c".
      size_t eq = item.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(percentDecode(item), "");
      else
        out.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return out;
}

}  // namespace nimbra::server
