/*
 * Registers two pages without a session test: one answers the newest client's record, the other
 * the change log as plain text.
 */
#include "server/DemoUpdates.h"

#include <string>

#include "platform/base/Strings.h"

namespace nimbra::server {

using platform::Value;

void installUpdates(DemoServer& server) {
  server.addPage("clientupgrade.do", [](DemoServer& s, const Request& r) {
    auto text = s.dataFile("updates/update.json");
    Value reply = text ? platform::parseJson(*text) : Value();
    if (!reply.is_object()) return Reply::withStatus(500, "no update data");
    // The change log lies on this same host: the client fetches it there.
    const std::string log = platform::stringOf(reply, "log");
    if (!log.empty() && !platform::startsWith(log, "http"))
      reply["log"] = "http://" + r.header("Host").value_or("127.0.0.1") + "/" + log;
    return Reply::json(reply);
  });
  server.addPage("changelog.txt", [](DemoServer& s, const Request&) {
    auto bytes = s.dataFile("updates/changelog.txt");
    if (!bytes) return Reply::withStatus(404, "no change log");
    return Reply::bytes(std::move(*bytes), "text/plain; charset=GB18030");
  });
}

}  // namespace nimbra::server
