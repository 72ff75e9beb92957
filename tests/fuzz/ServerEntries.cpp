// Entry function of the demo server: one request, as the HTTP library would
// hand it over, answered by the handler table.
#include "server/DemoServer.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

int demoServer(const uint8_t* data, size_t size) {
  static server::DemoServer demo;
  Fields fields(data, size);
  server::Request request;
  request.method = (fields.selector() & 1) ? "POST" : "GET";
  (void)fields.next();
  const std::string path = fields.next();
  const std::string query = fields.next();
  request.path = "/oa/" + server::percentDecode(path, false);
  request.target = "/oa/" + path + (query.empty() ? "" : "?" + query);
  request.query = server::parseQuery(query);
  request.headers = {{"Content-Type", fields.next()}, {"Cookie", fields.next()}};
  request.remoteAddr = "127.0.0.1";
  const std::string body = fields.next();
  if (request.method == "POST") {
    request.body = body;
    request.form = server::parseQuery(body);
    server::Part part;
    part.name = fields.next();
    part.fileName = fields.next();
    part.contentType = fields.next();
    part.data = fields.rest();
    request.parts.push_back(std::move(part));
  }
  // A session for the requests that need one, keyed as the client sends it.
  if (request.param("sessionkey") && !demo.sessionOf(request))
    (void)demo.openSession("fuzz", platform::Value::object());
  server::Reply reply = demo.handle(request);
  NIMBRA_FUZZ_CHECK(reply.status >= 100 && reply.status < 600);
  return 0;
}

}  // namespace nimbra::fuzz
