#pragma once
// Addresses and requests of the OA server, with the session key kept apart.
//
// A ServerUrl is a base address (already escaped: scheme, host, port and
// path) followed by query parameters in order. Each value is escaped once,
// when it is added; the finished text is never escaped again. The session
// key is not text inside the URL but a marked parameter: the key is written
// only when the URL is rendered, so the same request can be rendered again
// with a renewed key, and a cache key can leave it out without cutting text.
//
// A ServerRequest is what goes to the server: a ServerUrl plus the rest of
// an HTTP request (method, headers, form or multipart body, tag, user info,
// time-out and policies). Body fields that carry the session key are marked
// the same way.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace nimbra {

class ServerUrl {
 public:
  // The name the server reads the session key under.
  static constexpr const char* kSessionKeyName = "sessionkey";

  ServerUrl() = default;
  // `base`: an address already escaped as a URL ("http://h:81/oa/client.do").
  explicit ServerUrl(std::string base);

  // Adds a parameter; `value` is escaped here (see escapeValue).
  ServerUrl& add(std::string name, std::string_view value);
  // Adds a parameter whose value the caller has escaped already (a wider
  // set, or another encoding).
  ServerUrl& addEscaped(std::string name, std::string escapedValue);
  // Adds the session key under `name`; its value is given at render time.
  ServerUrl& addSessionKey(std::string name = kSessionKeyName);

  // One query value escaped once: characters no URL may hold raw become
  // %XX (UTF-8 bytes), and so do "%", "&", "=", "+" and "#"; the rest of the
  // URL delimiters and the unreserved characters stay.
  static std::string escapeValue(std::string_view value);

  // Reads a finished URL text. Every "sessionkey" parameter whose value is
  // `key` (as written, or escaped) becomes the marked session key; the rest
  // of the text is kept exactly. An empty key marks nothing.
  static ServerUrl fromText(std::string_view url, std::string_view key);
  // The same, taking as the key the value of the first "sessionkey"
  // parameter; nullopt as the key when there is none.
  static ServerUrl fromText(std::string_view url, std::optional<std::string>* carriedKey);

  const std::string& base() const { return base_; }
  bool empty() const { return base_.empty() && params_.empty(); }
  bool hasSessionKey() const;
  // Whether a parameter is named `name` (a marked session key counts under
  // its name), without reading the text again.
  bool hasParameter(std::string_view name) const;

  // The URL text with `key` as the session key.
  std::string render(std::string_view key) const;
  // The URL text without the session key (its parameter left out, its
  // separator kept), the same whatever the key: what pictures and pages are
  // cached under across logins.
  std::string cacheKey() const;

 private:
  struct Param {
    std::string text;  // "name=escaped value", or the item as read
    std::string name;  // for the session key
    bool sessionKey = false;
  };
  std::string renderWith(const std::string* escapedKey) const;

  std::string base_;
  bool query_ = false;  // "?" written even when no parameter follows
  std::vector<Param> params_;
  std::string fragment_;  // "#..." as read
};

class ServerRequest {
 public:
  ServerRequest() = default;
  // A GET of `url`.
  static ServerRequest get(ServerUrl url);
  // A URL-encoded form POST to `url`; add fields with field()/sessionKeyField().
  static ServerRequest postForm(ServerUrl url);
  // A multipart POST to `url`; add fields, the key and files below.
  static ServerRequest postMultipart(ServerUrl url);
  // A request made elsewhere: the key it carries (the first "sessionkey"
  // value in its URL, else in its form, multipart or URL-encoded body) is
  // marked wherever it appears with that value.
  static ServerRequest fromHttp(platform::HttpRequest request);

  // Body fields in order (form or multipart, whichever the request has).
  ServerRequest& field(std::string name, std::string value);
  ServerRequest& sessionKeyField(std::string name = ServerUrl::kSessionKeyName);
  ServerRequest& file(std::string name, std::string data,
                      std::optional<std::string> fileName = std::nullopt,
                      std::string contentType = "");

  // Marks every body field named "sessionkey" whose value is `key`.
  ServerRequest& markSessionKeyFields(std::string_view key);

  bool carriesSessionKey() const;
  // The HTTP request to send, with `key` wherever the key is marked.
  platform::HttpRequest render(std::string_view key) const;

  ServerUrl url;
  // Everything but the URL: method, headers, body, tag, user info,
  // time-out, cache and certificate policies. Its `url` is ignored.
  platform::HttpRequest http;
  // The key this request was last sent with (set by the sender; fromHttp
  // sets the key it found).
  std::string sentKey;

 private:
  std::vector<size_t> keyFields_;          // form fields or multipart parts
  std::optional<ServerUrl> encodedBody_;   // a hand-made URL-encoded body
};

}  // namespace nimbra
