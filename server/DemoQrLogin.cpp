/*
 * Hands out login keys and says whether a key is among them. Both page handlers share one key set
 * through a shared pointer, which lives as long as they do.
 */
#include "server/DemoQrLogin.h"

#include <memory>
#include <mutex>
#include <set>

namespace nimbra::server {

namespace {

struct IssuedKeys {
  std::mutex mutex;
  std::set<std::string> keys;
  unsigned long long counter = 0;
};

}  // namespace

void installQrLogin(DemoServer& server) {
  // Filled before the handlers exist, hence without the lock.
  auto issued = std::make_shared<IssuedKeys>();
  const platform::Value& data = server.data("qrlogin");
  if (data.is_object() && data.contains("keys") && data["keys"].is_array())
    for (const auto& key : data["keys"])
      if (key.is_string()) issued->keys.insert(key.get<std::string>());

  server.addPage("QCLoginKey.jsp", [issued](DemoServer&, const Request&) {
    std::lock_guard lock(issued->mutex);
    // The first key is "pc-1", stored bare: the confirming request must leave out the QR text's
    // prefix.
    const std::string key = "pc-" + std::to_string(++issued->counter);
    issued->keys.insert(key);
    return Reply::text("lumbraelogin:" + key);
  });

  server.addPage("QCLoginManagerOperation.jsp", [issued](DemoServer&, const Request& r) {
    const auto key = r.param("loginkey");
    std::lock_guard lock(issued->mutex);
    // Looking a key up does not consume it, so confirming twice succeeds twice.
    const bool known = key && issued->keys.count(*key) > 0;
    return Reply::text(known ? "1\r\n" : "0\r\n");
  });
}

}  // namespace nimbra::server
