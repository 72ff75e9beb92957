/*
 * Carries the micro-blog's operations to the server and judges what comes back. A BlogOperation
 * collects the caller's fields; HttpTool::request() turns it into a form post, adding module,
 * scope, session key and timeout, and send() hands that to the shared ServerCall. readReply()
 * reduces the answer to a JSON object or an error with words for the user, and judgeWrite() then
 * decides whether a write was accepted. The text helpers at the end escape what is typed and clean
 * what is shown.
 */
#include "microblog/models/HttpTool.h"

#include <algorithm>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "microblog/models/EntryText.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra::microblog {

using platform::Error;
using platform::Value;

namespace {

// What the request sets itself; a caller's field of these names is no field.
bool reserved(const std::string& name) {
  return name == "operation" || name == "module" || name == "scope" || name == ServerUrl::kSessionKeyName;
}

// The content types the operation page answers its JSON with (HTML among
// them: some servers serve their JSON as a page).
bool jsonContentType(const platform::HttpResponse& response) {
  // "Application/JSON; charset=utf-8" becomes "application/json" before the comparison. Without a
  // ';' find() gives npos and substr() keeps the whole text; a missing header becomes "" and
  // matches nothing.
  std::string type = platform::toLower(response.header("Content-Type").value_or(""));
  type = type.substr(0, type.find(';'));
  type = platform::trim(type);
  return type == "application/json" || type == "text/json" || type == "text/javascript" || type == "text/html";
}

}  // namespace

// ---------------------------------------------------------------------------
// Operations

BlogOperation& BlogOperation::field(std::string name, std::string value) {
  // Dropped without a word, so neither a caller nor a dictionary read by fromParams() can send a
  // second "operation" or session key beside the request's own.
  if (reserved(name)) return *this;
  for (auto& [n, v] : fields_)
    if (n == name) {
      // A repeated name keeps its first place and takes the last value: a=1, b=2, a=3 goes out as
      // a=3, b=2.
      v = std::move(value);
      return *this;
    }
  fields_.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::optional<std::string> BlogOperation::fieldValue(const std::string& name) const {
  for (const auto& [n, v] : fields_)
    if (n == name) return v;
  return std::nullopt;
}

BlogOperation BlogOperation::getBlogCount(const std::string& userid) {
  return BlogOperation("getBlogCount").field("userid", userid).field("method", "getpage");
}

BlogOperation BlogOperation::addAttention(const std::string& userid, const std::string& blogid) {
  return BlogOperation("addAttention").field("userid", userid).field("blogid", blogid);
}

BlogOperation BlogOperation::cancelAttention(const std::string& userid, const std::string& blogid) {
  return BlogOperation("cancelAttention").field("userid", userid).field("blogid", blogid);
}

BlogOperation BlogOperation::fromParams(const Value& params) {
  BlogOperation operation(params.is_object() ? platform::stringOf(params, "operation") : "");
  if (!params.is_object()) return operation;
  // The "operation" entry comes by here again, but field() drops it as reserved. Booleans, nulls
  // and nested values are left out.
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (!(it->is_string() || it->is_number())) continue;
    operation.field(it.key(), platform::textOf(*it));
  }
  return operation;
}

// ---------------------------------------------------------------------------
// Addresses

std::string HttpTool::baseURLString(const std::string& protocol, const std::string& host, const std::string& port,
                                    const std::string& context) {
  std::string base = protocol + "://" + host;
  if (!port.empty()) base += ":" + port;
  if (!context.empty()) base += "/" + context;
  return platform::url::escapeUrl(base);
}

std::string HttpTool::getBaseURLSring() {
  const auto& settings = Session::current().settings();
  return baseURLString(settings.serverProtocol(), settings.serverIP(), settings.serverPort(),
                       settings.serverContext());
}

std::string HttpTool::resolve(const std::string& base, const std::string& path) {
  const auto scheme = base.find("://");
  if (scheme == std::string::npos || scheme + 3 >= base.size()) return "";
  // The authority ends where the base's own path, query or fragment begins.
  const auto end = base.find_first_of("/?#", scheme + 3);
  const std::string origin = base.substr(0, end);
  if (origin.size() == scheme + 3) return "";
  return origin + (path.empty() || path[0] != '/' ? "/" + path : path);
}

// ---------------------------------------------------------------------------
// Requests

ServerRequest HttpTool::request(const std::string& path, const std::string& base, const BlogOperation& operation,
                                const std::optional<ModuleAddress>& module) {
  ServerRequest request = ServerRequest::postForm(ServerUrl(resolve(base, path)));
  request.field("operation", operation.operation());
  for (const auto& [name, value] : operation.fields()) request.field(name, value);
  // These names cannot clash with the operation's fields, since field() refuses them. Each part
  // goes out only when it is set.
  if (module) {
    if (module->module) request.field("module", *module->module);
    if (module->scope) request.field("scope", *module->scope);
  }
  if (operation.sendsSessionKey()) request.sessionKeyField();
  request.http.timeout = Session::current().requestTimeOut();
  return request;
}

uint64_t HttpTool::postWithPath(const std::string& path, const std::string& base, const BlogOperation& operation,
                                BlogDone done) {
  return send(request(path, base, operation), std::move(done));
}

uint64_t HttpTool::send(ServerRequest request, BlogDone done) {
  platform::assertMainThread("microblog::HttpTool::send");
  ServerCallOptions options;
  options.queue = nullptr;  // at once, beside every queue
  options.recover = false;  // this road never logs in again
  return ServerCall::shared().send(
      std::move(request), [done = std::move(done)](ServerReply&& reply) {
        if (done) done(readReply(std::move(reply)));
      },
      options);
}

// Returns nothing for an accepted write. A status of 1 or "1" passes under either rule, a missing
// or null one only under OneOrNone. Otherwise the first non-empty text of "msg" and "error"
// follows `refused`: "Not saved" and "too long" give "Not saved too long". With `refused` empty
// the server's words stand alone.
std::optional<platform::Error> writeRefusal(const Value& reply, const std::string& refused, WriteStatus rule) {
  if (!reply.is_object()) return platform::Error(platform::Error::Code::ServerError, refused);
  auto status = reply.find("status");
  if (status == reply.end() || status->is_null()) {
    if (rule == WriteStatus::OneOrNone) return std::nullopt;
  } else if (platform::textOf(*status) == "1") {
    return std::nullopt;
  }
  for (const char* key : {"msg", "error"})
    if (const std::string said = platform::stringOf(reply, key); !said.empty())
      return platform::Error(platform::Error::Code::ServerError, refused.empty() ? said : refused + " " + said);
  return platform::Error(platform::Error::Code::ServerError, refused);
}

platform::Result<void> judgeWrite(const BlogResult& result, const std::string& refused, WriteStatus rule) {
  if (!result) return result.error();
  // Tested before writeRefusal(), which would word a non-object as a refusal by the server and not
  // as an unreadable reply.
  if (!result->is_object()) return unreadableReply();
  if (auto refusal = writeRefusal(*result, refused, rule)) return *refusal;
  return {};
}

// One pass over the typed text, so the '&' of an entity just written is not escaped again: "a<b&c"
// gives "a&lt;b&amp;c". Quotes stay as typed. entryHoldsText() searches the saved markup for this
// exact form, so a change here changes what it finds.
std::string escapeMarkup(const std::string& typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

BlogResult HttpTool::readReply(ServerReply&& reply) {
  if (!reply.ok()) {
    // A session the server dropped ended for this road: it is not renewed.
    if (reply.errorNo == "005")
      return Error(Error::Code::ServerError, failureWords(ServerFailure::SessionLost, "", ""));
    // The error keeps its code; its own message is used only when failureWords() has nothing to
    // say.
    const std::string words = failureWords(reply);
    return Error(reply.result.error().code(), words.empty() ? reply.result.error().message() : words);
  }
  // Reached only for a reply that is ok. Both tests must pass, so whoever gets a value from here
  // gets an object.
  if (!jsonContentType(reply.response) || !reply.result->is_object())
    return Error(Error::Code::BadReply, failureWords(ServerFailure::BadReply, "", ""));
  return std::move(*reply.result);
}

// ---------------------------------------------------------------------------
// Text

double HttpTool::getHeightWithString(const std::string& text, double width) {
  // Measures the text as a row shows it, cut to the bounds of ShownText, so the height stays
  // limited for long texts. The 12 is the font size in points.
  return ShownText::of(text).height(width, 12);
}

std::string HttpTool::cleanedText(const std::string& text) {
  // Quotes inside tags change as well: <a href="x"> becomes <a href='x'>, which still reads as the
  // same attribute.
  std::string out = platform::replaceAll(text, "&nbsp;", " ");
  return platform::replaceAll(out, "\"", "'");
}

}  // namespace nimbra::microblog
