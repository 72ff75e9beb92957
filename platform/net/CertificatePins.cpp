#include "platform/net/CertificatePins.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace platform::cert_pins {

namespace {

std::mutex gMutex;

std::string pinFile() { return fs::join(fs::libraryDir(), "CertificatePins.json"); }

Error storageError(std::string message) { return Error(Error::Code::Storage, std::move(message)); }

// The pins on disk. No file is no pins; a file that cannot be read, is not
// a JSON object, or holds a pin that is not text is an error: reading it as
// "no pin" would accept any certificate as a first contact.
Result<Value> load() {
  const std::string path = pinFile();
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return Value::object();
    return storageError("The certificate pin file " + path + " cannot be read (" +
                        std::strerror(errno) + ").");
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad())
    return storageError("The certificate pin file " + path + " cannot be read.");
  Value v = parseJson(text.str());
  bool whole = v.is_object();
  if (whole)
    for (const auto& [host, print] : v.items())
      if (!print.is_string()) whole = false;
  if (!whole) return storageError("The certificate pin file " + path + " is damaged.");
  return v;
}

Result<void> save(const Value& pins) {
  (void)fs::makeDir(fs::libraryDir());  // a missing folder fails the write below
  const std::string path = pinFile();
  if (!fs::writeFileAtomic(path, pins.dump(2), 0600))
    return storageError("The certificate pin file " + path + " cannot be written.");
  return success();
}

}  // namespace

std::string normalHost(const std::string& host) {
  std::string out = host;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

namespace {

// "host:port", an IPv6 address in brackets; a pin kept without a port is
// under the host alone (a name, an IPv4 address or an unbracketed IPv6
// address), so the two spellings never meet.
std::string keyOf(const std::string& host, int port) {
  const std::string h = normalHost(host);
  return (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(port);
}

std::mutex gFirstUseMutex;
std::vector<Endpoint> gFirstUse;
const bool gFirstUseReset = [] {
  registerResetHook([] { allowFirstUse({}); });
  return true;
}();

}  // namespace

Result<std::optional<std::string>> pinnedFingerprint(const std::string& host, int port) {
  std::lock_guard lock(gMutex);
  auto pins = load();
  if (!pins) return pins.error();
  auto it = pins->find(keyOf(host, port));
  if (it == pins->end()) it = pins->find(normalHost(host));
  if (it == pins->end()) return std::optional<std::string>();
  return std::optional<std::string>(it->get<std::string>());
}

Result<void> pin(const std::string& host, int port, const std::string& sha256Hex) {
  std::lock_guard lock(gMutex);
  auto pins = load();
  if (!pins) return pins.error();
  (*pins)[keyOf(host, port)] = sha256Hex;
  return save(*pins);
}

Result<void> forget(const std::string& host, int port) {
  std::lock_guard lock(gMutex);
  auto pins = load();
  if (!pins) return pins.error();
  pins->erase(keyOf(host, port));
  pins->erase(normalHost(host));
  return save(*pins);
}

void forgetAll() {
  std::lock_guard lock(gMutex);
  (void)fs::remove(pinFile());  // best effort, like every cache removal
}

void allowFirstUse(std::vector<Endpoint> endpoints) {
  for (auto& e : endpoints) e.host = normalHost(e.host);
  std::lock_guard lock(gFirstUseMutex);
  gFirstUse = std::move(endpoints);
}

bool firstUseAllowed(const std::string& host, int port) {
  const Endpoint wanted{normalHost(host), port};
  std::lock_guard lock(gFirstUseMutex);
  for (const auto& e : gFirstUse)
    if (e == wanted) return true;
  return false;
}

}  // namespace platform::cert_pins
