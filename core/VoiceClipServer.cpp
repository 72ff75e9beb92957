/*
 * Builds the HTTP requests for a voice clip's upload, deletion and fetch, and turns the replies
 * into typed results. Each instance method gets its request from the matching static function,
 * queues it on the current Session and hands the outcome to the completion when the reply arrives.
 * Upload and delete replies go through readUpload and readRemoval, while a fetch asks for raw
 * bytes and reads them in its own callback. Completions are called without a test for emptiness,
 * so they must hold a callable.
 */
#include "core/VoiceClipServer.h"

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/Localization.h"
#include "platform/base/ValueReading.h"

namespace nimbra {

namespace {
constexpr const char* kClipSuffix = ".mp3";
// The source a chat's clips are fetched under.
constexpr const char* kChatClipSource = "orlith";

// The length test has to come first: for a text of 3 characters, 3 - 4 would wrap around in
// size_t. The comparison is case-sensitive, so "a.MP3" does not count as having the suffix.
bool hasClipSuffix(const std::string& text) {
  const std::string tail = kClipSuffix;
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

ServerRequest VoiceClipServer::uploadRequest(const std::string& uploadKey, const std::string& mp3,
                                             const std::string& duration, UploadKind kind) {
  auto& data = Session::current();
  ServerRequest request = ServerRequest::postMultipart(data.getUploadServerURL());
  // Both branches send the same fields and differ only in where the session key stands, so a field
  // added to one belongs in the other too.
  if (kind == UploadKind::First) {
    request.field("method", "upload")
        .field("uploadKey", uploadKey)
        .field("uploadFileName", "voice.mp3")
        .field("uploadContentType", "audio/mp3")
        .field("uploadFileDuration", duration)
        .sessionKeyField();
  } else {
    request.field("method", "upload")
        .sessionKeyField()
        .field("uploadKey", uploadKey)
        .field("uploadFileName", "voice.mp3")
        .field("uploadContentType", "audio/mp3")
        .field("uploadFileDuration", duration);
  }
  request.file("uploadFile", mp3, std::string("voice.mp3"), "audio/mp3");
  request.http.persistentConnection = false;
  request.http.certificatePolicy = platform::CertificatePolicy::PinOnFirstUse;
  return request;
}

ServerRequest VoiceClipServer::deleteRequest(const std::string& uploadKey) {
  auto& data = Session::current();
  ServerUrl url(data.getBaseServerURL() + "client.do");
  url.add("method", "delupload").add("uploadID", uploadKey).addSessionKey();
  return data.requestWith(url);
}

ServerRequest VoiceClipServer::fetchRequest(const std::string& key, ClipSource source,
                                            const std::optional<std::string>& saveTo, size_t mostBytes) {
  auto& data = Session::current();
  // Starts empty because the address depends on the source; both branches below fill it, which
  // makes the later dereference valid.
  std::optional<ServerUrl> url;
  if (source == ClipSource::Chat) {
    std::string fetchKey = key;
    // Keys may come with or without the suffix: "clip7" and "clip7.mp3" both ask for "clip7.mp3".
    if (!hasClipSuffix(fetchKey)) fetchKey += kClipSuffix;
    url = ServerUrl(data.getBaseServerURL() + "downloadpic.do");
    url->add("url", fetchKey).add("from", kChatClipSource);
  } else {
    url = ServerUrl(data.getBaseServerURL() + "client.do");
    url->add("method", "getupload").add("uploadID", key).addSessionKey();
  }
  ServerRequest request = data.requestWith(*url);
  request.http.cachePolicy = platform::kCacheOff;
  // The size bound applies only together with a target file. Without saveTo, mostBytes is ignored
  // and the body is returned in memory.
  if (saveTo) {
    request.http.saveBodyTo = *saveTo;
    request.http.maxResponseBytes = mostBytes;
  }
  return request;
}

platform::Result<UploadedClip> VoiceClipServer::readUpload(const ServerReply& reply, const std::string& uploadKey) {
  if (!reply.ok()) return failureOf(reply);
  const platform::Value& answer = reply.result.value();
  if (!answer.is_object()) return unreadableReply();
  // A missing list, an empty one and one without this key all end in the same error below. Entries
  // that are no objects are passed over, so one odd entry does not hide a match after it.
  if (answer.contains("upload") && answer["upload"].is_array())
    for (const platform::Value& entry : answer["upload"])
      if (entry.is_object() && platform::stringOf(entry, "uploadKey") == uploadKey)
        return UploadedClip{platform::stringOf(entry, "uploadKey")};
  return platform::Error(platform::Error::Code::ServerError, platform::localizedString("Failed in upload data"));
}

platform::Result<ClipRemoval> VoiceClipServer::readRemoval(const ServerReply& reply) {
  if (!reply.ok()) return failureOf(reply);
  const platform::Value& answer = reply.result.value();
  // Unlike in readUpload, an answer that is no object is not a failure here: it reads as "not
  // removed".
  return ClipRemoval{answer.is_object() && platform::stringOf(answer, "result") == "1"};
}

void VoiceClipServer::upload(const std::string& uploadKey, const std::string& mp3, const std::string& duration,
                             UploadKind kind, Done<UploadedClip> done) const {
  // The key is captured by value because the reply may arrive after the caller's string is gone.
  // The callback does not capture this object, so it may outlive it.
  Session::current().addOperation(uploadRequest(uploadKey, mp3, duration, kind),
                                            [uploadKey, done = std::move(done)](ServerReply&& reply) {
                                              done(readUpload(reply, uploadKey));
                                            });
}

void VoiceClipServer::deleteUpload(const std::string& uploadKey, Done<ClipRemoval> done) const {
  Session::current().addOperation(
      deleteRequest(uploadKey), [done = std::move(done)](ServerReply&& reply) { done(readRemoval(reply)); });
}

void VoiceClipServer::fetch(const std::string& key, ClipSource source, const std::optional<std::string>& saveTo,
                            size_t mostBytes, Done<FetchedClip> done) const {
  Session::current().addOperation(
      fetchRequest(key, source, saveTo, mostBytes),
      [done = std::move(done)](ServerReply&& reply) {
        // The body is moved out of the reply, which spares a copy of the whole clip.
        if (!reply.ok()) done(failureOf(reply));
        else done(FetchedClip{std::move(reply.response.body), reply.file()});
      },
      ServerReplyKind::Bytes);
}

}  // namespace nimbra
