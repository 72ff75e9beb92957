#pragma once
// The one process-wide data object of the client.
//
// MobileData holds the client's identity, the settings of the active server
// and login, what the configuration and login replies returned, the fields
// of the push being shown, the update-check results, flags that screens hand
// to one another, the two request queues most server requests run on and the
// two database queues of the active server and user. Screens read and write
// its fields directly, on the main thread.
//
// Texts are UTF-8 std::string. An empty text stands for "unset": every reader
// tests the length, and the settings file leaves out general keys that are
// empty.
//
// The implementation is split by concern:
//   MobileData.cpp          identity, creation, queues, screen hand-over list
//   MobileDataSettings.cpp  the settings property list "Nimbra.plist"
//   MobileDataURLs.cpp      server URLs and request settings
//   MobileDataStorage.cpp   folders under "PersistStore" and the databases
// Later concerns (show codes and branding, configuration/login replies,
// silent re-login, loaders, list and page cache) add their own .cpp files and
// fill in the sections marked below.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace platform {
class DatabaseQueue;
class ViewController;
}  // namespace platform

namespace nimbra {

// One server entry of the settings file: a server (protocol, host, port,
// context path) together with one login on it. Several entries may share a
// server when they hold different login ids.
struct ServerSettings {
  // Keys of an entry, in the fixed order the client reads and writes them.
  static constexpr const char* kServerID = "com.quelor.mobile.server.id";
  static constexpr const char* kServerName = "com.quelor.mobile.server.name";
  static constexpr const char* kServerProtocol = "com.quelor.mobile.server.protocol";
  static constexpr const char* kServerIP = "com.quelor.mobile.server.ip";
  static constexpr const char* kServerPort = "com.quelor.mobile.server.port";
  static constexpr const char* kServerContext = "com.quelor.mobile.server.context";
  static constexpr const char* kLoginID = "com.quelor.mobile.loginid";
  static constexpr const char* kLoginPassword = "com.quelor.mobile.loginpw";
  static constexpr const char* kLoginRememberMe = "com.quelor.mobile.rememberme";
  static constexpr const char* kLoginAutoLogin = "com.quelor.mobile.autologin";
  static constexpr const char* kLastSaved = "com.quelor.mobile.server.last";
  static constexpr const char* kUsed = "com.quelor.mobile.server.used";

  std::string serverID;
  std::string serverName;
  std::string serverProtocol;
  std::string serverIP;
  std::string serverPort;
  std::string serverContext;
  std::string loginID;
  std::string loginPassword;      // plain text; empty unless remember-me was on
  std::string loginRememberMe;    // "1" / "0"
  std::string loginAutoLogin;     // "1" / "0"
  std::string lastSaved;          // "%d-%d-%d", year-month-day without leading zeros
  std::string used;               // "1" for the entry in use

  // Reads an entry dictionary; missing or non-text members give "".
  static ServerSettings fromValue(const platform::Value& entry);
  // The entry dictionary with its twelve keys in order.
  platform::Value toValue() const;
  // The same server (protocol, host, port and context all equal).
  bool sameServer(const ServerSettings& other) const;
};

class MobileData {
 public:
  // ---------------------------------------------------------------------
  // Creation
  // ---------------------------------------------------------------------

  // The single instance, created on first use under a once-only guard.
  // Tests get a fresh instance per case through a platform reset hook.
  static MobileData& sharedInstance();
  // A new random UUID text, upper-case 8-4-4-4-12: upload keys and unique
  // file names.
  static std::string GUIDString();

  ~MobileData();
  MobileData(const MobileData&) = delete;
  MobileData& operator=(const MobileData&) = delete;

  // ---------------------------------------------------------------------
  // Client identity (set when the object is made)
  // ---------------------------------------------------------------------
  std::string clientType;       // "iPhone"
  std::string clientUDID;       // the device id
  std::string clientVersion;    // the bundle version
  std::string clientOS;         // system name
  std::string clientOSVersion;  // system version text
  std::string clientCountry;    // locale country code ("CN")
  std::string clientLanguage;   // first preferred language ("zh")
  std::string clientToken;      // push device token (lower-case hex), from the app delegate
  std::string clientKeyValua;   // from the chat server, read by the account switch

  // ---------------------------------------------------------------------
  // Active server (the in-use entry of the settings file)
  // ---------------------------------------------------------------------
  std::string serverID;
  std::string serverName;
  std::string serverProtocol;  // "http" or "https"
  std::string serverIP;        // host name or address
  std::string serverPort;      // "" when none
  std::string serverContext;   // context path, "" when none
  std::string serverTimeOut;   // whole seconds, "60" by default

  // ---------------------------------------------------------------------
  // Login entry
  // ---------------------------------------------------------------------
  std::string loginID;
  std::string loginPassword;    // plain; saved only with remember-me "1"
  std::string loginRememberMe;  // "1" / "0"
  std::string loginAutoLogin;   // "1" / "0"
  std::string loginAuthcode;    // challenge answers, never saved
  std::string loginDynapass;
  std::string loginTokenpass;

  // ---------------------------------------------------------------------
  // Client preferences (general keys of the settings file)
  // ---------------------------------------------------------------------
  std::string clientBackgroundImageName;  // "bg_<n>.png" or ""
  std::string clientCheckVersionPolicy;   // "0" by default

  // ---------------------------------------------------------------------
  // Values of the configuration reply
  // ---------------------------------------------------------------------
  std::string resultServerLogoUrl;
  std::string resultServerBgUrl;
  std::string resultServerVersion;
  std::string resultServerPageSize;
  std::string resultServerFootText;
  std::string resultServerShowCreate;
  std::string resultServerPreload;
  std::string resultServerCachetime;
  std::string orginOrlithServer;
  std::string version;  // sent to the update check
  std::string hrmbtnshow;
  std::string resultServerMessage;  // last "error" text of a reply
  std::string resultServerWelcomeText;
  std::string resultServerHeadText;
  std::string resultServerCompany;
  std::string resultServerShowRememberMe;
  std::string resultServerShowAutologin;
  std::string resultServerShowAccountSwitch;

  // ---------------------------------------------------------------------
  // Values of the login reply and the user query
  // ---------------------------------------------------------------------
  std::string resultServerSessionKey;
  platform::Value resultServerModules = platform::Value::array();
  platform::Value resultServerGroups = platform::Value::array();
  platform::Value resultServerCanNews = platform::Value::array();
  std::string resultServerHeaderUrl;
  std::string resultServerCurrentId;
  std::string resultServerCurrentName;

  // Chat server address in use (set by the instant-messaging engine).
  std::string orlithServer;

  // ---------------------------------------------------------------------
  // Push fields (from a remote notification)
  // ---------------------------------------------------------------------
  std::string resultPushMessage;
  std::string resultPushMessageFromID;
  std::string resultPushMessageToID;
  std::string resultPushMessageFromName;
  std::string resultPushMessageDetail;
  std::string resultPushMessageModule;
  std::string resultPushMessageScope;

  // ---------------------------------------------------------------------
  // Update-check results
  // ---------------------------------------------------------------------
  std::string resultCheckedClientName;
  std::string resultCheckedClientVersion;
  std::string resultCheckedClientDescription;
  std::string resultCheckedClientLog;
  std::string resultCheckedClientURL;

  // ---------------------------------------------------------------------
  // Fixed view settings (only the initialiser assigns them)
  // ---------------------------------------------------------------------
  std::string resultConfigScheduleView;  // "1"
  std::string resultConfigWorkflowView;
  std::string resultConfigWelcomeText;
  std::string resultConfigHeadText;
  std::string resultConfigFootText;
  std::string resultConfigRequestTimeOut;

  // ---------------------------------------------------------------------
  // Flags and markers that screens hand to one another
  // ---------------------------------------------------------------------
  bool isForgetPassword = false;
  bool isAlreadyShow = false;
  bool isLogOut = false;
  bool isChangeAccount = false;
  bool loadConfig = false;
  bool clientCanAccessToCalendar = false;
  bool clientShowAccessToCalendar = false;
  int type = 0;  // 111 after a logout

  // Schedule hand-over: the person a new schedule entry is made for.
  std::string ToUserName;
  std::string ToUserId;

  // ---------------------------------------------------------------------
  // Queues and storage
  // ---------------------------------------------------------------------
  // Requests of nearly every screen and of the loaders.
  std::shared_ptr<platform::RequestQueue> requestQueue;
  // Requests of the workflow form screens; when it runs empty the
  // hand-over list below is trimmed.
  std::shared_ptr<platform::RequestQueue> tempRequestQueue;
  // Controllers whose views sit straight on the window, kept alive here.
  std::vector<std::shared_ptr<platform::ViewController>> parentVCArr;
  // The per-user database "nimbra.db" and the per-server directory database;
  // null until initDB().
  std::shared_ptr<platform::DatabaseQueue> dbQueue;
  std::shared_ptr<platform::DatabaseQueue> dbQueue_Old;

  // Adds a request to requestQueue, which starts it at once; `done` runs on
  // the main thread. Returns the request's id on the queue.
  uint64_t addOperation(platform::HttpRequest request, platform::HttpCompletion done);
  // Cancels every request of requestQueue (logout clears everything).
  void stopOperation();
  // tempRequestQueue ran empty: keep only the newest three hand-over
  // controllers (newest first) once more than three are held.
  void queueFinish(platform::RequestQueue* queue = nullptr);

  // ---------------------------------------------------------------------
  // Loader state (session probe, current user, module preload)
  // ---------------------------------------------------------------------
  platform::Value clientSpeedData = platform::Value::array();
  platform::Value clientLoadSyncData = platform::Value::object();
  platform::Value clientLoadModuleData = platform::Value::object();
  std::function<void()> loadSpeedCallBack;
  std::function<void()> loadUserCallBack;
  std::function<void()> loadModuleCallBack;
  // Called with the result dictionary, or nullopt after a network failure.
  std::function<void(const std::optional<platform::Value>&)> loadListCallBack;
  std::function<void(const std::optional<platform::Value>&)> loadPageCallBack;
  int loadModuleDataCount = 0;

  // ---------------------------------------------------------------------
  // Re-login state
  // ---------------------------------------------------------------------
  std::string requestUrl;  // the failed request's URL, replayed after the re-login
  // The object to call back and its handler, which receives the replayed
  // request. A target that has gone away is not called.
  std::weak_ptr<void> requestDelete;
  platform::HttpCompletion method;
  bool isErrorLock = false;

  // ---------------------------------------------------------------------
  // Settings property list "Nimbra.plist" (MobileDataSettings.cpp)
  // ---------------------------------------------------------------------
  // General keys and the server list of the settings file.
  static constexpr const char* kKeyRequestTimeOut = "com.quelor.mobile.server.requesttimeout";
  static constexpr const char* kKeyBackground = "com.quelor.mobile.bg";
  static constexpr const char* kKeyCheckVersionPolicy = "com.quelor.mobile.check.version.policy";
  static constexpr const char* kKeyConfig = "com.quelor.mobile.config";
  static constexpr const char* kKeyServerList = "com.quelor.mobile.config.server";

  // Documents/Nimbra.plist.
  static std::string settingsFilePath();
  // The file's dictionary; an empty object when it is missing or unreadable.
  static platform::Value readClientData();
  // The server entries of the file in order (the saved-account list).
  static std::vector<ServerSettings> savedServers();

  // Chooses the format of the file and loads it (the initialiser calls it).
  void loadClientData();
  // Loads the current format from the file's dictionary.
  void loadNewClientData(const platform::Value& dictionary);
  // Loads the older flat keys from the file and then the user defaults.
  void loadOldClientData();
  // Writes the general keys and the entry of the active server and login.
  void saveClientData();
  // Writes `dictionary` as the whole settings file, atomically, readable by
  // the owner only. A failed write is ignored.
  void saveClientData(const platform::Value& dictionary);

  // ---------------------------------------------------------------------
  // Server URLs and request settings (MobileDataURLs.cpp)
  // ---------------------------------------------------------------------
  // Every builder returns the URL text, escaped exactly once: each query
  // value is escaped as a component, so "&", "=", "+" and "#" in a value
  // cannot change the query, and values without such characters come out as
  // the plain parameter texts.

  // protocol://host[:port][/context]/ ; callers append a page.
  std::string getBaseServerURL() const;
  // A module list page: the method follows the module code and the detail.
  // (`type` is not used.)
  std::string getListURL(const std::string& module, const std::string& scope,
                         const std::string& detail, const std::string& type,
                         const std::string& pageindex, const std::string& keyword) const;
  // A module page: an item page, a start page or a new-item page of the
  // module group `group`. (`type` is not used.)
  std::string getPageURL(const std::string& group, const std::string& module,
                         const std::string& scope, const std::string& detail,
                         const std::string& type) const;
  std::string getServerConfigURL() const;
  // A captcha image with a new random `r`, so it is never served from a cache.
  std::string getAuthcodeImageURL() const;
  // A picture path served by the server's "downloadpic.do".
  std::string getHeadUrlWithString(const std::string& value) const;
  // Target of multipart uploads and form posts.
  std::string getUploadServerURL() const;
  // The conversation of a module item.
  std::string getMessageListURL(const std::string& module, const std::string& scope,
                                const std::string& detail) const;
  // POST target of a message on a module item (the arguments are not used).
  std::string getPostMessageURL(const std::string& module, const std::string& scope,
                                const std::string& detail) const;
  // Built on the base without the context path.
  std::string getLogoutURL() const;
  std::string getClearPushURL() const;
  // Fixed hosts of the client's maker.
  std::string getCheckVersionURL() const;
  std::string getConfigServerURL() const;

  static constexpr const char* kCheckVersionHost = "update.nimbra.example";
  static constexpr const char* kConfigServerHost = "servers.nimbra.example";

  // "language-country" for the Accept-Language header.
  std::string acceptLanguage() const;
  // The time-out of the screens' requests: serverTimeOut in seconds.
  int requestTimeOut() const;
  // A GET of `url` with the settings every screen request carries
  // (Accept-Language, the serverTimeOut time-out, the certificate policy).
  // Hand it to addOperation().
  platform::HttpRequest requestWithURL(const std::string& url) const;
  // Applies the same settings to a request made elsewhere.
  void applyRequestSettings(platform::HttpRequest& request) const;

  // ---------------------------------------------------------------------
  // Local storage and the per-user database (MobileDataStorage.cpp)
  // ---------------------------------------------------------------------
  // Documents/PersistStore.
  static std::string persistStorePath();
  // A host, port or login id made into a single folder or file name that
  // stays inside its folder. Names that are already safe and hold no "%" are
  // kept exactly; otherwise "%", "/" and NUL become %XX, "." and ".." have
  // their dots escaped, and an empty name becomes "%". Distinct names never
  // share a folder.
  static std::string safeFolderName(const std::string& name);
  // "<ip>_<port>" or "<ip>" (encoded as above).
  std::string serverFolderName() const;
  std::string serverFolderPath() const;
  // PersistStore/<server>/<loginID>.
  std::string userFolderPath() const;
  // The directory database "<ip>_<port>_db.sqlite" in the server folder.
  std::string directoryDatabasePath() const;
  // "nimbra.db" in the user folder.
  std::string userDatabasePath() const;

  // Makes the folders and opens both database queues for the current
  // server and login, replacing any opened before.
  void initDB();
  // Creates the per-user tables and seeds SYNCINFO once, in one transaction.
  // Safe to run again on an existing database. False when it failed.
  bool createData();

  // ---------------------------------------------------------------------
  // Show-content codes, push badge and branding
  // ---------------------------------------------------------------------

  // ---------------------------------------------------------------------
  // Configuration and login replies
  // ---------------------------------------------------------------------

  // ---------------------------------------------------------------------
  // Silent re-login and replay
  // ---------------------------------------------------------------------

  // ---------------------------------------------------------------------
  // Session probe, current user and module preload
  // ---------------------------------------------------------------------

  // ---------------------------------------------------------------------
  // List and page cache
  // ---------------------------------------------------------------------

 private:
  MobileData();
  void init();
};

}  // namespace nimbra
