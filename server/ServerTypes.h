#pragma once
// One HTTP exchange as the demo server sees it, free of the HTTP library.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Value.h"

namespace nimbra::server {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Part {
  std::string name;
  std::optional<std::string> fileName;  // set for parts with a non-empty file name
  std::string contentType;
  std::string data;
};

struct Request {
  std::string method;        // "GET", "POST", ...
  std::string target;        // path and query as sent
  std::string path;          // decoded, without the query
  Pairs query;               // decoded query items in order (raw bytes)
  Pairs headers;             // sorted by name (the HTTP library keeps no order)
  std::string body;          // raw body (empty for multipart)
  Pairs form;                // URL-encoded body fields in order
  std::vector<Part> parts;   // multipart parts in order
  std::string remoteAddr;
  int remotePort = 0;        // tells the client's connections apart

  // First header with this name (any case).
  std::optional<std::string> header(std::string_view name) const;
  // A parameter from the query, else the form, else a multipart field.
  std::optional<std::string> param(std::string_view name) const;
  std::string paramOr(std::string_view name, const std::string& fallback = "") const;
  const Part* part(std::string_view name) const;
  // The last path segment ("client.do", "authcode.do").
  std::string page() const;
};

struct Reply {
  enum class Failure {
    None,
    // Headers go out, then the connection closes before the body.
    CloseConnection,
  };

  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  Pairs headers;
  double delay = 0;  // real seconds before answering
  Failure failure = Failure::None;
  // The body goes out in pieces of `pieceSize` bytes (0: all at once),
  // `pieceDelay` real seconds apart, so a client sees a download progress;
  // without `sized` no Content-Length is sent (chunked transfer).
  size_t pieceSize = 0;
  double pieceDelay = 0;
  bool sized = true;

  static Reply json(const platform::Value& value, int status = 200);
  // The OA server's error envelope {"error": message, "errorno": code}.
  static Reply error(const std::string& message, const std::string& errorno);
  static Reply text(std::string body, std::string contentType = "text/plain; charset=utf-8",
                    int status = 200);
  static Reply bytes(std::string body, std::string contentType);
  static Reply withStatus(int status, std::string body = "");
};

using Handler = std::function<Reply(const Request&)>;

// Percent-decoding of query and form text ("+" as a blank); bytes stay raw.
std::string percentDecode(std::string_view text, bool plusAsSpace = true);
// "a=1&b=2" into pairs in order.
Pairs parseQuery(std::string_view text);

}  // namespace nimbra::server
