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
// Each call ends once, on the main thread, with a Result: the typed answer
// below, read here once, or the failure whose message is what the user
// reads (core/FailureWords.h; a cancelled call ends with Cancelled). An
// upload counts only when the server's answer lists the clip's key: one
// that lists only other keys is a failure ("Failed in upload data"), and an
// answer that is no object one the client cannot read. The object holds no
// state.
//
// Main thread only. Draws nothing: the recorder's model (core/VoiceClips.h)
// owns one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ServerCall.h"
#include "platform/base/Result.h"

namespace nimbra {

// The clip the server kept: the key it is stored under.
struct UploadedClip {
  std::string uploadKey;
};

// A delete the server answered: whether it removed the clip ("result" "1";
// any other answer leaves the recorder as it is).
struct ClipRemoval {
  bool removed = false;
};

// A clip's bytes: in `file` when the fetch named one (put there whole),
// else in `bytes`.
struct FetchedClip {
  std::string bytes;
  std::string file;
};

class VoiceClipServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  enum class UploadKind { First, Repeated };
  enum class ClipSource { Workflow, Chat };

  // The requests, as they go out.
  static ServerRequest uploadRequest(const std::string& uploadKey, const std::string& mp3,
                                     const std::string& duration, UploadKind kind);
  static ServerRequest deleteRequest(const std::string& uploadKey);
  static ServerRequest fetchRequest(const std::string& key, ClipSource source,
                                    const std::optional<std::string>& saveTo, size_t mostBytes);

  void upload(const std::string& uploadKey, const std::string& mp3, const std::string& duration,
              UploadKind kind, Done<UploadedClip> done) const;
  void deleteUpload(const std::string& uploadKey, Done<ClipRemoval> done) const;
  void fetch(const std::string& key, ClipSource source, const std::optional<std::string>& saveTo,
             size_t mostBytes, Done<FetchedClip> done) const;

  // The answers read (a failed reply is its failure).
  static platform::Result<UploadedClip> readUpload(const ServerReply& reply, const std::string& uploadKey);
  static platform::Result<ClipRemoval> readRemoval(const ServerReply& reply);
};

}  // namespace nimbra
