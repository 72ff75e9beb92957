#include "content/ContentServer.h"

#include <cstdio>
#include <utility>

#include "core/FailureWords.h"
#include "core/RepeatableWrite.h"
#include "core/Session.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/net/HttpRequest.h"

namespace nimbra {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

Session& data() { return Session::current(); }

std::string part(const ModuleAddress::Part& value) { return value.value_or(""); }

uint64_t send(ServerRequest request, ServerCall::Completion done, ServerReplyKind expect = ServerReplyKind::Json) {
  platform::assertMainThread("ContentServer");
  return data().addOperation(std::move(request), std::move(done), expect);
}

// An answer sent with an error status the road still took for a page.
Error errorStatus() { return Error(Error::Code::ServerError, failureWords(ServerFailure::ServerStatus, "", "")); }

}  // namespace

// ---------------------------------------------------------------------------
// Requests

ServerRequest ContentServer::listRequest(const ListQuery& query) {
  const ModuleAddress& a = query.address;
  ServerRequest request = data().requestWith(
      data().getListURL(part(a.module), part(a.scope), query.detail, part(a.type), query.page, query.keyword));
  request.http.cachePolicy = query.fromCache ? platform::kCacheUseFresh | platform::kCacheFallbackOnFailure
                                             : platform::kCacheNeverRead;
  request.http.cacheStorage = platform::CacheStorage::PerRun;
  request.http.secondsToCache = platform::intValue(data().config().resultServerCachetime());
  return request;
}

ServerRequest ContentServer::pageRequest(const ModuleAddress& item) {
  return data().requestWith(
      data().getPageURL(part(item.group), part(item.module), part(item.scope), part(item.detail), part(item.type)));
}

ServerRequest ContentServer::itemPageRequest(ServerUrl address) {
  ServerRequest request = data().requestWith(std::move(address));
  // Always from the server: a stored copy may show a decision already taken.
  request.http.cachePolicy = platform::kCacheNeverRead;
  return request;
}

ServerRequest ContentServer::attachmentRequest(const std::string& url, const std::string& path) {
  // The address comes from the page as text; a session key in it is marked
  // for the road.
  ServerRequest request = data().requestWith(ServerUrl::fromText(url, data().login().resultServerSessionKey()));
  // Written to disk as it arrives (0600), and put in place only whole.
  request.http.saveBodyTo = path;
  request.http.cachePolicy = platform::kCacheOff;
  return request;
}

ServerRequest ContentServer::personRequest(const std::string& userId) {
  ServerUrl url(data().getBaseServerURL() + "client.do");
  url.add("method", "getuser").addSessionKey().add("userid", userId);
  return data().requestWith(std::move(url));
}

ServerRequest ContentServer::messagesRequest(const ModuleAddress& item) {
  return data().requestWith(data().getMessageListURL(part(item.module), part(item.scope), part(item.detail)));
}

ServerRequest ContentServer::sendMessageRequest(const MessageTo& to, MessageKind kind, const std::string& value) {
  const std::string module = part(to.address.module), scope = part(to.address.scope),
                    detail = part(to.address.detail);
  ServerRequest request = ServerRequest::postForm(data().getPostMessageURL(module, scope, detail));
  request.field("method", "postjson")
      .sessionKeyField()
      .field("module", module)
      .field("scope", scope)
      .field("func", "sendmsg")
      .field("detailid", detail);
  switch (kind) {
    case MessageKind::Voice:
      request.field("msgType", "voice").field("uploadID", value);
      break;
    case MessageKind::Picture:
      request.field("msgType", "image").field("uploadID", value);
      break;
    case MessageKind::Text:
      request.field("msg", value);
      break;
  }
  // The row's own id, however many rows have come since it was made (a
  // clip or photo is posted only once its upload is through).
  request.field("tag", to.tag);
  if (!to.writeKey.empty()) request.field(kWriteKeyField, to.writeKey);
  request.http.timeout = data().requestTimeOut();
  return request;
}

ServerRequest ContentServer::uploadRequest(const UploadFile& file) {
  ServerRequest request = ServerRequest::postMultipart(data().getUploadServerURL());
  if (file.duration) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%f", *file.duration);
    request.field("uploadFileDuration", seconds);
  }
  request.field("method", "upload")
      .sessionKeyField()
      .field("uploadKey", file.key)
      .field("uploadFileName", file.fileName)
      .field("uploadContentType", file.contentType)
      .file("uploadFile", file.bytes, file.fileName, file.contentType);
  // One upload per connection: a large body is not left to a reused one.
  platform::setHeader(request.http.headers, "Connection", "close");
  request.http.persistentConnection = false;
  return request;
}

// ---------------------------------------------------------------------------
// Calls

uint64_t ContentServer::loadListPage(const ListQuery& query, Done<ListAnswer> done) const {
  const std::string module = part(query.address.module);
  return send(listRequest(query), [module, done = std::move(done)](const ServerReply& reply) {
    // An envelope the server wrote may still carry rows; any other failure
    // (no answer, an error page, a session the recovery could not renew)
    // is none.
    const bool envelope =
        !reply.errorNo.empty() && reply.failure() != ServerFailure::SessionLost && reply.response.ok();
    if (!reply.ok() && !envelope) {
      done(failureOf(reply));
      return;
    }
    // Only an object is a list reply: a top-level array (or text, or
    // number) is a reply the client cannot read, and taken as no rows it
    // would empty the screen.
    const Value& json = reply.json();
    if (!json.is_object()) {
      done(unreadableReply());
      return;
    }
    // An envelope without rows of its own (under "list", or a 3.x
    // server's key for the module) is the server's refusal: it says why
    // the refresh failed, not that the list is empty.
    if (envelope && !json.contains("list") && !json.contains(Session::listKeyFor3X(module))) {
      done(failureOf(reply));
      return;
    }
    Value dictionary = data().unifiedListReply(module, json);
    if (!dictionary.is_object()) dictionary = Value::object();
    ListAnswer answer;
    auto list = dictionary.find("list");
    if (list != dictionary.end()) {
      // A "list" that is no list (an object, a text, a number) is a reply
      // the client cannot read: taken as no rows it would empty the screen
      // in silence.
      if (!list->is_array() && !list->is_null()) {
        done(unreadableReply());
        return;
      }
      answer.list = *list;
    }
    answer.hasNext = platform::stringOf(dictionary, "ishavenext") == "1";
    if (envelope) answer.notice = failureWords(reply);
    done(std::move(answer));
  });
}

uint64_t ContentServer::fetchRowPage(const ModuleAddress& item, Done<std::string> done) const {
  return send(
      pageRequest(item),
      [done = std::move(done)](const ServerReply& reply) {
        if (!reply.ok()) done(failureOf(reply));
        else if (!reply.response.ok()) done(errorStatus());
        else done(reply.text());
      },
      ServerReplyKind::Page);
}

uint64_t ContentServer::loadItemPage(ServerUrl address, Done<Page> done) const {
  platform::assertMainThread("ContentServer");
  ServerCall::Options options;
  options.expect = ServerReplyKind::Page;
  return ServerCall::shared().send(
      itemPageRequest(std::move(address)),
      [done = std::move(done)](const ServerReply& reply) {
        if (!reply.ok() && !reply.errorNo.empty()) {
          done(Page{"", reply.request.url, reply.serverMessage});
          return;
        }
        if (!reply.ok()) {
          done(failureOf(reply));
          return;
        }
        done(Page{reply.text(), reply.request.url, std::nullopt});
      },
      options);
}

uint64_t ContentServer::downloadAttachment(const std::string& url, const std::string& path, int64_t maxBytes,
                                           std::function<void(int64_t, int64_t)> progress,
                                           Done<Attachment> done) const {
  ServerRequest request = attachmentRequest(url, path);
  request.http.maxResponseBytes = maxBytes;
  request.http.downloadProgress = std::move(progress);
  return send(
      std::move(request),
      [done = std::move(done)](const ServerReply& reply) {
        const auto& r = reply.response;
        if (r.error == platform::http_error::kCannotWriteBody) {
          done(Error(Error::Code::Storage, "the file could not be written"));
          return;
        }
        // A completed 2xx reply without bytes is "nothing to read", not a
        // failed load; the server's envelope instead of the file is its
        // refusal.
        if (reply.ok() || (r.ok() && r.body.empty() && reply.errorNo.empty())) {
          done(Attachment{reply.file()});
          return;
        }
        done(failureOf(reply));
      },
      ServerReplyKind::Bytes);
}

ContentServer::Person ContentServer::readPerson(const Value& answer) {
  Person person;
  // Any other answer describes whom it names: an object, or no one.
  if (!answer.is_object() || answer.empty()) return person;
  person.named = true;
  person.id = platform::stringOf(answer, "id");
  for (const char* key : {"image", "msgerurl", "headerpic"}) {
    person.picture = platform::stringOf(answer, key);
    if (!person.picture.empty()) break;
  }
  return person;
}

std::vector<MessageChatRow> ContentServer::readMessages(const Value& answer) {
  std::vector<MessageChatRow> rows;
  if (!answer.is_object()) return rows;
  auto msgs = answer.find("msgs");
  if (msgs == answer.end() || !msgs->is_array()) return rows;
  for (const Value& record : *msgs) rows.push_back(MessageChatRow::fromServer(record));
  return rows;
}

uint64_t ContentServer::loadPerson(const std::string& userId, Done<Person> done) const {
  return send(personRequest(userId), [done = std::move(done)](const ServerReply& reply) {
    // No answer, or the server's refusal: no person.
    if (!reply.response.completed() || !reply.errorNo.empty()) {
      done(failureOf(reply));
      return;
    }
    done(readPerson(reply.json()));
  });
}

uint64_t ContentServer::loadMessages(const ModuleAddress& item, Done<std::vector<MessageChatRow>> done) const {
  return send(messagesRequest(item), [done = std::move(done)](const ServerReply& reply) {
    if (!reply.ok()) {
      done(failureOf(reply));
      return;
    }
    if (!reply.response.ok()) {
      done(errorStatus());
      return;
    }
    if (!reply.result->is_object()) {
      done(unreadableReply());
      return;
    }
    done(readMessages(*reply.result));
  });
}

uint64_t ContentServer::sendMessage(const MessageTo& to, MessageKind kind, const std::string& value,
                                    Done<void> done) const {
  return send(sendMessageRequest(to, kind, value), [done = std::move(done)](const ServerReply& reply) {
    if (reply.ok() && platform::stringOf(*reply.result, "result") == "1") {
      done({});
      return;
    }
    // The server's reason, in its error envelope or beside a "result" that
    // is not "1".
    const std::string error =
        reply.serverMessage.empty() ? platform::stringOf(reply.json(), "error") : reply.serverMessage;
    if (!error.empty()) {
      done(Error(Error::Code::ServerError, error));
      return;
    }
    done(reply.ok() ? Error(Error::Code::ServerError, failureWords(ServerFailure::ServerStatus, "", ""))
                    : failureOf(reply));
  });
}

uint64_t ContentServer::upload(const UploadFile& file, Done<UploadedFile> done) const {
  return send(uploadRequest(file), [key = file.key, done = std::move(done)](const ServerReply& reply) {
    done(readUploadReply(reply, key));
  });
}

Result<ContentServer::UploadedFile> ContentServer::readUploadReply(const ServerReply& reply, std::string_view key) {
  // An expired session was renewed and the upload sent again already; what
  // is left of a failure is told as it is.
  if (!reply.ok()) return failureOf(reply);
  const Value& answer = *reply.result;
  if (!key.empty() && answer.is_object() && answer.contains("upload") && answer["upload"].is_array())
    for (const Value& entry : answer["upload"])
      if (entry.is_object() && platform::stringOf(entry, "uploadKey") == key)
        return UploadedFile{platform::stringOf(entry, "fileName"), std::string(key)};
  return Error(Error::Code::ServerError, "the server did not keep the file");
}

void ContentServer::cancel(uint64_t call) {
  if (call) ServerCall::shared().cancel(call);
}

}  // namespace nimbra
