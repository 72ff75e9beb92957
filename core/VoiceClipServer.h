#pragma once
// The voice recorder's three server calls.
//
//   upload   POST multipart <upload server>: method=upload, uploadKey,
//            uploadFileName "voice.mp3", uploadContentType "audio/mp3",
//            uploadFileDuration, the session key (after the duration on a
//            first upload, after the method on a repeated one, as the server
//            has always been sent them) and the clip as uploadFile. The
//            connection not kept, the certificate pinned on first use.
//   delete   GET <server>/client.do?method=delupload&uploadID=<key>&sessionkey=<key>
//   fetch    a clip's bytes: GET <server>/client.do?method=getupload&uploadID=<key>
//            for a workflow clip, <server>/downloadpic.do?url=<key>.mp3&from=<chat source>
//            for a chat's; never from the HTTP cache, written to the given file
//            as it arrives (put in place only whole) and cut off past the bound.
//
// Each call ends once, on the main thread, with the ServerReply (parsed once:
// reply.result holds the JSON or the reason there is none; a fetch's reply
// holds the bytes or the file). The object holds no state.
//
// Main thread only. Draws nothing: the recorder's view owns one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ServerCall.h"

namespace nimbra {

class VoiceClipServer {
 public:
  using Done = std::function<void(const ServerReply&)>;

  enum class UploadKind { First, Repeated };
  enum class ClipSource { Workflow, Chat };

  // The requests, as they go out.
  static ServerRequest uploadRequest(const std::string& uploadKey, const std::string& mp3,
                                     const std::string& duration, UploadKind kind);
  static ServerRequest deleteRequest(const std::string& uploadKey);
  static ServerRequest fetchRequest(const std::string& key, ClipSource source,
                                    const std::optional<std::string>& saveTo, size_t mostBytes);

  void upload(const std::string& uploadKey, const std::string& mp3, const std::string& duration,
              UploadKind kind, Done done) const;
  void deleteUpload(const std::string& uploadKey, Done done) const;
  void fetch(const std::string& key, ClipSource source, const std::optional<std::string>& saveTo,
             size_t mostBytes, Done done) const;
};

}  // namespace nimbra
