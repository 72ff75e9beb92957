#pragma once
// Uploaded files of the demo server: "upload" keeps each multipart file under
// the key the client chose ("uploadKey"), "getupload" hands it back,
// "delupload" deletes it (all three need a session: "005" without one), and
// "downloadpic.do?url=<key>.mp3&from=orlith" serves a stored voice clip to
// the chat without a session, as the chat server's clip links do. Unknown
// keys are answered with the error envelope.
#include <optional>
#include <string>

#include "server/DemoServer.h"

namespace nimbra::server {

struct StoredUpload {
  std::string fileName;
  std::string contentType;
  std::string data;
  std::string duration;  // "uploadFileDuration" as sent ("" when none)
};

// Installs the three methods and wraps the installed "downloadpic.do".
void installUploads(DemoServer& server);

// Drops the files of a server that is going away.
void forgetUploads(const DemoServer& server);

// The file stored under `key` on `server`, if any (tests read what arrived).
std::optional<StoredUpload> storedUpload(const DemoServer& server, const std::string& key);

// Keeps `upload` under `key` on `server`, as "upload" does (the server's
// other upload pages, the handwriting upload among them).
void keepUpload(const DemoServer& server, const std::string& key, StoredUpload upload);

}  // namespace nimbra::server
