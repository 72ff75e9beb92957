#pragma once
// The OA server's two calls that put a file into a room's shared files.
//
//   upload     POST multipart <server>/client.do, in this order: method
//              "upload", the session key, uploadKey, uploadFileName,
//              uploadContentType, and the file part "uploadFile" (with its
//              name and type). The connection is not kept, and the server's
//              certificate must verify against the system store: the file
//              is the user's picture, so it is not sent to a server whose
//              certificate nobody has checked.
//   docupload  POST form <server>/client.do, in this order: the session key,
//              method "postjson", the chat module's "module" and "scope",
//              func "docupload", roomid, msg "sendmsg", msgType "image",
//              fileType and uploadID (what the upload answered); the
//              requests' time-out.
//
// The upload answers {"upload": [{"contentType", "uploadKey", ...}]}; the
// first entry must name both, or the second call cannot be made, and the
// call fails as a reply the client cannot read.
//
// Each call goes through ServerCall (its one session recovery included)
// and ends once, on the main thread, with a Result whose failure carries
// the words a user reads (core/FailureWords.h). Holds no state.
//
// Main thread only. Draws nothing.
#include <functional>
#include <string>

#include "core/ModuleAddress.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra::chat {

// What the upload call answered: what the file message names.
struct UploadedFile {
  std::string contentType;
  std::string uploadKey;
  bool operator==(const UploadedFile&) const = default;
};

class RoomFileServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  // The requests as they go out. The upload's is built from `address`
  // (the configured upload server's, read on the main thread) and touches
  // nothing shared, so it can be made on any thread.
  static ServerRequest uploadRequest(ServerUrl address, const std::string& fileName, const std::string& contentType,
                                     std::string bytes, const std::string& uploadKey);
  static ServerRequest docuploadRequest(const ModuleAddress& chatModule, const std::string& roomId,
                                        const UploadedFile& file);

  // The file's bytes go into the request on requestQueue(), not on the
  // main thread: a photo is megabytes, and the copy would stall a screen.
  // The request is sent (and `done` heard) on the main thread.
  void upload(const std::string& fileName, const std::string& contentType, std::string bytes,
              const std::string& uploadKey, Done<UploadedFile> done) const;
  // Where upload requests are built.
  static platform::SerialQueue& requestQueue();

  void docupload(const ModuleAddress& chatModule, const std::string& roomId, const UploadedFile& file,
                 Done<void> done) const;

 private:
  static void send(ServerRequest request, Done<UploadedFile> done);
};

}  // namespace nimbra::chat
