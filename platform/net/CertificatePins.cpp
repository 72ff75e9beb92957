#include "platform/net/CertificatePins.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/Files.h"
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

Result<std::optional<std::string>> pinnedFingerprint(const std::string& host) {
  std::lock_guard lock(gMutex);
  auto pins = load();
  if (!pins) return pins.error();
  auto it = pins->find(normalHost(host));
  if (it == pins->end()) return std::optional<std::string>();
  return std::optional<std::string>(it->get<std::string>());
}

Result<void> pin(const std::string& host, const std::string& sha256Hex) {
  std::lock_guard lock(gMutex);
  auto pins = load();
  if (!pins) return pins.error();
  (*pins)[normalHost(host)] = sha256Hex;
  return save(*pins);
}

Result<void> forget(const std::string& host) {
  std::lock_guard lock(gMutex);
  auto pins = load();
  if (!pins) return pins.error();
  pins->erase(normalHost(host));
  return save(*pins);
}

void forgetAll() {
  std::lock_guard lock(gMutex);
  (void)fs::remove(pinFile());  // best effort, like every cache removal
}

}  // namespace platform::cert_pins
