// Entry functions of the product's readers: the settings file and the
// configuration, login and list replies.
#include "core/Session.h"
#include "platform/base/Files.h"
#include "platform/base/Url.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {
// Every ".unreadable" copy the reader set aside, then the file itself.
void removeWithCopies(const std::string& path) {
  const std::string dir = platform::fs::parentDir(path);
  const std::string name = platform::fs::lastComponent(path);
  for (const auto& entry : platform::fs::list(dir))
    if (entry.rfind(name, 0) == 0) (void)platform::fs::remove(platform::fs::join(dir, entry));  // best effort
}
}  // namespace

int settingsPlist(const uint8_t* data, size_t size) {
  prepareProcess();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = Session::settingsFilePath();
  removeWithCopies(path);
  NIMBRA_FUZZ_CHECK(platform::fs::writeFileAtomic(path, bytes, 0600));
  const Value dictionary = Session::readClientData();
  NIMBRA_FUZZ_CHECK(dictionary.is_object());
  for (const auto& server : Session::savedServers()) (void)server.toValue();
  // Nothing is lost: the file is still there, or kept aside whole.
  if (platform::fs::exists(path)) {
    NIMBRA_FUZZ_CHECK(platform::fs::readFile(path).value_or("") == bytes);
  } else {
    NIMBRA_FUZZ_CHECK(platform::fs::readFile(path + ".unreadable").value_or("") == bytes);
  }
  removeWithCopies(path);
  return 0;
}

int coreReplies(const uint8_t* data, size_t size) {
  prepareProcess();
  Fields fields(data, size);
  const uint8_t which = fields.selector();
  (void)fields.next();  // the selector's field
  Session& mobile = Session::current();
  mobile.settings().setServerProtocol("http");
  mobile.settings().setServerIP("127.0.0.1");
  mobile.settings().setServerPort("9");
  mobile.settings().setServerContext("oa");
  mobile.login().setLoginID("fuzz");
  switch (which % 5) {
    case 0:
      mobile.analysisWithConfigJsonString(fields.rest());
      break;
    case 1:
      mobile.analysisWithLoginJsonString(fields.rest());
      break;
    case 2: {
      // The 3.x list conversion.
      mobile.config().setResultServerVersion("3.0");
      const std::string module = fields.next();
      (void)mobile.getListData("", module, "", "", "", fields.rest());
      break;
    }
    case 3: {
      mobile.config().setResultServerVersion("4.5");
      const std::string module = fields.next();
      (void)mobile.getListData("", module, "", "", "", fields.rest());
      break;
    }
    case 4: {
      // A server address as typed on the login screen, then the URLs built
      // from it.
      mobile.settings().setServerProtocol(fields.next());
      mobile.settings().setServerIP(fields.next());
      mobile.settings().setServerPort(fields.next());
      mobile.settings().setServerContext(fields.next());
      const std::string base = mobile.getBaseServerURL();
      (void)platform::url::parse(base);
      (void)mobile.getListURL(fields.next(), fields.next(), fields.next(), "", "1", fields.next());
      (void)mobile.getLoginRequestURL();
      (void)mobile.serverFolderName();
      break;
    }
  }
  settle();
  return 0;
}

}  // namespace nimbra::fuzz
