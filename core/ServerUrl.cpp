// Server addresses and requests with the session key as a marked value.
//
// This is the one place that reads a finished URL text for its session key:
// everything else builds a ServerUrl, renders it with the key of the moment
// and asks it for its cache key.
#include "core/ServerUrl.h"

#include <utility>

#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra {

namespace {

// Compares the value raw, then as escapeValue would write it, then decoded. An empty key matches
// nothing, which lets fromText parse a text without marking any parameter.
bool isKeyValue(std::string_view written, std::string_view key) {
  if (key.empty()) return false;
  if (written == key || written == ServerUrl::escapeValue(key)) return true;
  // Catches spellings escapeValue does not produce: for the key "a=b", "a%3Db" already matched
  // above, while "a%3db" matches only once decoded.
  const auto decoded = platform::url::unescape(written);
  return decoded && *decoded == key;
}

std::string decodedValue(std::string_view written) {
  const auto decoded = platform::url::unescape(written);
  // A value that cannot be unescaped is taken as written, and isKeyValue then finds it again by
  // its plain comparison.
  return decoded ? *decoded : std::string(written);
}

bool isUrlEncodedBody(const platform::HttpRequest& request) {
  if (request.form || request.multipart || request.body.empty()) return false;
  const auto type = platform::headerValue(request.headers, "Content-Type");
  return type && platform::containsInsensitive(*type, "application/x-www-form-urlencoded");
}

}  // namespace

// ---------------------------------------------------------------------------
// ServerUrl

ServerUrl::ServerUrl(std::string base) : base_(std::move(base)) {}

std::string ServerUrl::escapeValue(std::string_view value) {
  // The URL escaping (which takes "%", "#", blanks and non-ASCII letters),
  // then the delimiters that would end or split a value.
  const std::string escaped = platform::url::escapeUrl(value);
  // This pass must follow escapeUrl: "a&b" becomes "a%26b" here, and escaping "%" afterwards would
  // turn that into "a%2526b".
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    switch (c) {
      case '&': out += "%26"; break;
      case '=': out += "%3D"; break;
      case '+': out += "%2B"; break;
      default: out += c;
    }
  }
  return out;
}

ServerUrl& ServerUrl::add(std::string name, std::string_view value) {
  return addEscaped(std::move(name), escapeValue(value));
}

ServerUrl& ServerUrl::addEscaped(std::string name, std::string escapedValue) {
  query_ = true;
  // The whole item goes into `text`, as for items read by fromText, so rendering and hasParameter
  // treat both kinds alike.
  params_.push_back({name + "=" + escapedValue, name, false});
  return *this;
}

ServerUrl& ServerUrl::addSessionKey(std::string name) {
  query_ = true;
  params_.push_back({"", std::move(name), true});
  return *this;
}

ServerUrl ServerUrl::fromText(std::string_view text, std::string_view key) {
  ServerUrl url;
  // The fragment is cut off first, so that a "?" or "&" inside it is not read as part of the
  // query.
  const size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    url.fragment_ = std::string(text.substr(hash));
    text = text.substr(0, hash);
  }
  const size_t question = text.find('?');
  url.base_ = std::string(text.substr(0, question));
  if (question == std::string_view::npos) return url;
  url.query_ = true;
  const std::string_view query = text.substr(question + 1);
  // "p?" yields no parameter at all; `query_` alone brings the "?" back when rendering.
  if (query.empty()) return url;
  size_t start = 0;
  // Empty items are kept so the text can be rebuilt exactly: "a=1&&b=2" gives "a=1", "" and "b=2",
  // and "a=1&" ends with an empty item.
  while (true) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view item = query.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == kSessionKeyName &&
        isKeyValue(item.substr(eq + 1), key)) {
      // The written value is dropped here; rendering puts the key, escaped by escapeValue, in the
      // same position.
      url.params_.push_back({"", kSessionKeyName, true});
    } else {
      url.params_.push_back({std::string(item), "", false});
    }
    if (end == query.size()) break;
    start = end + 1;
  }
  return url;
}

// Works in two passes: the first parses with an empty key just to find the value, the second
// parses again with that value to mark it. With "?sessionkey=A&sessionkey=B" the key is A, and the
// second parameter stays plain text.
ServerUrl ServerUrl::fromText(std::string_view text, std::optional<std::string>* carriedKey) {
  std::optional<std::string> key;
  const ServerUrl plain = fromText(text, std::string_view());
  for (const Param& p : plain.params_) {
    const size_t eq = p.text.find('=');
    if (eq == std::string::npos || p.text.compare(0, eq, kSessionKeyName) != 0) continue;
    key = decodedValue(std::string_view(p.text).substr(eq + 1));
    break;
  }
  if (carriedKey) *carriedKey = key;
  return key ? fromText(text, *key) : plain;
}

bool ServerUrl::hasSessionKey() const {
  for (const Param& p : params_)
    if (p.sessionKey) return true;
  return false;
}

bool ServerUrl::hasParameter(std::string_view name) const {
  for (const Param& p : params_) {
    if (p.sessionKey) {
      if (p.name == name) return true;
      continue;
    }
    const std::string_view text(p.text);
    // An item without "=" is compared whole, since find gives npos and substr then takes
    // everything. Names are compared as written, without decoding.
    if (text.substr(0, text.find('=')) == name) return true;
  }
  return false;
}

// A null `escapedKey` leaves the marked parameters out but still writes their separators:
// "p?a=1&sessionkey=K&b=2" becomes "p?a=1&&b=2".
std::string ServerUrl::renderWith(const std::string* escapedKey) const {
  std::string out = base_;
  if (query_) out += '?';
  bool first = true;
  for (const Param& p : params_) {
    if (!first) out += '&';
    first = false;
    if (!p.sessionKey) {
      out += p.text;
    } else if (escapedKey) {
      out += p.name;
      out += '=';
      out += *escapedKey;
    }
  }
  out += fragment_;
  return out;
}

std::string ServerUrl::render(std::string_view key) const {
  const std::string escaped = escapeValue(key);
  return renderWith(&escaped);
}

std::string ServerUrl::cacheKey() const { return renderWith(nullptr); }

// ---------------------------------------------------------------------------
// ServerRequest

ServerRequest ServerRequest::get(ServerUrl url) {
  ServerRequest request;
  request.url = std::move(url);
  return request;
}

ServerRequest ServerRequest::postForm(ServerUrl url) {
  ServerRequest request;
  request.url = std::move(url);
  // The address stays blank in `http`; render() fills it in from `url`.
  request.http = platform::HttpRequest::postForm("", platform::FormBody{});
  return request;
}

ServerRequest ServerRequest::postMultipart(ServerUrl url) {
  ServerRequest request;
  request.url = std::move(url);
  request.http = platform::HttpRequest::postMultipart("", platform::MultipartBody{});
  return request;
}

// Looks for the key in the URL, then the form, the multipart parts and last a raw URL-encoded
// body; the first one found is then marked in all of them.
ServerRequest ServerRequest::fromHttp(platform::HttpRequest http) {
  ServerRequest request;
  std::optional<std::string> key;
  request.url = ServerUrl::fromText(http.url, &key);
  if (!key && http.form) {
    for (const auto& [name, value] : http.form->fields)
      if (name == ServerUrl::kSessionKeyName) {
        key = value;
        break;
      }
  }
  if (!key && http.multipart) {
    // A part with a file name is an upload, not a field, so it is passed over even under the key's
    // name.
    for (const auto& part : http.multipart->parts)
      if (part.name == ServerUrl::kSessionKeyName && !part.fileName) {
        key = part.data;
        break;
      }
  }
  std::optional<ServerUrl> encoded;
  if (isUrlEncodedBody(http)) {
    // The "?" in front makes fromText read the body as a query with an empty base; render() takes
    // it off again.
    std::optional<std::string> bodyKey;
    (void)ServerUrl::fromText("?" + http.body, &bodyKey);  // only the key it names
    if (!key) key = bodyKey;
    // Parsed again with the chosen key, which may have come from the URL rather than from this
    // body.
    if (key) encoded = ServerUrl::fromText("?" + http.body, *key);
  }
  // The key may have been found only in the body, so the URL is read once more with it. This has
  // to happen before `http` is moved from.
  if (key) request.url = ServerUrl::fromText(http.url, *key);
  request.http = std::move(http);
  request.http.url.clear();
  if (key) {
    request.markSessionKeyFields(*key);
    request.sentKey = *key;
  }
  // A body in which nothing was marked stays in `http.body` and is sent unchanged.
  if (encoded && encoded->hasSessionKey()) request.encodedBody_ = std::move(encoded);
  return request;
}

ServerRequest& ServerRequest::field(std::string name, std::string value) {
  if (http.multipart) {
    http.multipart->addField(std::move(name), std::move(value));
  } else {
    // A request with neither kind of body gets a form with its first field.
    if (!http.form) http.form.emplace();
    http.form->add(std::move(name), std::move(value));
  }
  return *this;
}

ServerRequest& ServerRequest::sessionKeyField(std::string name) {
  field(std::move(name), "");
  // Marks are positions in the field or part list, so removing or reordering entries in the public
  // `http` afterwards would make them point at the wrong ones.
  keyFields_.push_back(http.multipart ? http.multipart->parts.size() - 1
                                      : http.form->fields.size() - 1);
  return *this;
}

ServerRequest& ServerRequest::file(std::string name, std::string data,
                                   std::optional<std::string> fileName, std::string contentType) {
  if (!http.multipart) http.multipart.emplace();
  http.multipart->addFile(std::move(name), std::move(data), std::move(fileName),
                          std::move(contentType));
  return *this;
}

ServerRequest& ServerRequest::markSessionKeyFields(std::string_view key) {
  if (key.empty()) return *this;
  // Skips positions already marked, so marking twice with the same key adds nothing.
  auto mark = [this](size_t index) {
    for (size_t i : keyFields_)
      if (i == index) return;
    keyFields_.push_back(index);
  };
  if (http.form) {
    for (size_t i = 0; i < http.form->fields.size(); ++i)
      if (http.form->fields[i].first == ServerUrl::kSessionKeyName &&
          http.form->fields[i].second == key)
        mark(i);
  } else if (http.multipart) {
    for (size_t i = 0; i < http.multipart->parts.size(); ++i) {
      const auto& part = http.multipart->parts[i];
      if (part.name == ServerUrl::kSessionKeyName && !part.fileName && part.data == key) mark(i);
    }
  }
  return *this;
}

bool ServerRequest::carriesSessionKey() const {
  return url.hasSessionKey() || !keyFields_.empty() ||
         (encodedBody_ && encodedBody_->hasSessionKey());
}

platform::HttpRequest ServerRequest::render(std::string_view key) const {
  // Works on a copy, so the request keeps its marks and can be rendered again with another key.
  platform::HttpRequest out = http;
  out.url = url.render(key);
  for (size_t index : keyFields_) {
    // Form and multipart values are set raw; only the URL and the hand-made body get the escaped
    // key.
    if (out.form && index < out.form->fields.size()) {
      out.form->fields[index].second = std::string(key);
    } else if (out.multipart && index < out.multipart->parts.size()) {
      out.multipart->parts[index].data = std::string(key);
    }
  }
  // With the key K2, a body read as "a=1&sessionkey=K1" renders as "?a=1&sessionkey=K2", and
  // substr(1) drops the "?" that fromHttp added.
  if (encodedBody_) out.body = encodedBody_->render(key).substr(1);
  return out;
}

}  // namespace nimbra
