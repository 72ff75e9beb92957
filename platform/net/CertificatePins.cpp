#include "platform/net/CertificatePins.h"

#include <cctype>
#include <mutex>

#include "platform/base/Files.h"
#include "platform/base/Value.h"

namespace platform::cert_pins {

namespace {

std::mutex gMutex;

std::string pinFile() { return fs::join(fs::libraryDir(), "CertificatePins.json"); }

std::string normalHost(const std::string& host) {
  std::string out = host;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

Value load() {
  auto text = fs::readFile(pinFile());
  if (!text) return Value::object();
  Value v = parseJson(*text);
  return v.is_object() ? v : Value::object();
}

void save(const Value& pins) {
  (void)fs::makeDir(fs::libraryDir());  // a missing folder fails the write below
  // An unsaved pin holds for this run only: the next run takes the host's
  // certificate as a first contact again.
  (void)fs::writeFileAtomic(pinFile(), pins.dump(2), 0600);
}

}  // namespace

std::optional<std::string> pinnedFingerprint(const std::string& host) {
  std::lock_guard lock(gMutex);
  Value pins = load();
  auto it = pins.find(normalHost(host));
  if (it == pins.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void pin(const std::string& host, const std::string& sha256Hex) {
  std::lock_guard lock(gMutex);
  Value pins = load();
  pins[normalHost(host)] = sha256Hex;
  save(pins);
}

void forget(const std::string& host) {
  std::lock_guard lock(gMutex);
  Value pins = load();
  pins.erase(normalHost(host));
  save(pins);
}

void forgetAll() {
  std::lock_guard lock(gMutex);
  (void)fs::remove(pinFile());  // best effort, like every cache removal
}

}  // namespace platform::cert_pins
