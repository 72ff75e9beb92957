/*
 * Serves the update description and the two files that belong to it, all read from the demo data.
 * The description's paths are completed for each request, which leads the client back to the host
 * it already reached.
 */
#include "server/DemoClientUpgrade.h"

#include <string>

namespace nimbra::server {

using platform::Value;

namespace {

// "http://<host the request came to>/<path>".
std::string absolute(const Request& request, const std::string& path) {
  // Without a Host header the address falls back to the local machine with no port.
  return "http://" + request.header("Host").value_or("127.0.0.1") + "/" + path;
}

}  // namespace

void installClientUpgrade(DemoServer& server) {
  server.addPage("clientupgrade.do", [](DemoServer& s, const Request& r) {
    const Value& update = s.data("update");
    if (!update.is_object()) return Reply::withStatus(404, "no update information");
    // Changes are made in a copy, so the shared data keeps its relative paths for the next
    // request.
    Value reply = update;
    for (const char* key : {"log", "url"})
      if (reply.contains(key)) reply[key] = absolute(r, platform::stringOf(update, key));
    return Reply::json(reply);
  });

  server.addPage("changes.txt", [](DemoServer& s, const Request&) {
    auto bytes = s.dataFile("update/changes.txt");
    if (!bytes) return Reply::withStatus(404, "no change notes");
    return Reply::bytes(std::move(*bytes), "text/plain");
  });

  server.addPage("download.html", [](DemoServer& s, const Request&) {
    auto page = s.dataFile("update/download.html");
    if (!page) return Reply::withStatus(404, "no download page");
    return Reply::text(std::move(*page), "text/html; charset=utf-8");
  });
}

}  // namespace nimbra::server
