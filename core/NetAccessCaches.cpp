// The request helper's folders and key-value caches (main thread).
#include "core/Session.h"
#include "core/NetAccess.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace nimbra {

namespace {

Session& data() { return Session::current(); }

}  // namespace

// ---------------------------------------------------------------------------
// Folders and caches
// ---------------------------------------------------------------------------

std::string NetAccess::hostKey() const {
  // A server "host" with port "80" gives "host_80"; with an empty port it gives "host", without a
  // trailing underscore.
  const Session& d = data();
  return d.settings().serverPort().empty()
             ? d.settings().serverIP()
             : d.settings().serverIP() + "_" + d.settings().serverPort();
}

// Asked of the session on each call, while the caches keep the folder they were made with; after a
// change of server or user the two agree again only once reset() has run.
std::string NetAccess::getPubilcArrayPath() const { return data().serverFolderPath(); }

std::string NetAccess::getPrivateArrayPath() const { return data().userFolderPath(); }

std::string NetAccess::getArrayPathWithFileName(const std::string& fileName) const {
  // The name is checked before it is joined to the folder, so callers have to test for "" before
  // they open or write the path.
  if (!platform::fs::isSafeName(fileName)) return "";
  return platform::fs::join(getPrivateArrayPath(), fileName);
}

std::shared_ptr<NetAccessCache> NetAccess::egoPubilcCache() const {
  platform::assertMainThread("NetAccess::egoPubilcCache");
  // A copy kept across reset() still refers to the previous server's folder, so fetch the cache
  // again for each use.
  return publicCache_;
}

std::shared_ptr<NetAccessCache> NetAccess::egoPrivateCache() const {
  platform::assertMainThread("NetAccess::egoPrivateCache");
  return privateCache_;
}

std::set<std::string> NetAccess::lastingPrivateKeys() {
  // reset() hands this set to the private cache. A setting stored without a timeout under a key
  // not listed here, such as kCacheServerConfig, expires like other entries.
  return {kCacheLeftNavMenuType, kCacheSynToMobileAutomatic, kCacheSynToServerAutomatic,
          kCacheSynToMobileLastDate, kCacheSynToServerLastDate};
}

platform::Error NetAccess::noUserFolder() {
  return platform::Error(platform::Error::Code::Storage, "no user is logged in: the user's files have no folder");
}

}  // namespace nimbra
