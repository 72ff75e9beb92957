#pragma once
// What the core and the shared widgets need of the subsystems built on top
// of them: the home (drawer, menus, main screen), the module content screens,
// the workflow screens, the organisation directory store and the chat
// engine, plus two things the shell and the UI layer plug in (the icon badge
// and the loading of server pictures).
//
// These are interfaces only. The core may not include the headers of the
// subsystems above it (dependencies point down only), so each is reached
// through an interface here that the owning subsystem implements; the
// implementations are found in the registry (core/Registry.h), filled at
// start by app/Wiring.cpp. The core calls them or posts the notifications
// named here, and never stands in for them: with an empty slot the core gets
// empty results and sends nothing.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/PackedValue.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/net/HttpClient.h"

namespace platform {
class Image;
class ImageView;
class ViewController;
}  // namespace platform

namespace nimbra {
// Records of the directory and the workflow (directory/QuelorPersonMode.h,
// workflow/pickers/WorkFlowSettingMode.h). The core only holds and passes them on;
// what it reads or sets on them goes through services::DirectoryServices.
class QuelorPersonMode;
class WorkFlowSettingMode;
using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;
using WorkFlowSettingModePtr = std::shared_ptr<WorkFlowSettingMode>;
}  // namespace nimbra

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Notifications between the core, the shared widgets and the screens
// ---------------------------------------------------------------------------
namespace notification {
// The silent re-login was refused: back to the login screen. Sender: the
// session; no user info. The home's main screen observes it.
inline constexpr const char* kLogout = "logout";
// After the first successful replay that follows an account switch.
inline constexpr const char* kRefreshUserInfo = "refreshUserInfo";
// The home's main screen observes these.
inline constexpr const char* kShowPushMessage = "showPushMessage";
inline constexpr const char* kShowGetQRCode = "showGetQRCode";  // user info "function"
inline constexpr const char* kHideLoading = "hideLoading";
inline constexpr const char* kProcessSpeech = "processSpeech";  // "uploadkey", "from"
inline constexpr const char* kHideSpeech = "hideSpeech";
// The module-item conversation observes this (ConversationSpeechMask).
inline constexpr const char* kHideSpeechToMessageView = "hideSpeechToMessageView";
// The approval-opinion panel of the workflow observes these.
inline constexpr const char* kGetSpeechLengh = "getSpeechLengh";        // "duration"
inline constexpr const char* kProcessSpeechView = "processSpeechView";  // "uploadkey"
inline constexpr const char* kDeleteSpeechView = "deleteSpeechView";
inline constexpr const char* kHideSpeechView = "hideSpeechView";
inline constexpr const char* kStopSpeech = "stopSpeech";
// Posted by the approval panel with {"uploadkey", "speechCallFunc"}.
inline constexpr const char* kSendSpeech = "sendSpeech";
// Workflow hosts of the zoomable picture view remove it on this.
inline constexpr const char* kShowHandWrittenViewIn = "showhandWrittenViewIn";
}  // namespace notification

// ---------------------------------------------------------------------------
// Plugged in by the shell and the UI layer
// ---------------------------------------------------------------------------

// The application's icon badge (the shell owns the application object).
class IconBadge {
 public:
  virtual ~IconBadge() = default;
  virtual void setApplicationIconBadgeNumber(int number) = 0;
};

// Loads a server picture into an image view (the UI layer's server-image
// loading). `placeholder` shows at once; null clears the view.
class ServerImageLoading {
 public:
  virtual ~ServerImageLoading() = default;
  virtual void setImageWithURL(const std::shared_ptr<platform::ImageView>& view,
                               const std::string& url,
                               const std::shared_ptr<platform::Image>& placeholder,
                               bool showBoard, bool showWaiting) = 0;
};

// ---------------------------------------------------------------------------
// Directory store and chat engine
// ---------------------------------------------------------------------------

// The per-server directory database and its person record. All calls may
// come from background threads: the directory's person lists
// (services::PersonLists) are built there.
class DirectoryServices {
 public:
  using PersonList = std::vector<QuelorPersonModePtr>;
  using WorkFlowList = std::vector<WorkFlowSettingModePtr>;

  virtual ~DirectoryServices() = default;

  // ---- the directory database ------------------------------------------
  // Creates the missing directory tables; fails with the reason.
  [[nodiscard]] virtual platform::Result<void> createTable() = 0;
  // Every person, by first pinyin letter, then name.
  virtual PersonList queryData() = 0;
  // The organisation tree: plain values only (nested "level", "name", "ID",
  // "Objects"), packed, as a whole directory's tree is large. Never null.
  virtual std::shared_ptr<const platform::PackedValue> queryOrganisationTree() = 0;
  virtual PersonList queryInformationByID(const std::string& personId) = 0;
  virtual PersonList queryInformationBydepartmentID(const std::string& departmentId) = 0;
  virtual PersonList querySubordinateByManagerName(const std::string& managerName) = 0;
  // Workflow types with their workflows attached.
  virtual WorkFlowList queryWorkFlowSettingArray() = 0;

  // ---- the person record ------------------------------------------------
  // A new empty record.
  virtual QuelorPersonModePtr newPerson() = 0;
  virtual std::optional<std::string> uId(const QuelorPersonMode& person) = 0;
  virtual void setUId(QuelorPersonMode& person, std::optional<std::string> id) = 0;
  virtual std::optional<std::string> name(const QuelorPersonMode& person) = 0;
  virtual std::optional<std::string> departmnetID(const QuelorPersonMode& person) = 0;
  // Seconds since 1970 of the last contact.
  virtual std::optional<double> date(const QuelorPersonMode& person) = 0;
  virtual void setDate(QuelorPersonMode& person, std::optional<double> date) = 0;
  // The record's keyed archive (a JSON object) and back; null for an
  // archive that is not an object.
  virtual platform::Value archivePerson(const QuelorPersonMode& person) = 0;
  virtual QuelorPersonModePtr unarchivePerson(const platform::Value& archive) = 0;

  // ---- the workflow record ----------------------------------------------
  virtual std::optional<long long> dsporder(const WorkFlowSettingMode& node) = 0;
};

// The directory's person lists of the session: the own record, the
// colleagues and subordinates, every person with its search index, the
// organisation tree, the workflow types and the archives of recently
// contacted people. The directory owns them (directory/PersonLists.h) and
// makes them in the background from its store; this is what the floors
// below it need of them: the request helper ends and starts them with the
// session, the home starts their jobs, the workflow reads its types. Main
// thread.
class PersonLists {
 public:
  using WorkFlowList = DirectoryServices::WorkFlowList;

  virtual ~PersonLists() = default;

  // A new session (every login, account switch and logout, after
  // cancelAll()): a new empty own record and empty lists.
  virtual void reset() = 0;
  // The session ends: no own record, no observers; replies of jobs queued
  // so far are dropped and jobs queued from now on start from an unknown
  // own record.
  virtual void cancelAll() = 0;
  // Waits (real time) until every job queued so far has run and, when
  // called on the main thread, its reply too; false when it did not.
  virtual bool waitForJobs(double timeout) = 0;

  virtual QuelorPersonModePtr myPersonMode() const = 0;
  virtual WorkFlowList workFlowArray() const = 0;
  // The jobs: the own record with the colleagues and subordinates (by
  // `myID`, or from the user's cache), the whole directory's people and
  // tree, the workflow types. Each returns at once.
  virtual void getWorkMateArrayAndsubordinateArrayWithmyID(const std::string& myID, bool fromCache) = 0;
  virtual void getOrgArraAndPersonArrayFromCache(bool fromCache) = 0;
  virtual void getWorkFlowArray() = 0;
};

// The chat engine ("MessageData", the process-wide chat manager).
class ChatEngine {
 public:
  virtual ~ChatEngine() = default;

  // Ends the chat session: offline and disconnected when logged in, a login
  // under way given up; the stream is torn down in every case.
  virtual void disconnect() = 0;
  // Drops any chat connection, sets up a new stream and starts connecting
  // it (the login follows asynchronously), with both reconnect counters back
  // at zero. Returns at once.
  virtual void loginMessgeServicer() = 0;
  // The sum of the unread counts of all recent chats, as a decimal text.
  virtual std::string checkAllunreadCount() = 0;

  // What a person card asks of the session before it opens a chat: the
  // chat opens at once while the session is online; otherwise the card
  // sets checkIsLogin, calls setupStream and connect, and opens the chat on
  // "startWeixinChat" (or tells why on "chatLoginFailed").
  // (An engine without a session answers offline and starts nothing.)
  virtual bool sessionIsOnline() const { return false; }
  virtual void setCheckIsLogin(bool wait) {}
  // A new stream (the one before is replaced; a running session stays
  // until disconnect).
  virtual void setupStream() {}
  // Starts connecting unless connecting or online (true then too); false,
  // with the reason posted, when no attempt can be made.
  virtual bool connect() { return false; }

  // ---- Forwarding a text to people chosen in the person picker ----------
  // An engine that cannot forward keeps these defaults: no own address, so
  // a forward sends nothing.

  // The own chat address ("login@domain/resource"); none before the first
  // connection attempt.
  virtual std::optional<std::string> ownChatAddress() const { return std::nullopt; }
  // Forwards a text of the user's own to the colleague at `jid`, one to
  // one whatever conversation it came from: his recent-chat row, the record
  // in his conversation and, while the session is online, the send, all
  // with one send time. `text` as shown (faces by name), `wireText` as
  // sent (faces as codes).
  virtual void forwardText(const std::string& jid, const std::string& text, const std::string& wireText) {}

  // Marks the conversation with `loginId` read.
  virtual void checkUnreadCount(const std::string& loginId) {}
};

namespace notification {
// Posted by the chat engine when its recent-chat list changed (no user
// info); the left menu refreshes the chat entry's badge.
inline constexpr const char* kAddBadgeView = "addBadgeView";
// Posted on the main queue once the chat session is online, for the person
// card that asked for a chat (checkIsLogin); object the chat engine.
inline constexpr const char* kStartWeixinChat = "startWeixinChat";
// Posted on the main queue when the session a person card waits for could
// not be made; userInfo {"reason": the reason in words}.
inline constexpr const char* kChatLoginFailed = "chatLoginFailed";
}  // namespace notification

// ---------------------------------------------------------------------------
// Home, menus and navigation
// ---------------------------------------------------------------------------

// The side-drawer container of the home. Its users (the menus, the module
// container, the server pages, the speech assistant, the push road) reach
// what it holds through this interface only, never through its class: the
// personal centre and the module container are the home's interfaces
// (home/services/Home.h), declared here so the drawer can hand them out.
class LeftMenu;
class PersonalCentre;
class ModuleContainer;

class SideDrawer {
 public:
  virtual ~SideDrawer() = default;
  // Both panels are set before the container's view loads.
  virtual void setLeftVC(std::shared_ptr<platform::ViewController> controller) = 0;
  virtual void setRightVC(std::shared_ptr<platform::ViewController> controller) = 0;
  virtual std::shared_ptr<platform::ViewController> LeftVC() const = 0;
  // The left panel as the module menu, or null when it is another screen.
  virtual std::shared_ptr<LeftMenu> menu() const = 0;
  // The centre controller shown now.
  virtual std::shared_ptr<platform::ViewController> MainVC() const = 0;
  // When the centre shows the work centre, takes it back to its first page
  // (whatever it showed besides goes); any other centre is left as it is.
  virtual void workCentreToFirstPage() = 0;
  // True while a side panel is open.
  virtual bool isNavClick() const = 0;
  virtual void leftItemClick() = 0;
  virtual void rightItemClick() = 0;
  virtual void closeSideBar() = 0;
  // How far the centre moves aside for the left panel (206 list, 300 grid).
  virtual void setLeftSContentOffset(float offset) = 0;
  // The container itself, whose view holds the centre and the panels.
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The right panel as the personal centre, or null when it is another
  // screen.
  virtual std::shared_ptr<PersonalCentre> personalCentre() const = 0;
  // The module container the drawer made when its view loaded, or null
  // before.
  virtual std::shared_ptr<ModuleContainer> moduleContainer() const = 0;
  // Whether the centre shown is the work centre.
  virtual bool showsWorkCentre() const = 0;
  // Shows the centre controller of `className` (made by class name on first
  // use; a new work centre at every request) and closes the drawer. An
  // unregistered name changes nothing but the closing.
  virtual void showContentControllerWithModel(const std::string& className) = 0;
  // Shows the module container and opens `entry` (a module of the login
  // reply) in it; shows the main screen hub and hands it `entry`.
  virtual void openModule(const platform::Value& entry) = 0;
  virtual void openInHub(const platform::Value& entry) = 0;
};

// The left module menu.
class LeftMenu {
 public:
  virtual ~LeftMenu() = default;
  // 1 the list menu, 2 the grid menu.
  virtual void changeLeftNavViewWithYType(int type) = 0;
  // Asks the server for the counts of every module again (at every opening
  // of the panel and when a push came); counts still out are dropped.
  virtual void loadAllBadge(bool reload) = 0;
};

// The home's main screen, observer of the shared notifications above.
class MainScreen {
 public:
  virtual ~MainScreen() = default;
  // "logout": resets the request helper, marks the logout in the data
  // object (type 111, isLogOut) and shows a new login screen.
  virtual void logout() = 0;
  virtual void showPushMessage(const platform::Value& userInfo) = 0;
  virtual void showGetQRCode(const platform::Value& userInfo) = 0;
  virtual void hideLoading() = 0;
  virtual void processSpeech(const platform::Value& userInfo) = 0;
  virtual void hideSpeech(const platform::Value& userInfo) = 0;
};

// ---------------------------------------------------------------------------
// Module content views and web bridge; workflow screens
// ---------------------------------------------------------------------------

// The host of the voice recorder (the module-item conversation).
class SpeechHost {
 public:
  virtual ~SpeechHost() = default;
  // {"speechData": MP3 bytes as a binary value}
  virtual void addSpeechData(const platform::Value& data) = 0;
  // Frame 0 to 3 of the play animation; -1 the still image.
  virtual void changeSpeechIcon(int frame) = 0;
  virtual void toHideRecord() = 0;
};

// The module-item conversation as observer of the voice recorder: the
// recorder posts "hideSpeechToMessageView" when it drops a recording or is
// closed in chat mode (sender: the recorder; no user info), and the
// conversation only hides its speech mask; the clip itself arrives through
// SpeechHost::addSpeechData.
class ConversationSpeechMask {
 public:
  virtual ~ConversationSpeechMask() = default;
  virtual void hideSpeechToMessageView(const platform::Value& userInfo) = 0;
};

// The paged picture viewer that hosts zoomable picture pages.
class PicturesViewer {
 public:
  virtual ~PicturesViewer() = default;
  // The loaded picture of page `index`; null while it loads or when out of range.
  virtual std::shared_ptr<platform::Image> imageAtIndex(size_t index) = 0;
  virtual void toggleControls() = 0;
};

// The approval-opinion panel of the workflow, observer of the recorder.
class ApprovalSpeechPanel {
 public:
  virtual ~ApprovalSpeechPanel() = default;
  virtual void getSpeechLengh(const platform::Value& userInfo) = 0;     // "duration"
  virtual void processSpeechView(const platform::Value& userInfo) = 0;  // "uploadkey"
  virtual void deleteSpeechView() = 0;
  virtual void hideSpeechView(const platform::Value& userInfo) = 0;
  virtual void stopSpeech() = 0;
};

// Wiring of the observers above: each notification reaches the screen's
// method while the screen lives, until the returned subscription ends (the
// screen keeps it as a member) or stopObserving() ends every observation
// made for it. A screen that has gone is never reached, and a new screen
// at its address is not taken for it.
platform::Subscription observeMainScreen(const std::shared_ptr<MainScreen>& screen);
platform::Subscription observeApprovalSpeechPanel(const std::shared_ptr<ApprovalSpeechPanel>& panel);
platform::Subscription observeConversationSpeechMask(
    const std::shared_ptr<ConversationSpeechMask>& conversation);
void stopObserving(const MainScreen* screen);
void stopObserving(const ApprovalSpeechPanel* panel);
void stopObserving(const ConversationSpeechMask* conversation);

// Class names under which the home's screens register their factories.
namespace classname {
inline constexpr const char* kMainView = "MainView";
inline constexpr const char* kMainViewController = "MainViewController";
inline constexpr const char* kWorkCenterViewController = "WorkCenterViewController";
inline constexpr const char* kSliderViewController = "SliderViewController";
inline constexpr const char* kLeftViewController = "LeftViewController";
inline constexpr const char* kRightViewController = "RightViewController";
inline constexpr const char* kLoginView = "LoginView";
// The workflow alert settings screen (a plain view controller), pushed by
// the settings and the personal centre; registered by the workflow.
inline constexpr const char* kWorkFlowSettingViewController = "WorkFlowSettingViewController";
// The schedule's auto-sync settings screen (a plain view controller that
// builds itself when its view loads: two switches, sync to the device
// calendar and sync to the server), pushed by the settings screen;
// registered by the schedule. Unregistered, the settings action does
// nothing.
inline constexpr const char* kScheduleAutoSynSettingViewController = "ScheduleAutoSynSettingViewController";
// The shell's settings screen, which the home's personal centre pushes;
// registered by the shell.
inline constexpr const char* kSettingView = "SettingView";
}  // namespace classname

}  // namespace nimbra::services
