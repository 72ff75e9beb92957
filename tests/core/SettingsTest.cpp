// The settings file "Nimbra.plist": saving, loading and the migration of the
// older flat keys, on real files in the test sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/BackgroundWriter.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/WaitScale.h"

namespace nimbra {
namespace {

using platform::Value;

// The test clock stands at 2026-03-02 08:00 UTC, 16:00 in Shanghai.
constexpr const char* kToday = "2026-3-2";

// The tests put a property list or user defaults in place, start a session on them, and check its
// getters or the file read back. Creating the session loads the settings, so the input has to be
// written before Session::current() is first called, or restart() must follow. Setters change
// memory alone until saveClientData, which hands the file to the background writer. readFile()
// therefore flushes first, while Session::savedServers() shows a save without waiting for the
// disk.
class SettingsTest : public ::testing::Test {
 protected:
  // A save stamps the local date, so the zone is fixed: at 08:00 UTC a zone ten hours behind would
  // still be on 1 March, and kToday would not match.
  void SetUp() override { platform::dates::setTimeZone("Asia/Shanghai"); }
  // Keeps the Shanghai zone from reaching the tests that run after this one.
  void TearDown() override { platform::dates::setTimeZone(""); }

  // Builds a saved entry for one fixed kind of server; the arguments are what the tests vary.
  // These fixed values agree with useServer() except for the password, auto-login and date, so an
  // update by a save shows up.
  static ServerSettings entry(std::string ip, std::string login, std::string used,
                              std::string password = "pw") {
    ServerSettings s;
    s.serverID = "0";
    s.serverName = "custom";
    s.serverProtocol = "http";
    s.serverIP = std::move(ip);
    s.serverPort = "8080";
    s.serverContext = "oa";
    s.loginID = std::move(login);
    s.loginPassword = std::move(password);
    s.loginRememberMe = "1";
    s.loginAutoLogin = "0";
    // A date long past, so that an entry stamped by a save can be told from one left alone.
    s.lastSaved = "2020-1-1";
    s.used = std::move(used);
    return s;
  }

  // Puts the entries in the nested server list and keeps the keys of general beside it at the top
  // level.
  static Value fileWith(const std::vector<ServerSettings>& entries, Value general = Value::object()) {
    Value list = Value::array();
    for (const auto& e : entries) list.push_back(e.toValue());
    Value file = general;
    file[Session::kKeyConfig] = {{Session::kKeyServerList, list}};
    return file;
  }

  // Writes straight to disk, without the background writer. A failed ASSERT here leaves this
  // helper, not the calling test.
  static void writeFile(const Value& dictionary) {
    ASSERT_TRUE(platform::fs::makeDir(platform::fs::documentsDir()));
    ASSERT_TRUE(platform::plist::writeFile(Session::settingsFilePath(), dictionary));
  }

  // The file as it lies on disk once the background writer has caught up
  // with the saves.
  static Value readFile() {
    // Without the flush a save might still be queued and the old file would be read. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
    return platform::plist::readFile(Session::settingsFilePath()).valueOr(Value());
  }

  // A new session, as at the next start of the process.
  static Session& restart() {
    // The hooks drop the current session, so the next call builds a new one that loads the file
    // again. Do not use a Session reference taken before this.
    platform::runResetHooks();
    return Session::current();
  }

  // Fills the session as a login form would, in memory only. The caller must still call
  // saveClientData().
  static void useServer(Session& data, const std::string& ip, const std::string& login,
                        const std::string& rememberMe) {
    data.settings().setServerID("0");
    data.settings().setServerName("custom");
    data.settings().setServerProtocol("http");
    data.settings().setServerIP(ip);
    data.settings().setServerPort("8080");
    data.settings().setServerContext("oa");
    data.login().setLoginID(login);
    data.login().setLoginPassword("secret");
    data.login().setLoginRememberMe(rememberMe);
    data.login().setLoginAutoLogin("1");
  }
};

// Each row saves a login over a prepared list and compares the outcome entry by entry. In these
// rows an entry is reused when its host matches and its login is the same or empty; another login
// on that host gets its own entry. The in-use mark moves to the entry just saved.
TEST_F(SettingsTest, SaveTable) {
  struct Case {
    const char* name;
    std::vector<ServerSettings> saved;
    std::string ip, login, rememberMe;
    // Expected list afterwards; an empty optional means "file untouched".
    std::optional<std::vector<ServerSettings>> expected;
  };
  // The entry a save should produce: in use, stamped with today's date, and with login id and
  // password left empty unless remember-me is "1".
  auto mine = [](std::string ip, std::string login, std::string remember) {
    ServerSettings s = entry(std::move(ip), remember == "1" ? login : "", "1",
                             remember == "1" ? "secret" : "");
    s.loginRememberMe = remember;
    s.loginAutoLogin = "1";
    s.lastSaved = kToday;
    return s;
  };
  // Clears the mark and nothing else, so the old date 2020-1-1 must survive in entries the save
  // does not own.
  auto unused = [](ServerSettings s) {
    s.used = "0";
    return s;
  };
  const ServerSettings other = entry("10.0.0.9", "bob", "1");
  const ServerSettings sameUser = entry("10.1.2.3", "user1", "0");
  const ServerSettings otherUser = entry("10.1.2.3", "user2", "1");
  const ServerSettings emptyUser = entry("10.1.2.3", "", "0", "");

  const Case cases[] = {
      {"new server appended", {other}, "10.1.2.3", "user1", "1",
       std::vector{unused(other), mine("10.1.2.3", "user1", "1")}},
      {"same login updated in place", {sameUser, other}, "10.1.2.3", "user1", "1",
       std::vector{mine("10.1.2.3", "user1", "1"), unused(other)}},
      {"entry without login taken over", {emptyUser}, "10.1.2.3", "user1", "1",
       std::vector{mine("10.1.2.3", "user1", "1")}},
      {"other login on the same server kept", {otherUser}, "10.1.2.3", "user1", "1",
       std::vector{unused(otherUser), mine("10.1.2.3", "user1", "1")}},
      {"remember-me 0 on a known server", {otherUser, other}, "10.1.2.3", "user1", "0",
       std::nullopt},
      {"remember-me 0 on a new server", {other}, "10.1.2.3", "user1", "0",
       std::vector{unused(other), mine("10.1.2.3", "user1", "0")}},
      {"no host: marks cleared, nothing added", {otherUser}, "", "user1", "1",
       std::vector{unused(otherUser)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at 30 and is set to 45 before the save, so the time-out shows that general keys are
    // written even when the list is not touched.
    Value general = {{Session::kKeyRequestTimeOut, "30"}};
    writeFile(fileWith(c.saved, general));
    Session& data = restart();
    // Read after the restart, so whatever the start itself may write is already part of the
    // baseline.
    const Value before = readFile();
    useServer(data, c.ip, c.login, c.rememberMe);
    data.settings().setServerTimeOut("45");
    ASSERT_TRUE(data.saveClientData());
    if (!c.expected) {
      // The server list stays as it was; the client's own choices are kept.
      Value file = readFile();
      EXPECT_EQ(file[Session::kKeyConfig], before[Session::kKeyConfig]);
      EXPECT_EQ(file[Session::kKeyRequestTimeOut], "45");
      continue;
    }
    Value file = readFile();
    EXPECT_EQ(file[Session::kKeyRequestTimeOut], "45");
    // The default policy is written though nobody set it, while a background that was never chosen
    // leaves no key.
    EXPECT_EQ(file[Session::kKeyCheckVersionPolicy], "0");
    EXPECT_FALSE(file.contains(Session::kKeyBackground));
    const Value& list = file[Session::kKeyConfig][Session::kKeyServerList];
    // Asserted because the loop below indexes the expected list by the same position.
    ASSERT_EQ(list.size(), c.expected->size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i], (*c.expected)[i].toValue()) << "entry " << i;
    }
  }
}

// The key names are spelt out rather than taken from the constants, so a renamed constant fails
// here as well as a changed order. Both would alter the format on disk.
TEST_F(SettingsTest, EntryKeysAreWrittenInTheirFixedOrder) {
  Session& data = Session::current();
  useServer(data, "10.1.2.3", "user1", "1");
  ASSERT_TRUE(data.saveClientData());
  const Value file = readFile();
  const Value& saved = file[Session::kKeyConfig][Session::kKeyServerList][0];
  std::vector<std::string> keys;
  // The iterator gives the keys in the order the entry holds them after being read back from disk.
  for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "com.quelor.mobile.server.id", "com.quelor.mobile.server.name",
                      "com.quelor.mobile.server.protocol", "com.quelor.mobile.server.ip",
                      "com.quelor.mobile.server.port", "com.quelor.mobile.server.context",
                      "com.quelor.mobile.loginid", "com.quelor.mobile.loginpw",
                      "com.quelor.mobile.rememberme", "com.quelor.mobile.autologin",
                      "com.quelor.mobile.server.last", "com.quelor.mobile.server.used"}));
}

// An unset field leaves no key in its entry: neither an empty text nor the
// value an earlier save wrote there.
TEST_F(SettingsTest, UnsetFieldsLeaveNoKeyInTheirEntry) {
  // The unset function clears fields that useServer() has just filled; absent and present then
  // list what the saved entry must lack and hold.
  struct Case {
    const char* name;
    std::vector<ServerSettings> saved;
    std::function<void(Session&)> unset;
    std::vector<std::string> absent;   // keys the saved entry lacks
    std::vector<std::string> present;  // keys it has, possibly as ""
  };
  using S = ServerSettings;
  const Case cases[] = {
      {"new entry", {},
       [](Session& d) {
         d.settings().setServerID("");
         d.settings().setServerName("");
         d.login().setLoginAutoLogin("");
       },
       {S::kServerID, S::kServerName, S::kLoginAutoLogin},
       {S::kServerProtocol, S::kServerIP, S::kLoginID, S::kLoginRememberMe}},
      {"entry updated in place", {entry("10.1.2.3", "user1", "0")},
       [](Session& d) {
         // The entry on disk already has the name "custom", the password "pw" and auto-login "0".
         // The save has to remove those three keys, not leave the old values standing.
         d.settings().setServerName("");
         d.login().setLoginPassword("");
         d.login().setLoginAutoLogin("");
       },
       {S::kServerName, S::kLoginPassword, S::kLoginAutoLogin},
       {S::kServerID, S::kLoginID, S::kLastSaved, S::kUsed}},
      // Port and context path are texts even when empty; without
      // remember-me the login id and password are the empty text.
      {"empty texts that are written", {},
       [](Session& d) {
         d.settings().setServerPort("");
         d.settings().setServerContext("");
         d.login().setLoginRememberMe("0");
       },
       {},
       {S::kServerPort, S::kServerContext, S::kLoginID, S::kLoginPassword}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(fileWith(c.saved));
    Session& data = restart();
    useServer(data, "10.1.2.3", "user1", "1");
    // Has to come after useServer(), which would otherwise fill the cleared fields again.
    c.unset(data);
    ASSERT_TRUE(data.saveClientData());
    // Held by value: readFile() returns a temporary, and a reference into it would dangle after
    // this statement.
    const Value list = readFile()[Session::kKeyConfig][Session::kKeyServerList];
    ASSERT_EQ(list.size(), 1u);
    const Value& saved = list[0];
    for (const std::string& key : c.absent) EXPECT_FALSE(saved.contains(key)) << key;
    for (const std::string& key : c.present) EXPECT_TRUE(saved.contains(key)) << key;
    EXPECT_EQ(saved[S::kUsed], "1");
  }
}

TEST_F(SettingsTest, SavedSettingsComeBackAtTheNextStart) {
  Session& data = Session::current();
  useServer(data, "10.1.2.3", "user1", "1");
  // Values that differ from the defaults and from useServer(), so a getter that merely falls back
  // to a default cannot pass.
  data.settings().setServerProtocol("https");
  data.settings().setClientBackgroundImageName("bg_3.png");
  data.settings().setClientCheckVersionPolicy("2");
  data.settings().setServerTimeOut("90");
  ASSERT_TRUE(data.saveClientData());

  // From here on the checks use the new session; data belongs to the one just dropped.
  Session& next = restart();
  EXPECT_EQ(next.settings().serverID(), "0");
  EXPECT_EQ(next.settings().serverName(), "custom");
  EXPECT_EQ(next.settings().serverProtocol(), "https");
  EXPECT_EQ(next.settings().serverIP(), "10.1.2.3");
  EXPECT_EQ(next.settings().serverPort(), "8080");
  EXPECT_EQ(next.settings().serverContext(), "oa");
  EXPECT_EQ(next.login().loginID(), "user1");
  EXPECT_EQ(next.login().loginPassword(), "secret");
  EXPECT_EQ(next.login().loginRememberMe(), "1");
  EXPECT_EQ(next.login().loginAutoLogin(), "1");
  EXPECT_EQ(next.settings().serverTimeOut(), "90");
  EXPECT_EQ(next.settings().clientBackgroundImageName(), "bg_3.png");
  EXPECT_EQ(next.settings().clientCheckVersionPolicy(), "2");
  ASSERT_EQ(Session::savedServers().size(), 1u);
  EXPECT_EQ(Session::savedServers()[0].lastSaved, kToday);
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideAndTheClientStartsEmpty) {
  // A NUL byte in the file used to abort the process at every start.
  const std::string path = Session::settingsFilePath();
  // The NUL is added as a one-character string, because a literal would end at it when converted
  // and the byte would be lost.
  const std::string damaged = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>") +
                              Session::kKeyBackground + "</key><string>bg" + std::string(1, '\0') +
                              "</string></dict></plist>";
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::documentsDir()));
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, damaged, 0600));

  Session& data = restart();
  EXPECT_EQ(data.settings().serverIP(), "");
  EXPECT_TRUE(Session::savedServers().empty());
  useServer(data, "10.1.2.3", "user1", "1");
  ASSERT_TRUE(data.saveClientData());

  // The new settings are saved; the old file is kept whole beside them.
  EXPECT_EQ(platform::fs::readFile(path + ".unreadable").value_or(""), damaged);
  ASSERT_EQ(Session::savedServers().size(), 1u);
  // This start reads the good file written by the save, so it must neither set that file aside nor
  // write over the earlier copy.
  EXPECT_EQ(restart().settings().serverIP(), "10.1.2.3");
  EXPECT_EQ(platform::fs::readFile(path + ".unreadable").value_or(""), damaged);
}

TEST_F(SettingsTest, LoadTakesEveryEntryInUseFieldByField) {
  ServerSettings first = entry("10.1.2.3", "user1", "1");
  ServerSettings second = entry("10.9.9.9", "", "1", "");
  second.serverPort = "";
  second.serverName = "second";
  // Stands between the two used entries: were it applied, the login would end as "nobody", since
  // the entry after it has no login to replace that.
  ServerSettings notUsed = entry("10.7.7.7", "nobody", "0");
  writeFile(fileWith({first, notUsed, second},
                     {{Session::kKeyRequestTimeOut, ""}, {Session::kKeyBackground, "bg_1.png"}}));
  Session& data = Session::current();
  EXPECT_EQ(data.settings().serverIP(), "10.9.9.9");
  EXPECT_EQ(data.settings().serverName(), "second");
  EXPECT_EQ(data.settings().serverPort(), "8080");  // an empty value leaves the field
  EXPECT_EQ(data.login().loginID(), "user1");
  EXPECT_EQ(data.login().loginPassword(), "pw");
  EXPECT_EQ(data.settings().serverTimeOut(), "60");  // a saved empty time-out gives the default
  EXPECT_EQ(data.settings().clientBackgroundImageName(), "bg_1.png");
}

// With a single entry in use there is no earlier value for the empty port to leave in place, so
// the port stays empty and no default steps in.
TEST_F(SettingsTest, SavedEmptyPortStaysEmpty) {
  ServerSettings saved = entry("10.1.2.3", "user1", "1");
  saved.serverPort = "";
  saved.serverContext = "";
  writeFile(fileWith({saved}));
  Session& data = Session::current();
  EXPECT_EQ(data.settings().serverIP(), "10.1.2.3");
  EXPECT_EQ(data.settings().serverPort(), "");
  EXPECT_EQ(data.settings().serverContext(), "");
}

TEST_F(SettingsTest, SettingsFileIsPrivateEvenWhenItWasNot) {
  writeFile(fileWith({entry("10.1.2.3", "user1", "1")}));
  auto mode = [] {
    struct stat info {};
    // A failed stat gives 0, which never equals 0600, so a missing file fails the check too.
    return ::stat(Session::settingsFilePath().c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  Session& data = Session::current();
  // Closed when read, though the client may never write it again.
  ASSERT_EQ(::chmod(Session::settingsFilePath().c_str(), 0644), 0);
  // Loads again on the same session, now that the file is open to others. No save follows before
  // the check, so loading alone must restrict the mode.
  data.loadClientData();
  EXPECT_EQ(data.login().loginID(), "user1");
  EXPECT_EQ(mode(), 0600u);
  // Opened once more so that the save has to restrict the mode by itself.
  ASSERT_EQ(::chmod(Session::settingsFilePath().c_str(), 0644), 0);
  ASSERT_TRUE(data.saveClientData());
  // The save is only queued until this flush; without it the mode could be that of the file before
  // the write.
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  EXPECT_EQ(mode(), 0600u);
}

// A save can fail in two ways: late, when the disk write fails and the completion alone tells, or
// at once, when the returned result already carries the error.
TEST_F(SettingsTest, ASaveThatCannotBeWrittenIsReported) {
  // A folder in the place of the file: nothing can be written there.
  ASSERT_TRUE(platform::fs::makeDir(Session::settingsFilePath()));
  Session& data = Session::current();
  useServer(data, "10.1.2.3", "user1", "1");
  // Handed to the background writer; the completions tell why it failed.
  std::vector<platform::Result<void>> told;
  auto tell = [&](platform::Result<void> written) { told.push_back(std::move(written)); };
  // True here means the save was accepted and queued, not that it reached the disk.
  ASSERT_TRUE(data.saveClientData(tell));
  ASSERT_TRUE(platform::BackgroundWriter::shared().flush(nimbra::test::scaledWait(60)));
  // Completions arrive on the main loop, so the order matters: flush to end the write, then drain
  // to run the completion, then look at told.
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(told.size(), 1u);
  ASSERT_FALSE(told[0]);
  EXPECT_EQ(told[0].error().code(), platform::Error::Code::Storage);
  EXPECT_NE(told[0].error().message().find("Nimbra.plist"), std::string::npos) << told[0].error().message();
  // The settings stay as saved for the rest of the run.
  EXPECT_EQ(Session::savedServers().size(), 1u);

  // A dictionary a property list cannot carry is refused at once.
  told.clear();
  // The hex escape takes the following b as a digit, so the text is an a and the single byte 0x1B,
  // a control character that XML 1.0 does not allow.
  auto refused = data.saveClientData(Value{{"bad", std::string("a\x01b")}}, tell);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), platform::Error::Code::RefusedInput);
  // A refused save also reports to its completion through the main loop, besides returning the
  // error.
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_FALSE(told[0]);
}

TEST_F(SettingsTest, WholeFileSaveReplacesTheFile) {
  // The saved-account list removes an entry and hands the dictionary back.
  writeFile(fileWith({entry("10.1.2.3", "user1", "1"), entry("10.0.0.9", "bob", "0")}));
  Value dictionary = Session::readClientData();
  dictionary[Session::kKeyConfig][Session::kKeyServerList].erase(0);
  // The session is loaded while the file still lists user1 as in use. This overload must write the
  // dictionary as given, without adding that login back from the session's own fields.
  ASSERT_TRUE(Session::current().saveClientData(dictionary));
  auto servers = Session::savedServers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].loginID, "bob");
}

// --- migration of the older flat format ---

TEST_F(SettingsTest, MigrationSplitsTheOldWholeAddress) {
  struct Case {
    const char* address;
    const char* host;
    const char* port;
    const char* context;
  } cases[] = {
      {"10.1.2.3:8080/oa", "10.1.2.3", "8080", "oa"},
      {"10.1.2.3/oa", "10.1.2.3", "", "oa"},
      {"10.1.2.3", "10.1.2.3", "", ""},
      {"10.1.2.3:8080", "10.1.2.3", "8080", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Flat keys only, with no server list. The login id is given under both a long and a short key
    // to show which is preferred, and the index 4 must turn into the image name bg_4.png.
    writeFile({{"com.quelor.mobile.server.url", c.address},
               {"com.quelor.lumbrae.mobile.loginid", "olduser"},
               {"com.quelor.mobile.loginid", "short"},
               {"com.quelor.mobile.loginpw", "oldpw"},
               {"com.quelor.mobile.rememberme", "1"},
               {"com.quelor.mobile.autologin", "0"},
               {"com.quelor.mobile.server.protocol", "http"},
               {"com.quelor.mobile.bg.index", "4"},
               {"com.quelor.mobile.server.requesttimeout", "20"}});
    // Nothing is saved by hand in this test, so the new file format checked below is written by
    // the start itself.
    Session& data = restart();
    EXPECT_EQ(data.settings().serverIP(), c.host);
    EXPECT_EQ(data.settings().serverPort(), c.port);
    EXPECT_EQ(data.settings().serverContext(), c.context);
    EXPECT_EQ(data.login().loginID(), "olduser");  // the long key wins
    EXPECT_EQ(data.login().loginPassword(), "oldpw");
    EXPECT_EQ(data.settings().clientBackgroundImageName(), "bg_4.png");
    EXPECT_EQ(data.settings().serverTimeOut(), "20");

    // Right after the migration the file holds the current format only.
    Value file = readFile();
    EXPECT_FALSE(file.contains("com.quelor.mobile.server.url"));
    EXPECT_FALSE(file.contains("com.quelor.mobile.loginid"));
    EXPECT_EQ(file[Session::kKeyRequestTimeOut], "20");
    EXPECT_EQ(file[Session::kKeyBackground], "bg_4.png");
    const Value& list = file[Session::kKeyConfig][Session::kKeyServerList];
    ASSERT_EQ(list.size(), 1u);
    const ServerSettings saved = ServerSettings::fromValue(list[0]);
    EXPECT_EQ(saved.serverIP, c.host);
    EXPECT_EQ(saved.serverPort, c.port);
    EXPECT_EQ(saved.serverContext, c.context);
    EXPECT_EQ(saved.loginID, "olduser");
    // The migrated entry has to be marked in use, as loading skips entries that are not.
    EXPECT_EQ(saved.used, "1");
  }
}

// In the file, the long keys for host and port are ignored, so both stay empty although values are
// there. The short login key beside them is still read.
TEST_F(SettingsTest, MigrationReadsHostAndPortOfTheFileFromShortKeysOnly) {
  writeFile({{"com.quelor.lumbrae.mobile.server.ip", "10.5.5.5"},
             {"com.quelor.lumbrae.mobile.server.port", "9090"},
             {"com.quelor.mobile.loginid", "u"}});
  Session& data = Session::current();
  EXPECT_EQ(data.settings().serverIP(), "");
  EXPECT_EQ(data.settings().serverPort(), "");
  EXPECT_EQ(data.login().loginID(), "u");
}

TEST_F(SettingsTest, MigrationFillsWhatIsStillEmptyFromTheUserDefaults) {
  writeFile({{"com.quelor.mobile.loginid", "fromfile"}});
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  ASSERT_TRUE(defaults.setString("fromdefaults", "com.quelor.lumbrae.mobile.loginid"));
  // Unlike in the file, the long key for the host counts in the user defaults; the port below
  // comes from a short key.
  ASSERT_TRUE(defaults.setString("10.5.5.5", "com.quelor.lumbrae.mobile.server.ip"));
  ASSERT_TRUE(defaults.setString("9090", "com.quelor.mobile.server.port"));
  ASSERT_TRUE(defaults.setString("https", "com.quelor.mobile.server.protocol"));
  ASSERT_TRUE(defaults.setString("7", "com.quelor.mobile.bg.index"));
  // The session migrates when it is created, so the file and the defaults above had to be in place
  // first.
  Session& data = Session::current();
  // Both sources have a login id. The defaults fill what the file left empty, so they supply the
  // host, port, protocol and background but not this.
  EXPECT_EQ(data.login().loginID(), "fromfile");  // the file pass comes first
  EXPECT_EQ(data.settings().serverIP(), "10.5.5.5");
  EXPECT_EQ(data.settings().serverPort(), "9090");
  EXPECT_EQ(data.settings().serverProtocol(), "https");
  EXPECT_EQ(data.settings().clientBackgroundImageName(), "bg_7.png");
  // The older keys stay in the user defaults.
  EXPECT_EQ(defaults.stringForKey("com.quelor.lumbrae.mobile.server.ip").value_or(""), "10.5.5.5");
}

// A start on text that is no property list gives the defaults and, with no save called, leaves the
// same file as a first start: an empty server list and no general keys.
TEST_F(SettingsTest, UnreadableFileCountsAsNoSettings) {
  ASSERT_TRUE(platform::fs::makeDir(platform::fs::documentsDir()));
  ASSERT_TRUE(platform::fs::writeFileAtomic(Session::settingsFilePath(), "not a plist"));
  Session& data = Session::current();
  EXPECT_TRUE(data.settings().serverIP().empty());
  EXPECT_EQ(data.settings().serverTimeOut(), "60");
  Value expected = {{Session::kKeyConfig, {{Session::kKeyServerList, Value::array()}}}};
  EXPECT_EQ(readFile(), expected);
}

}  // namespace
}  // namespace nimbra
