/*
 * Stores a picture on the upload server and then tells a room about it, as two separate calls.
 * upload has its multipart request built on a background queue and passes it to send, which runs
 * the operation and turns the JSON answer into an UploadedFile. docupload needs the two values of
 * that UploadedFile, so it comes after an upload that succeeded. Both calls report through done,
 * with a value or an error, and keep nothing between calls.
 */
#include "chat/files/models/RoomFileServer.h"

#include "core/FailureWords.h"
#include "core/Session.h"
#include "platform/base/RunLoop.h"

namespace nimbra::chat {

namespace {

// An upload waits this long for its answer: a picture is small, and a
// server that does not take it in 10 s is not going to.
constexpr double kUploadTimeOut = 10;

// An absent part becomes an empty string, so its form field is still sent, with no value.
std::string modulePart(const ModuleAddress::Part& value) { return value.value_or(""); }

// The text of `key` in `object`, numbers as text; "" when absent.
std::string answerText(const platform::Value& object, const char* key) {
  // The caller must have checked that the value is a JSON object. A string comes back without its
  // quotes and a number as its JSON text, so 42 gives "42"; null, a boolean, an array or a nested
  // object counts as absent.
  auto it = object.find(key);
  if (it == object.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

}  // namespace

platform::SerialQueue& RoomFileServer::requestQueue() {
  // Created on first use and deliberately never deleted, so no static destructor tears the queue
  // down at exit while an upload is still being built.
  static auto* queue = new platform::SerialQueue("room file uploads");
  return *queue;
}

ServerRequest RoomFileServer::uploadRequest(ServerUrl address, const std::string& fileName,
                                            const std::string& contentType, std::string bytes,
                                            const std::string& uploadKey) {
  ServerRequest request = ServerRequest::postMultipart(std::move(address));
  request.field("method", "upload")
      .sessionKeyField()
      .field("uploadKey", uploadKey)
      .field("uploadFileName", fileName)
      .field("uploadContentType", contentType)
      .file("uploadFile", std::move(bytes), fileName, contentType);
  request.http.persistentConnection = false;
  request.http.certificatePolicy = platform::CertificatePolicy::Strict;
  request.http.timeout = kUploadTimeOut;
  return request;
}

ServerRequest RoomFileServer::docuploadRequest(const ModuleAddress& chatModule, const std::string& roomId,
                                               const UploadedFile& file) {
  auto& data = Session::current();
  const std::string module = modulePart(chatModule.module), scope = modulePart(chatModule.scope);
  // Module and scope go into both the URL and the form, while the detail part goes into the URL
  // alone.
  ServerRequest request = ServerRequest::postForm(data.getPostMessageURL(module, scope, modulePart(chatModule.detail)));
  request.sessionKeyField()
      .field("method", "postjson")
      .field("module", module)
      .field("scope", scope)
      .field("func", "docupload")
      .field("roomid", roomId)
      .field("msg", "sendmsg")
      .field("msgType", "image")
      .field("fileType", file.contentType)
      .field("uploadID", file.uploadKey);
  request.http.persistentConnection = false;
  request.http.timeout = data.requestTimeOut();
  return request;
}

void RoomFileServer::upload(const std::string& fileName, const std::string& contentType, std::string bytes,
                            const std::string& uploadKey, Done<UploadedFile> done) const {
  platform::postTaskAndReply(
      &requestQueue(),
      [address = Session::current().getUploadServerURL(), fileName, contentType, bytes = std::move(bytes),
       uploadKey]() mutable { return uploadRequest(std::move(address), fileName, contentType, std::move(bytes), uploadKey); },
      [done = std::move(done)](ServerRequest request) mutable { send(std::move(request), std::move(done)); });
}

void RoomFileServer::send(ServerRequest request, Done<UploadedFile> done) {
  Session::current().addOperation(
      std::move(request), [done = std::move(done)](const ServerReply& reply) {
        if (!reply.ok()) {
          done(failureOf(reply));
          return;
        }
        // The file message names the stored file by both values; an answer
        // without them has stored nothing the room can be told of.
        const platform::Value& json = reply.json();
        auto uploads = json.is_object() ? json.find("upload") : json.end();
        // The order of these tests matters: the iterator is read only after it is known not to be
        // the end, and front() is called only on an array that has an entry. Entries after the
        // first are ignored.
        if (!json.is_object() || uploads == json.end() || !uploads->is_array() || uploads->empty() ||
            !uploads->front().is_object()) {
          done(unreadableReply());
          return;
        }
        UploadedFile file{answerText(uploads->front(), "contentType"), answerText(uploads->front(), "uploadKey")};
        // docuploadRequest sends these as fileType and uploadID, so one missing value fails the
        // upload here instead of announcing an incomplete file.
        if (file.contentType.empty() || file.uploadKey.empty()) {
          done(unreadableReply());
          return;
        }
        done(std::move(file));
      });
}

void RoomFileServer::docupload(const ModuleAddress& chatModule, const std::string& roomId, const UploadedFile& file,
                               Done<void> done) const {
  Session::current().addOperation(docuploadRequest(chatModule, roomId, file),
                                            [done = std::move(done)](const ServerReply& reply) {
                                              if (!reply.ok()) {
                                                done(failureOf(reply));
                                                return;
                                              }
                                              done(platform::Result<void>());
                                            });
}

}  // namespace nimbra::chat
