/*
 * Turns the text of links into decisions and fields, and client values into script text, with
 * functions that keep no state between calls. On the way in, a link is matched against fixed
 * markers or prefixes and cut at its separators, and one of the wrong shape gives nullopt or an
 * empty string. On the way out, values are first written as expressions by the literal and JSON
 * functions; callScript then joins them without escaping anything, so each argument has to be
 * finished before it gets there.
 */
#include "content/PageBridge.h"

#include <cstdio>

#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra::bridge {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string withoutFragment(std::string_view url) {
  // Without a '#', find gives npos and substr then takes the whole address.
  return std::string(url.substr(0, url.find('#')));
}

// "\xHH" for a byte.
std::string hexEscape(unsigned char c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
  return buffer;
}

bool isIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The workflow link's two spellings.
constexpr std::string_view kWorkflowPrefixes[] = {"http://nimbra/workflow?", "https://nimbra/workflow?"};

}  // namespace

std::vector<std::string> splitFields(std::string_view link, std::string_view separator) {
  std::vector<std::string> fields;
  // With an empty separator find would match at start without moving on, and the loop below would
  // never end.
  if (separator.empty()) {
    fields.emplace_back(link);
    return fields;
  }
  size_t start = 0;
  while (true) {
    size_t at = link.find(separator, start);
    if (at == std::string_view::npos) {
      // The tail is a field even when empty: "a::" gives "a", "" and "", and an empty link gives
      // one empty field.
      fields.emplace_back(link.substr(start));
      return fields;
    }
    fields.emplace_back(link.substr(start, at - start));
    start = at + separator.size();
  }
}

std::optional<std::vector<std::string>> commandFields(std::string_view link, std::string_view marker,
                                                      size_t count) {
  if (!contains(link, marker)) return std::nullopt;
  auto fields = splitFields(link);
  // The count is exact, so a further ":" inside a value makes the link fail: "nimbra:gps:setPos"
  // has 3 fields, "nimbra:gps:setPos:x" has 4.
  if (fields.size() != count) return std::nullopt;
  return fields;
}

bool isClientCommand(std::string_view link) {
  for (std::string_view marker : {"nimbra:", "nimbra@@", "nimbra/workflow", "mobile/plugin/1/view.jsp",
                                  "mobile/plugin/6/view.jsp"}) {
    if (contains(link, marker)) return true;
  }
  return false;
}

std::optional<std::string> systemLinkAddress(std::string_view link) {
  for (std::string_view scheme : {"tel", "sms", "mailto"}) {
    // The length is tested first, so the index of the colon stays inside the link.
    if (link.size() <= scheme.size() || link[scheme.size()] != ':') continue;
    if (platform::toLower(std::string(link.substr(0, scheme.size()))) != scheme) continue;
    std::string_view rest = link.substr(scheme.size() + 1);
    if (platform::startsWith(rest, "//")) rest.remove_prefix(2);
    return std::string(scheme) + "://" + std::string(rest);
  }
  return std::nullopt;
}

bool sameOrigin(std::string_view a, std::string_view b) {
  auto x = platform::url::parse(a);
  auto y = platform::url::parse(b);
  // One host tested for emptiness is enough, as the comparison below demands that both are equal.
  if (!x || !y || x->host.empty()) return false;
  return x->scheme == y->scheme && x->host == y->host && x->effectivePort() == y->effectivePort();
}

bool pageMayCommand(std::string_view pageURL, std::string_view serverBase, std::string_view clientLoadedURL) {
  if (pageURL.empty()) return false;
  if (!serverBase.empty() && sameOrigin(pageURL, serverBase)) return true;
  // Only the part from '#' on may differ; another query makes it another page.
  return !clientLoadedURL.empty() && withoutFragment(pageURL) == withoutFragment(clientLoadedURL);
}

std::string workflowAddress(std::string_view link, std::string_view base) {
  for (std::string_view prefix : kWorkflowPrefixes) {
    if (!platform::startsWith(link, prefix)) continue;
    // Every spelling of the marker in the link becomes the base, so a query
    // that names the workflow link again still reaches the server's page.
    std::string address = std::string(link);
    for (std::string_view p : kWorkflowPrefixes) address = platform::replaceAll(address, p, std::string(base) + "&");
    return platform::url::escapeUrl(address, platform::TextEncoding::Utf8, /*keepEscapes=*/true);
  }
  return "";
}

std::string uploadKeyText(std::string_view key) { return "nimbra:upload:" + std::string(key); }

std::string stringLiteral(std::string_view raw) {
  const std::string text = platform::toValidUtf8(raw);
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      // JavaScript reads exactly two hex digits after \x, so a digit that follows in the text is
      // not drawn into the escape.
      out += hexEscape(c);
    } else if (c == '<' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '!')) {
      // Only the '<' is rewritten and the next character follows on its own pass: </b> becomes
      // \x3C/b>.
      out += "\\x3C";
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // Line and paragraph separators end a string literal in older engines.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Two bytes are skipped here and the third by the loop's own step.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "'";
  return out;
}

std::string jsonExpression(const platform::Value& value) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw; -1
  // keeps the output on one line.
  std::string json = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  // These sequences can only stand inside JSON strings, where the escaped
  // forms mean the same.
  json = platform::replaceAll(json, "</", "<\\/");
  json = platform::replaceAll(json, "<!", "\\u003C!");
  json = platform::replaceAll(json, "\xE2\x80\xA8", "\\u2028");
  json = platform::replaceAll(json, "\xE2\x80\xA9", "\\u2029");
  return json;
}

std::string replyExpression(std::string_view reply) {
  platform::Value value = platform::parseJson(reply);
  // The text abc is no JSON and becomes 'abc', while 5 stays the number 5.
  if (value.is_discarded()) return stringLiteral(reply);
  return jsonExpression(value);
}

bool isFunctionName(std::string_view name) {
  if (name.empty()) return false;
  bool segmentStart = true;
  for (char c : name) {
    if (c == '.') {
      if (segmentStart) return false;  // empty segment
      segmentStart = true;
      continue;
    }
    if (segmentStart ? !isIdentifierStart(c) : !isIdentifierPart(c)) return false;
    segmentStart = false;
  }
  // Still waiting for a segment's first character means the name ended in a dot, so "a." fails
  // here and "a..b" inside the loop.
  return !segmentStart;
}

std::optional<std::string> callScript(std::string_view function, const std::vector<std::string>& arguments,
                                      std::string_view end) {
  if (!isFunctionName(function)) return std::nullopt;
  std::string script(function);
  script += "(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) script += ",";
    script += arguments[i];
  }
  script += ")";
  script += end;
  return script;
}

}  // namespace nimbra::bridge
