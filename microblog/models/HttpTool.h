#pragma once
// The micro-blog's road to its server: one operation page,
// "/mobile/plugin/11/BlogOperation.jsp", taking form POSTs whose
// "operation" names the action and answering one JSON object.
//
// A request is a BlogOperation (the operation and its fields in order)
// made into a ServerRequest: a URL-encoded form POST to the page resolved
// against the server's base text, so the page lies directly under the
// scheme, host and port and the context path takes no part; the session
// key a marked field (rendered when sent, never text in the caller's
// hands); "module" and "scope" from the micro-blog's module entry when the
// route carries them. No Accept-Language header, the platform's
// certificate policy, the settings' time-out (serverTimeOut, as every other
// request of the screens waits), no request queue: each starts at once and
// any number may run.
//
// Every request ends once, on the main thread, with the reply's JSON
// object or why there is none, in the words a user reads
// (core/FailureWords.h): no answer, a time-out, a status or a content type
// the page does not answer with (only JSON, or JSON served as
// "text/html"), a body that is no JSON object, the server's own error
// text, or, for a session the server dropped, that the session ended. An
// expired session is not renewed here: nothing is sent again.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ModuleAddress.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/graphics/Image.h"

namespace platform {
class ImageView;
}

namespace nimbra::microblog {

// How a micro-blog request ended: the reply's JSON object, or the reason
// there is none (the error's message is the user's words).
using BlogResult = platform::Result<platform::Value>;
// Takes the reply by value: a caller may move a large one on (to the
// worker that reads it) without copying it.
using BlogDone = std::function<void(BlogResult)>;

// What a user typed, with "<", ">" and "&" escaped: the server keeps an
// entry's or a comment's content as markup, and every timeline that shows
// it would otherwise take typed markup for its own.
std::string escapeMarkup(const std::string& typed);

// How the operation page answered a write (an entry saved or edited, a
// comment, a rating, a follow): every write is judged here. A "status"
// other than "1" is the server declining it; where the write is done only
// on "status" "1" (a follow), so is a reply without one. A refusal is a
// ServerError whose message is `refused` (the user's words) followed by
// the server's own ("msg", "error") when it sent any.
enum class WriteStatus { OneOrNone, One };
std::optional<platform::Error> writeRefusal(const platform::Value& reply, const std::string& refused,
                                            WriteStatus rule = WriteStatus::OneOrNone);
// The whole answer: a call that failed keeps its own reason, a reply that
// is no object is unreadable, and then the rule above.
platform::Result<void> judgeWrite(const BlogResult& result, const std::string& refused,
                                  WriteStatus rule = WriteStatus::OneOrNone);

// One operation of the operation page: its name and its fields, in order.
class BlogOperation {
 public:
  explicit BlogOperation(std::string operation) : operation_(std::move(operation)) {}

  // A field; a later one of the same name replaces the earlier one's value
  // in its place. "operation", "module", "scope" and the session key are
  // not fields: they are set by the request.
  BlogOperation& field(std::string name, std::string value);
  // Leaves the session key out (the star rating sends none).
  BlogOperation& withoutSessionKey() {
    sessionKey_ = false;
    return *this;
  }

  const std::string& operation() const { return operation_; }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  bool sendsSessionKey() const { return sessionKey_; }
  std::optional<std::string> fieldValue(const std::string& name) const;

  // The counts of a blog: its owner's followed people and followers
  // ("myAttentionCount", "attentionMeCount").
  static BlogOperation getBlogCount(const std::string& userid);
  // Follow or stop following `blogid` ("status" "1" when done).
  static BlogOperation addAttention(const std::string& userid, const std::string& blogid);
  static BlogOperation cancelAttention(const std::string& userid, const std::string& blogid);

  // The dictionary a caller of services::MicroBlog hands over: its text
  // and number members as fields, "operation" as the operation. A session
  // key in it is dropped (the request marks its own), and so are
  // "module" and "scope" (the module entry's count) and members that are
  // neither text nor number.
  static BlogOperation fromParams(const platform::Value& params);

 private:
  std::string operation_;
  std::vector<std::pair<std::string, std::string>> fields_;
  bool sessionKey_ = true;
};

class HttpTool {
 public:
  static constexpr const char* kOperationPath = "/mobile/plugin/11/BlogOperation.jsp";

  // The server's base text: protocol "://" host, ":" port when one is set,
  // "/" context when one is set; escaped as a URL (blanks and letters
  // beyond ASCII; characters that mean something in a URL stay); no
  // trailing "/". Of the active server, or of the parts given.
  static std::string getBaseURLSring();
  static std::string baseURLString(const std::string& protocol, const std::string& host, const std::string& port,
                                   const std::string& context);
  // An absolute `path` resolved against `base`: the base's scheme, host
  // and port, then the path (the base's own path, the context, drops out).
  // "" for a base that names no host.
  static std::string resolve(const std::string& base, const std::string& path);

  // The request for `operation` on `path` of `base`, with the module
  // entry's "module" and "scope" when given (each only when set).
  static ServerRequest request(const std::string& path, const std::string& base, const BlogOperation& operation,
                               const std::optional<ModuleAddress>& module = std::nullopt);
  // Sends `operation` without the module entry (the comment editor's and
  // the rating's route); `done` runs once, on the main thread. Returns the
  // call's id (ServerCall::cancel ends it with "cancelled").
  static uint64_t postWithPath(const std::string& path, const std::string& base, const BlogOperation& operation,
                               BlogDone done);
  // Sends a made request, as above.
  static uint64_t send(ServerRequest request, BlogDone done);
  // What a finished call means to its caller (see the top of this file).
  // The reply's object moves out of `reply`.
  static BlogResult readReply(ServerReply&& reply);

  // Loads the picture at `url` into `view`: the placeholder at once, the
  // picture (decoded off the main thread, within the view's size) when it
  // comes, without a waiting indicator. The load ends with the returned
  // subscription or the view.
  static platform::Subscription downloadImage(const std::string& url, const platform::Image::Ptr& placeholder,
                                              const std::shared_ptr<platform::ImageView>& view);

  // The height an entry's text takes in the layouts: "&nbsp;" read as a
  // blank and double quotes as single ones, as a row shows it (up to its
  // bound, models/EntryText.h), `width` points wide in "MicrosoftYaHei" 12.
  static double getHeightWithString(const std::string& text, double width = 300);
  // The same cleaning, for the text a label then shows.
  static std::string cleanedText(const std::string& text);
};

}  // namespace nimbra::microblog
