#pragma once
// The palette's two server calls.
//
//   upload   POST <server>/Nimbra/App/Init.php?m=handWritten_Upload&type=<upload type>
//            form fields, in this order: sessionkey, uploadKey, uploadFileName
//            ("<milliseconds since 1970>.png"), uploadContentType ("image/png"),
//            imageBase64String (the picture's JPEG bytes in Base64; the server
//            reads the picture from there whatever the name and type say).
//            No Accept-Language, the certificate checked strictly, the
//            connection not kept. An opener that names no upload type sends
//            "(null)" in its place, as the server has always been sent.
//   delete   GET <server>/client.do?method=delupload&uploadID=<key>&sessionkey=<key>
//            with the request settings of every screen (Accept-Language, the
//            serverTimeOut time-out, the configured servers' certificates).
//
// Neither is replayed after a silent re-login: an expired session reaches
// the palette as a failure with its reason. Each call ends once, on the
// main thread, with a Result: the typed answer below, read here once, or
// the failure whose message is what the user reads (core/FailureWords.h;
// a cancelled call ends with Cancelled). The object holds no state.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"

namespace nimbra::handwriting {

// An upload the server kept: its answer as the server wrote it, the JSON
// text the page that opened the palette is handed whole.
struct PaletteUpload {
  std::string answer;
};

// A delete the server answered: whether it removed the picture ("result"
// "1"; any other answer leaves the palette as it is).
struct PaletteRemoval {
  bool removed = false;
};

class PaletteServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  static constexpr const char* kUploadPage = "Nimbra/App/Init.php";
  static constexpr const char* kUploadFunction = "handWritten_Upload";
  // What stands for an upload type the opener did not give.
  static constexpr const char* kNoType = "(null)";

  // The requests, as they go out.
  static ServerRequest uploadRequest(const std::optional<std::string>& uploadType, const std::string& uploadKey,
                                     const std::string& fileName, const std::string& imageBase64);
  static ServerRequest deleteRequest(const std::string& uploadKey);

  // "<milliseconds since 1970>.png" of the clock's time. Two names made in
  // one millisecond (two uploads in quick succession, or at one instant of
  // the virtual clock) still differ: a name is never less than one above
  // the last one made.
  static std::string newFileName();

  uint64_t upload(const std::optional<std::string>& uploadType, const std::string& uploadKey,
                  const std::string& imageBase64, Done<PaletteUpload> done) const;
  uint64_t deleteUpload(const std::string& uploadKey, Done<PaletteRemoval> done) const;

  // The answers read, for a reply that did not fail.
  static PaletteUpload readUpload(const ServerReply& reply);
  static PaletteRemoval readRemoval(const ServerReply& reply);
};

}  // namespace nimbra::handwriting
