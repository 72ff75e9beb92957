#pragma once
// The session: the client's one typed object of who is logged in where.
//
// It holds the active server and login, the configuration and login
// replies, the request queues and the databases of the active server and
// user, and the loaders that fill them. Everything outside core reaches it
// through Session::current(); it is made, and made anew for every test case,
// by core's MobileData (core/MobileData.h), which holds nothing else.
// Main thread, except where a function says otherwise.
//
// Every concern keeps its state in a part of its own with private fields,
// which the session holds and hands out or forwards to:
//   identity()      the device, the client's version and locale, the push
//                   token and the chat key (ClientIdentity)
//   settings()      the active server, the request time-out and the
//                   client's choices of the settings file (ClientSettings)
//   config()        the values of the configuration reply and the chat
//                   server in use (ServerConfig)
//   login()         the login entry, the challenge answers and the values of
//                   the login reply (LoginState)
//   push()          the remote notification being shown (PushMessage)
//   updateCheck()   what the update check found (UpdateCheck)
//   viewSettings()  the client's fixed view settings (ViewSettings)
//   flow()          the pattern lock's state and how the last session
//                   ended, for the login screens that follow (LoginFlow)
//   calendarAccess() whether the device calendar may be used
//                   (CalendarAccess)
//   scheduleHandOver() the person a new schedule entry is made for
//                   (ScheduleHandOver)
//                   (those ten in core/SessionState.h)
//   the loaders (core/SessionLoaders.h) and the list and page cache
//   (core/SessionListCache.h), which only the session itself changes and
//   which it forwards to.
// A part's fields keep the product's names: a value is read by its name
// and written by set<Name>, through the part's accessor, the same way
// everywhere: session.settings().serverIP(), session.login().setLoginID(id),
// session.config().resultServerVersion(). A new concern adds a part, never
// a public field.
//
// Texts are UTF-8 std::string. An empty text stands for "unset": every reader
// tests the length, and the settings file leaves out general keys that are
// empty.
//
// The implementation is split by concern:
//   Session.cpp             the session's start, queues
//   SessionSettings.cpp     the settings property list "Nimbra.plist"
//   SessionURLs.cpp         server URLs (as ServerUrl) and request settings
//   SessionStorage.cpp      folders under "PersistStore" and the databases
//   SessionBranding.cpp     show codes and push badge
//   SessionConfig.cpp, SessionLogin.cpp  configuration and login replies
//   SessionRelogin.cpp      silent re-login and replay
//   SessionPreload.cpp      session probe, current user and module preload
//                           (state in SessionLoaders)
//   SessionListCache.cpp    list replies and the list and page cache
//                           (state in ListCache, which owns "nimbra.db")
//   SessionOrganisation.cpp the user's own organisation tables: their
//                           hourly sync (state in OrganisationSync) and lookups
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ListData.h"
#include "core/SessionListCache.h"
#include "core/SessionLoaders.h"
#include "core/SessionOrganisation.h"
#include "core/SessionState.h"
#include "core/PageData.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace platform {
class DatabaseQueue;
class ViewController;
class KeyValueCache;
}  // namespace platform

namespace nimbra {
class NetAccessCache;
}

namespace nimbra {

class Session {
 public:
  // ---------------------------------------------------------------------
  // Creation
  // ---------------------------------------------------------------------

  // The session of this run, made by MobileData on first use.
  static Session& current();
  // A new random UUID text, upper-case 8-4-4-4-12: upload keys and unique
  // file names.
  static std::string GUIDString();

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---------------------------------------------------------------------
  // Client identity (core/SessionState.h)
  // ---------------------------------------------------------------------
  // The device, the client's version and locale, set when the object is
  // made, and the push token and chat key set when they arrive.
  ClientIdentity& identity() { return identity_; }
  const ClientIdentity& identity() const { return identity_; }

  // ---------------------------------------------------------------------
  // Active server, server configuration and login (core/SessionState.h)
  // ---------------------------------------------------------------------
  // The server entry in use, the request time-out and the client's choices
  // of the settings file.
  ClientSettings& settings() { return settings_; }
  const ClientSettings& settings() const { return settings_; }
  // The values of the configuration reply and the chat server in use.
  ServerConfig& config() { return config_; }
  const ServerConfig& config() const { return config_; }
  // The login entry, the challenge answers and the values of the login
  // reply and the user query.
  LoginState& login() { return login_; }
  const LoginState& login() const { return login_; }

  // The remote notification being shown, the update check's findings and
  // the fixed view settings (core/SessionState.h).
  PushMessage& push() { return push_; }
  const PushMessage& push() const { return push_; }
  UpdateCheck& updateCheck() { return updateCheck_; }
  const UpdateCheck& updateCheck() const { return updateCheck_; }
  ViewSettings& viewSettings() { return viewSettings_; }
  const ViewSettings& viewSettings() const { return viewSettings_; }

  // ---------------------------------------------------------------------
  // What screens hand to one another (core/SessionState.h)
  // ---------------------------------------------------------------------
  // The pattern lock's state and how the last session ended.
  LoginFlow& flow() { return flow_; }
  const LoginFlow& flow() const { return flow_; }
  // Whether the device calendar may be used.
  CalendarAccess& calendarAccess() { return calendarAccess_; }
  const CalendarAccess& calendarAccess() const { return calendarAccess_; }
  // The person a new schedule entry is made for.
  ScheduleHandOver& scheduleHandOver() { return scheduleHandOver_; }
  const ScheduleHandOver& scheduleHandOver() const { return scheduleHandOver_; }

  // ---------------------------------------------------------------------
  // Queues and storage
  // ---------------------------------------------------------------------
  // Requests of nearly every screen and of the loaders.
  const std::shared_ptr<platform::RequestQueue>& requestQueue() const { return requestQueue_; }
  // Requests of the workflow form screens.
  const std::shared_ptr<platform::RequestQueue>& tempRequestQueue() const { return tempRequestQueue_; }
  // The per-user database "nimbra.db" (held by the list cache) and the
  // per-server directory database; null until initDB().
  const std::shared_ptr<platform::DatabaseQueue>& dbQueue() const { return listCache_.database(); }
  const std::shared_ptr<platform::DatabaseQueue>& dbQueue_Old() const { return dbQueue_Old_; }

  // Sends a request on requestQueue through the server road (ServerCall),
  // which starts it at once; `done` runs once, on the main thread, with the
  // whole reply: read as `expect` says, with the session recovery on (a
  // "005" is renewed and replayed, and `done` hears the replay, or why there
  // is none, in reply.recovery). A caller keeps its own context in `done`.
  // Returns the call's id (for ServerCall::cancel).
  uint64_t addOperation(ServerRequest request, ServerCall::Completion done,
                        ServerReplyKind expect = ServerReplyKind::Json);
  // Cancels every request of requestQueue (logout clears everything).
  void stopOperation();

  // ---------------------------------------------------------------------
  // Loader state (session probe, module preload; kept in SessionLoaders)
  // ---------------------------------------------------------------------
  // The probe records, oldest first (see loadSpeedData).
  const platform::Value& clientSpeedData() const { return probe_.records(); }
  // The preload's entries, in the order of the login reply's modules.
  const std::vector<PreloadEntry>& clientLoadModuleData() const { return preload_.entries(); }
  // Entries ended in the current preload pass.
  int loadModuleDataCount() const { return preload_.finishedCount(); }

  // ---------------------------------------------------------------------
  // The end of a session (SessionLogin.cpp)
  // ---------------------------------------------------------------------
  // Ends the session because of `reason` (the server's words, "" for none):
  // posts "logout" from `sender`, and the logout hands the reason to the
  // login screen that follows. Only that reason is shown there: words an
  // earlier reply left pending belong to the session that ends. Main thread.
  void endSession(std::string reason, const void* sender);

  // ---------------------------------------------------------------------
  // Re-login state
  // ---------------------------------------------------------------------
  // A silent re-login or its replays are under way (ServerCall tells).
  bool isErrorLock() const { return isErrorLock_; }
  void setIsErrorLock(bool value) { isErrorLock_ = value; }

  // ---------------------------------------------------------------------
  // Settings property list "Nimbra.plist" (SessionSettings.cpp)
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
  // The settings as the file would hold them now, and the same applied
  // whole to the active server and login.
  SavedSettings savedSettings() const;
  void applySavedSettings(const SavedSettings& saved);
  // What a durable write tells its caller once it has landed (or not), on
  // the main thread.
  using StorageDone = std::function<void(platform::Result<void>)>;
  // Writes the general keys and the entry of the active server and login.
  // See the next.
  [[nodiscard]] platform::Result<void> saveClientData(StorageDone done = {});
  // Writes `dictionary` as the whole settings file, atomically, readable by
  // the owner only, on the background writer: the main thread never waits
  // for the disk, and the settings read back at once (readClientData reads
  // the writer's pending copy until the file has landed). Fails at once
  // when the dictionary cannot be written as a property list; `done`, when
  // given, tells whether the file was written (when not, it is unchanged).
  [[nodiscard]] platform::Result<void> saveClientData(const platform::Value& dictionary, StorageDone done = {});

  // ---------------------------------------------------------------------
  // Server URLs and request settings (SessionURLs.cpp)
  // ---------------------------------------------------------------------
  // Every builder returns a ServerUrl: each query value escaped exactly once
  // as a component, so "&", "=", "+" and "#" in a value cannot change the
  // query, and the session key a marked parameter written only when the
  // request is sent (so a replay renders it again with a renewed key).
  // Text is made only where a view takes an address as text (a page, a
  // picture): textOf() renders it with the key of the moment.

  // One query value escaped for a URL that is not escaped again as a whole:
  // characters no URL may hold raw become %XX (UTF-8 bytes), and so do "%",
  // "&", "=", "+" and "#"; everything else stays as given.
  static std::string escapeQueryValue(const std::string& value);

  // protocol://host[:port][/context]/ ; callers append a page.
  std::string getBaseServerURL() const;
  // Names the configured server and the chat host (from the configuration's
  // chat-server setting) as the only hosts whose certificates may be pinned
  // at first contact; every other host's certificate must verify.
  // getBaseServerURL() does it each time, and the configuration reply.
  void trustConfiguredServers() const;
  // The port of the chat server's stream.
  static constexpr int kChatPort = 5222;
  // A module list page: the method follows the module code and the detail.
  // (`type` is not used.)
  ServerUrl getListURL(const std::string& module, const std::string& scope,
                       const std::string& detail, const std::string& type,
                       const std::string& pageindex, const std::string& keyword) const;
  // A module page: an item page, a start page or a new-item page of the
  // module group `group`. (`type` is not used.)
  ServerUrl getPageURL(const std::string& group, const std::string& module,
                       const std::string& scope, const std::string& detail,
                       const std::string& type) const;
  ServerUrl getServerConfigURL() const;
  // A captcha image with a new random `r`, so it is never served from a cache.
  ServerUrl getAuthcodeImageURL() const;
  // A picture path served by the server's "downloadpic.do".
  ServerUrl getHeadUrlWithString(const std::string& value) const;
  // Target of multipart uploads and form posts.
  ServerUrl getUploadServerURL() const;
  // The conversation of a module item.
  ServerUrl getMessageListURL(const std::string& module, const std::string& scope,
                              const std::string& detail) const;
  // POST target of a message on a module item (the arguments are not used).
  ServerUrl getPostMessageURL(const std::string& module, const std::string& scope,
                              const std::string& detail) const;
  // The logout: client.do with the session key, under the context path.
  ServerUrl getLogoutURL() const;
  // Built on the base without the context path.
  ServerUrl getClearPushURL() const;
  // Hosts of the client's maker. The update page's host is a setting (see
  // checkVersionHost()); the server list's host is fixed.
  ServerUrl getCheckVersionURL() const;
  ServerUrl getConfigServerURL() const;

  static constexpr const char* kCheckVersionHost = "update.nimbra.example";
  static constexpr const char* kConfigServerHost = "servers.nimbra.example";
  // The update page's host ("host" or "host:port"): the user default
  // "checkversionhost" when set, else $NIMBRA_UPDATE_HOST, else
  // kCheckVersionHost. A demo or a test points it at the demo server.
  static constexpr const char* kDefaultsCheckVersionHost = "checkversionhost";
  static constexpr const char* kEnvCheckVersionHost = "NIMBRA_UPDATE_HOST";
  static std::string checkVersionHost();

  // "language-country" for the Accept-Language header.
  std::string acceptLanguage() const;
  // The time-out of the screens' requests: serverTimeOut in seconds.
  int requestTimeOut() const;
  // A GET of `url` with the settings every screen request carries
  // (Accept-Language, the serverTimeOut time-out, the certificate policy).
  // (For the server road, requestWith() below keeps the key apart.)
  platform::HttpRequest requestWithURL(const std::string& url) const;
  // Applies the same settings to a request made elsewhere.
  void applyRequestSettings(platform::HttpRequest& request) const;
  // A GET of `url` with the same settings, for the server road: the session
  // key stays a marked parameter, rendered when the request is sent (and
  // again, with a new key, when it is replayed). An address that arrives as
  // text (a page's link, a push, a QR code) is read with ServerUrl::fromText
  // first.
  ServerRequest requestWith(ServerUrl url) const;
  // `url` as text with the current session key, for a view that takes an
  // address as text (a web page, a picture).
  std::string textOf(const ServerUrl& url) const;

  // ---------------------------------------------------------------------
  // Local storage and the per-user database (SessionStorage.cpp)
  // ---------------------------------------------------------------------
  // Documents/PersistStore.
  static std::string persistStorePath();
  // A host, port or login id made into a single folder or file name that
  // stays inside its folder. Names that are already safe and hold no "%" are
  // kept exactly; otherwise "%", "/" and NUL become %XX, "." and ".." have
  // their dots escaped, and an empty name becomes "%". Distinct names never
  // share a folder.
  static std::string safeFolderName(const std::string& name);
  // "<ip>_<port>" or "<ip>", each part encoded as above and with "_" inside a
  // part escaped too, so two servers never share a name.
  std::string serverFolderName() const;
  // Moves the folder an earlier version made for this server under its
  // current name, when the names differ and no other server can own it.
  void adoptLegacyServerFolder() const;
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
  // The directory database as the last initDB() opened it: its queue, file
  // and server text "<ip>_<port>" (empty before any). Unlike the fields of
  // this object it may be read from any thread: the directory store's
  // queries run on background queues and ask for it at every operation.
  struct DirectoryDatabaseFile {
    std::shared_ptr<platform::DatabaseQueue> queue;
    std::string path;
    std::string serverText;
  };
  static DirectoryDatabaseFile openedDirectoryDatabase();
  // Creates the per-user tables and indexes and seeds SYNCINFO once, in one
  // transaction, on the background writer (work on the database asked for
  // later waits for it, or follows it there). Safe to run again on an
  // existing database. Fails at once when the database is not open;
  // `done`, when given, gets the outcome either way.
  [[nodiscard]] platform::Result<void> createData(StorageDone done = {});
  // Removes every stored schedule of the user (SCHEDULEDATA) in one
  // transaction, at logout. Fails when the database is not open or the
  // delete failed (nothing is then removed).
  [[nodiscard]] platform::Result<void> deleteScheduleData();

  // ---------------------------------------------------------------------
  // Show-content codes and push badge (SessionBranding.cpp); the
  // branding in views is widgets/Branding.h
  // ---------------------------------------------------------------------
  // The code by which the home's router picks the screen of a module or an
  // item (1 to 20; `scope` is not used).
  int getShowContent(const std::string& module, const std::string& scope,
                     const std::string& detail) const;
  // Tells the server to clear this user's push badge (in the background; the
  // reply is ignored) and, on servers of version 4.59 or later, sets the
  // application's icon badge to 0 through the registered
  // services::IconBadge (without one the badge is left alone).
  void clearPushBadge();
  // The client's own footer line, when the server names none.
  static std::string builtInFooterText();
  // The built-in default background.
  static constexpr const char* kDefaultBackground = "bg_1.png";
  static constexpr const char* kDefaultLogo = "logo.png";

  // ---------------------------------------------------------------------
  // Configuration and login replies (SessionConfig.cpp, SessionLogin.cpp)
  // ---------------------------------------------------------------------
  // User-default and cache keys of the session.
  static constexpr const char* kDefaultsJsonString = "jsonstring";      // raw login reply
  static constexpr const char* kDefaultsServerVersion = "serverversion";
  static constexpr const char* kDefaultsServerType = "servertype";      // "3" or "4"
  static constexpr const char* kCacheServerConfig = "serverconfig";     // raw configuration reply

  // Spreads a configuration reply over the fields above and the user
  // defaults "workflowview", "newschedule" and "preload"; keeps the raw
  // text under "serverconfig" in the per-user cache (when a login made
  // one) and fetches the server's welcome image, with the serverTimeOut
  // time-out. A text that is not a JSON object with a "config" object
  // changes nothing but the message; a non-empty "error" always becomes
  // the message.
  void analysisWithConfigJsonString(const std::string& text);
  // The same for the configuration request's reply as the server road read
  // it (its JSON, an error envelope too).
  void analysisWithConfigReply(const ServerReply& reply);
  // User-defaults key of this server's welcome image: "<ip>_<port>_bgimgforwelcome".
  std::string welcomeImageKey() const;
  // A "logo"/"bgimg" value as an absolute URL: unchanged when it begins
  // with "http", else the server's downloadpic.do with `fileid`.
  ServerUrl configImageURL(const std::string& value) const;
  // The per-user key-value cache: the request helper's own private cache,
  // one object with one rule for every key (the chosen settings never
  // expire). Null before the first login of the process made one.
  std::shared_ptr<NetAccessCache> privateCache() const;

  // The login request: fifteen parameters in their fixed order; login id
  // and password escaped so that any text survives the query.
  ServerUrl getLoginRequestURL() const;
  // Escapes everything but A-Z a-z 0-9 - . _ ~ as UTF-8 %XX.
  static std::string loginEscape(const std::string& value);
  // Reads a login (or module) reply: session key, modules, groups, quick-new
  // items, version, avatar and message. nullopt (no stored reply) counts as
  // an empty object. A reply without a session key and without modules
  // leaves the modules, groups, quick-new items and avatar as they were.
  void analysisWithLoginJsonString(const std::optional<std::string>& text);
  // The same for the login request's reply as the server road read it.
  void analysisWithLoginReply(const ServerReply& reply);
  // The seven built-in groups by module code ("1" workflow ... "7" others).
  static platform::Value defaultGroupForModule(int moduleCode);
  // The avatar rule: "" for "", unchanged for "http...", else downloadpic.do?url=.
  ServerUrl avatarURL(const std::string& headpic) const;

  // Server versions as numbers: the leading decimal number of the text
  // ("4.59" -> 4.59, "10.0" -> 10, "4.5.9" -> 4.5, "" -> 0).
  static double serverVersionNumber(const std::string& version);
  // version >= minimum, compared as decimal numbers ("4.59" counts for 4.59).
  static bool serverVersionAtLeast(const std::string& version, double minimum);
  // "4" for servers of version 4 or later, else "3".
  static std::string serverTypeForVersion(const std::string& version);
  // Before the login request: "servertype" (by the number of
  // resultServerVersion) and "serverversion" into the user defaults, which
  // the login analysis and the silent re-login read.
  void saveServerVersionDefaults() const;

  // ---------------------------------------------------------------------
  // Silent re-login and replay (SessionRelogin.cpp, over ServerCall)
  // ---------------------------------------------------------------------
  static constexpr int kReloginTag = ServerCall::kReloginTag;
  static constexpr int kReplayTag = ServerCall::kReplayTag;

  // The recovery as the request helper NetAccess hears it (its retry list
  // reads these texts); screens get it from addOperation instead.
  // A reply handler met the error number `errorNo`. For "005" on servers of
  // version 4.59 or later the session is renewed by a silent re-login and
  // `request` is sent again, whole, with the new key; `method` then runs once
  // with the replayed request (tag 120, user info "oldsession",
  // "newsession", "reconnectSuccess" "YES"/"NO") and its response. Callers
  // that meet "005" while a recovery runs wait for it and are replayed too.
  // Every recovery ends with a call: "NO" when the re-login failed, was
  // refused ("131"/"132", which also posts "logout") or the request carries
  // no session key. A "005" met inside such a call is ignored. An expired
  // `target` is not called; an empty one is not checked.
  void errorFixedWithErrorNO(const std::string& errorNo, const std::string& errorString,
                             const ServerRequest& request, std::weak_ptr<void> target,
                             platform::HttpCompletion method);
  // The same for a request made elsewhere: the session key it carries is
  // found in its URL or body and replaced there.
  void errorFixedWithErrorNO(const std::string& errorNo, const std::string& errorString,
                             const platform::HttpRequest& request, std::weak_ptr<void> target,
                             platform::HttpCompletion method);
  // The request of a reply as the screens' reply handlers read it: after a
  // recovery, tag 120 and the request's user info with "oldsession" (the
  // key it met "005" with), "newsession" (the key of its replay, "" when
  // there was none) and "reconnectSuccess" ("YES" when the replay was
  // answered, else "NO"). Any other reply gives its request unchanged.
  static platform::HttpRequest reconnectRequest(const ServerReply& reply);

  // ---------------------------------------------------------------------
  // Session probe, current user and module preload (SessionPreload.cpp)
  // ---------------------------------------------------------------------
  // Loaders that run without a screen and report through a completion.
  // Their requests go onto requestQueue with the serverTimeOut time-out; the
  // probe, list and page requests send no Accept-Language header and never
  // read the download cache. Completions run on the main thread.

  // Major number of a server version text ("4.59" -> 4, "10.1" -> 10,
  // "" -> 0). Version gates compare this number, never the text.
  static int serverMajorVersion(const std::string& version);

  // client.do?method=verifysession&verifyid=<session key>
  ServerUrl getServerVerifySessionKeyURL() const;
  // client.do?method=getuser&sessionkey=<session key>
  ServerUrl getServerGetUserURL() const;
  // One page of a module list: the method follows the module code and the
  // detail (getwf/getwfpages, getdoc/getdocpages, getadrpages, getlist),
  // with `pageindex` = page and `pagesize` = size; "keyword" when not empty,
  // "detailid" when the detail is neither empty, "0" nor "-1".
  ServerUrl getListURL(const std::string& module, const std::string& scope,
                       const std::string& detail, int page, int size,
                       const std::string& keyword) const;
  // A module page: an item page (`detailid`), a workflow start page, the
  // page of modules 11, 4, -2 and 5 (`detailid` as given) or a new-item page
  // (`quicknew` = the id of the module entry with this module and scope).
  ServerUrl getPageURL(const std::string& module, const std::string& scope,
                       const std::string& detail) const;

  using LoaderBlock = std::function<void()>;
  using ResultBlock = std::function<void(const std::optional<platform::Value>&)>;

  // Connection probe: asks the server whether the session key is valid and
  // keeps the timing in clientSpeedData (at most 11 records, oldest first;
  // "s" start, "e" end, "r" "1" a JSON reply arrived / "0" it failed). Each
  // reply updates the record made for its own request. `block` is always
  // called once its request ends.
  void loadSpeedData(LoaderBlock block);
  // Current user: on servers of version 4 and later fetches the user's id,
  // name and avatar (resultServerCurrentId/Name, resultServerHeaderUrl);
  // older servers call `block` at once. `block` is always called.
  void loadUserData(LoaderBlock block);
  // Offline preload: one pass over every list and page module of the login
  // reply (entries in clientLoadModuleData). Each list module fetches its
  // next page of 100 rows into LISTDATA, dropping rows of earlier passes
  // once the walk is past page 1; each page module fetches its page into
  // PAGEDATA. `block` is called once when every entry of the pass is done.
  void loadModuleData(LoaderBlock block);
  // One list page. The result: the reply object's keys (the rows converted
  // to the unified shape on servers before 4) plus "module", "scope" and
  // "detail"; nullopt when the request failed. `complete` is called for
  // this request only.
  void loadListData(const std::string& module, const std::string& scope,
                    const std::string& detail, int page, int size, ResultBlock complete);
  // One module page. The result: "module", "scope", "detail" (when not
  // empty), "response" (the page text) and "url"; nullopt when the request
  // failed or the server answered with an error envelope. Returns false, and
  // never calls `complete`, when no request was sent (empty URL or a server
  // before version 3).
  [[nodiscard]] bool loadPageData(const std::string& module, const std::string& scope,
                    const std::string& detail, ResultBlock complete);

  // Reply handlers of the loaders' requests: the probe of `serial`, the
  // current user's query.
  void loadSpeedDataDone(uint64_t serial, const platform::Value& reply);
  void loadSpeedDataFailed(uint64_t serial);
  void loadUserDataDone(const platform::Value& reply);

  // Preload entry types and the modules that take part.
  static bool isListModule(const std::string& module);
  static bool isPageModule(const std::string& module);

  // ---------------------------------------------------------------------
  // List replies and the list and page cache (SessionListCache.cpp)
  // ---------------------------------------------------------------------
  // Module lists reach the screens in one shape: {"list": [rows]} where a
  // row holds "image", "id", "subject", "isnew", "description", "time" (and
  // "old", the row as received, for rows converted from a 3.x server).

  // True when replies of this server already come in the unified shape
  // (server major version 4 or later).
  bool isUnifiedListServer() const;
  // The reply text as a dictionary in the unified shape; nullopt when the
  // text is empty or not a JSON object. (`group`, `scope`, `detail` and
  // `type` are not used.)
  std::optional<platform::Value> getListData(const std::string& group, const std::string& module,
                                             const std::string& scope, const std::string& detail,
                                             const std::string& type, const std::string& json) const;
  // A parsed list reply (an object) in the unified shape: unchanged on a
  // server of version 4 or later, else its 3.x rows converted into "list".
  platform::Value unifiedListReply(const std::string& module, platform::Value reply) const;
  // The rows of a parsed 3.x reply, converted: the list under the module's
  // 3.x key ("wfs", "docs", "userKvList" or "list"), empty when there is
  // none. (`scope` and `detail` are not used.)
  platform::Value getListDataFrom3X(const std::string& module, const std::string& scope,
                                    const std::string& detail, const platform::Value& data) const;
  // The same for a list of 3.x rows the caller gives up: each row moves
  // into its converted row's "old" instead of being copied there.
  platform::Value convert3XRows(const std::string& module, platform::Value rows) const;
  // The module's 3.x list key.
  static std::string listKeyFor3X(const std::string& module);
  // One 3.x row in the unified shape.
  platform::Value convert3XRow(const std::string& module, const platform::Value& row) const;

  // Stores unified rows in LISTDATA in one transaction, replacing a row
  // already stored for the same module, scope and item id. `flag` is the
  // sync stamp of the preload pass. False when the write failed (nothing is
  // then kept). (`detail` is not used.) Waits for the disk: the preload
  // stores its pages on the background writer instead.
  [[nodiscard]] platform::Result<void> updateListData(const std::string& module, const std::string& scope,
                                                      const std::string& detail, const std::string& flag,
                                                      const platform::Value& rows);
  // Stores one page in PAGEDATA, replacing the page of the same module,
  // scope and detail (an empty detail also replaces a null one). The URL is
  // kept without the session key it holds. An empty content changes
  // nothing. Fails when nothing was written.
  [[nodiscard]] platform::Result<void> updatePageData(const std::string& module, const std::string& scope,
                                                      const std::string& detail, const std::string& url,
                                                      const std::string& flag, const std::string& content);
  // The reads below go to the database's reader: they never wait for a
  // write and see what has been committed. A read that fails says why; it
  // never passes for an empty cache.
  //
  // Cached rows of the module and scope, narrowed by detail, subject LIKE
  // `keyword` (the whole pattern) and isnew, each when not empty.
  [[nodiscard]] platform::Result<int> getCount(const std::string& module, const std::string& scope,
                                               const std::string& detail, const std::string& keyword,
                                               const std::string& isnew);
  // Cached rows, newest time first; page 1 and up gives `size` rows from
  // row (page - 1) * size, page 0 (or less) every row.
  [[nodiscard]] platform::Result<std::vector<ListData>> getList(const std::string& module, const std::string& scope,
                                                                const std::string& detail, int page, int size,
                                                                const std::string& keyword);
  // The cached page of the module, scope and detail; every field empty when
  // there is none.
  [[nodiscard]] platform::Result<PageData> getPage(const std::string& module, const std::string& scope,
                                                   const std::string& detail);
  // The cached page asked for at `url` (a page URL as getPageURL gives it,
  // with any session key or none); every field empty when there is none.
  // Pages are kept under their URL without the key, so a page stored in
  // one session is found in the next; so are rows of older versions that
  // still hold their key.
  [[nodiscard]] platform::Result<PageData> getPageWithURL(const std::string& url);

  // ---------------------------------------------------------------------
  // The user's own organisation tables and schedule types
  // (SessionOrganisation.cpp; core/SessionOrganisation.h)
  // ---------------------------------------------------------------------
  // One sync cycle (main thread): asks which of the seven tables changed
  // since the stamps of SYNCINFO, downloads those and stores each in one
  // transaction. `complete` runs once, on the main thread, when every table
  // has ended its part, or at once when the question failed or its answer
  // cannot be read. A cycle still open is given up.
  void loadSyncData(std::function<void()> complete);
  OrganisationSync& organisation() { return organisation_; }
  const OrganisationSync& organisation() const { return organisation_; }
  // The flags of the current cycle ("0" ... "6" -> "1" once ended).
  const platform::Value& clientLoadSyncData() const { return organisation_.clientLoadSyncData(); }
  // Where the lookups read: this user's database and the global cache.
  organisation::Source organisationSource() const;

  // Lookups (any thread): a new list of the matching records in table
  // order; an empty filter matches everything, ids compare exactly and a
  // keyword is the record's like().
  std::vector<SyncInfoData> getSyncInfoArray() const;
  std::vector<SubCompanyData> getSubCompanyArray(std::string_view companyID, std::string_view supSubCompanyID,
                                                 std::string_view keyword) const;
  std::vector<DepartmentData> getDepartmentArray(std::string_view subCompanyID, std::string_view supDepartmentID,
                                                 std::string_view keyword) const;
  std::vector<UserData> getUserArray(std::string_view departmentID, std::string_view keyword) const;
  std::vector<GroupData> getGroupArray(std::string_view groupType, std::string_view userID,
                                       std::string_view keyword) const;
  // The keyword is tested on the member's person.
  std::vector<GroupMemberData> getGroupMemberArray(std::string_view groupID, std::string_view keyword) const;
  // Both compare exactly (letter case too). The schedule form asks with
  // neither: every type in table order.
  std::vector<ScheduleType> getScheduleTypeArray(std::string_view typeID, std::string_view name) const;
  // The first record whose id is `id`; none for an empty id or no match.
  std::optional<SubCompanyData> getSubCompanyData(std::string_view id) const;
  std::optional<DepartmentData> getDepartmentData(std::string_view id) const;
  std::optional<GroupData> getGroupData(std::string_view id) const;
  std::optional<UserData> getUserData(std::string_view id) const;
  // The first person named exactly `name`, in table order.
  std::optional<UserData> getUserID(std::string_view name) const;
  // The company (the table holds at most one); the id does not narrow it.
  std::optional<CompanyData> getCompanyData(std::string_view companyID = {}) const;

 private:
  ClientIdentity identity_;
  ClientSettings settings_;
  ServerConfig config_;
  LoginState login_;
  PushMessage push_;
  UpdateCheck updateCheck_;
  ViewSettings viewSettings_;
  LoginFlow flow_;
  CalendarAccess calendarAccess_;
  ScheduleHandOver scheduleHandOver_;
  std::shared_ptr<platform::RequestQueue> requestQueue_;
  std::shared_ptr<platform::RequestQueue> tempRequestQueue_;
  std::shared_ptr<platform::DatabaseQueue> dbQueue_Old_;
  bool isErrorLock_ = false;
  SessionProbe probe_;
  ModulePreload preload_;
  ListCache listCache_;
  OrganisationSync organisation_;
  void loadModuleListResult(uint64_t pass, const std::string& key,
                            const std::optional<platform::Value>& result);
  void loadModulePageResult(uint64_t pass, const std::string& key,
                            const std::optional<platform::Value>& result);
  // A page of a walk has been stored (or not): the entry moves on.
  void loadModuleListStored(uint64_t pass, const std::string& key, bool lastPage, bool stored);
  ServerRequest loaderRequest(ServerUrl url, bool acceptLanguage = false) const;
  // The analyses behind both forms: the parsed reply (anything that is not
  // an object counts as none) and, for the configuration, its text to keep.
  void analyseConfig(const platform::Value& reply, const std::string& text);
  void analyseLogin(platform::Value reply);
  // Downloads the welcome image at `url` into the user defaults under `key`.
  void fetchWelcomeImage(const std::string& url, const std::string& key);
  // The list and page URLs behind both forms of getListURL / getPageURL; a
  // null `group` matches a new-item page's module in any group.
  ServerUrl moduleListURL(const std::string& module, const std::string& scope,
                            const std::string& detail, const std::string& pageindex,
                            const std::string& pagesize, const std::string& keyword) const;
  ServerUrl modulePageURL(const std::string* group, const std::string& module,
                            const std::string& scope, const std::string& detail) const;

  // Only MobileData makes the session.
  friend class MobileData;
  Session();
  void init();

  // Late completions of the loaders' requests find nothing to call once
  // the object is gone.
  platform::WeakPtrFactory<Session> weakFactory_{this};
};

}  // namespace nimbra
