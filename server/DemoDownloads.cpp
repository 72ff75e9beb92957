/*
 * Serves files of the data folder by id. The id selects an entry of files.json, which names the
 * file and may set its type, a missing length or a broken connection; the reply is built from the
 * file's bytes and then adjusted by those settings.
 */
#include "server/DemoDownloads.h"

#include <string>

#include "platform/base/Strings.h"

namespace nimbra::server {

using platform::Value;

namespace {

// Compares in lower case, so "Plan.PDF" is a PDF; an unlisted ending gets the generic binary type.
std::string typeFor(const std::string& name) {
  const std::string lower = platform::toLower(name);
  struct Suffix {
    const char* suffix;
    const char* type;
  };
  static const Suffix kTypes[] = {
      {".pdf", "application/pdf"},
      {".txt", "text/plain"},
      {".html", "text/html"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".zip", "application/zip"},
      {".png", "image/png"},
  };
  for (const auto& t : kTypes)
    if (platform::endsWith(lower, t.suffix)) return t.type;
  return "application/octet-stream";
}

// Pieces of a download sent without a length.
constexpr size_t kChunk = 4096;

}  // namespace

void installDownloads(DemoServer& server) {
  server.addPage("download.do", [](DemoServer& s, const Request& r) {
    const Value& files = s.data("files");
    const std::string id = r.paramOr("fileid");
    if (id.empty() || !files.is_object() || !files.contains("fileid") || !files["fileid"].contains(id))
      return Reply::withStatus(404, "no such file");
    const Value& entry = files["fileid"][id];
    // The path comes from the entry, not from the request. An entry without a file name ends in
    // the same 404 as a file that cannot be read.
    const std::string name = platform::stringOf(entry, "file");
    auto bytes = name.empty() ? std::nullopt : s.dataFile("files/" + name);
    if (!bytes) return Reply::withStatus(404, "no such file");
    std::string type = platform::stringOf(entry, "type");
    Reply reply = Reply::bytes(std::move(*bytes), type.empty() ? typeFor(name) : type);
    if (entry.value("fail", false)) reply.failure = Reply::Failure::CloseConnection;
    if (!entry.value("sized", true)) {
      reply.sized = false;
      reply.pieceSize = kChunk;
    }
    return reply;
  });
}

}  // namespace nimbra::server
