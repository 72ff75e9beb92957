#pragma once
// What the home screens (and the module content screens above them) need of
// the subsystems built later: one small interface per neighbouring
// subsystem, in a block named after it.
//
// The home may not include the headers of later subsystems (dependencies
// point down only), so each need is an interface here that the owning
// subsystem implements. An implementation is found in one of two ways:
//   - a service of the subsystem: in the registry, services::Registry::get<T>()
//     (core/Registry.h), filled at start by app/Wiring.cpp;
//   - an object the screens create as they go (a plain initialiser in the
//     subsystem): by class name through platform::ClassRegistry, under the
//     name given next to the interface, as a std::shared_ptr of the
//     interface type.
// An empty slot or an unregistered name means the feature is absent: the
// screens leave it out, nothing stands in for it.
//
// The drawer container's centre controllers ("MainView", "MainViewController",
// "WorkCenterViewController") and its two panels are the exception: the
// drawer and the login's hand-over create them uniformly with
// platform::ViewController as the registered base (core's
// services::classname), and their callers reach the interfaces below by a
// dynamic cast of the controller they hold.
//
// Records of later subsystems travel as they are: forward-declared here
// and read through the interface of their subsystem, or, where the home
// also writes them, as an interface the record implements.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace platform {
class Image;
class Label;
class View;
class ViewController;
class WebView;
struct Rect;
}  // namespace platform

namespace nimbra {
// The directory's person record (directory/QuelorPersonMode.h).
class QuelorPersonMode;
using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;
// The main title bar (widgets/MyNavBar.h).
class MyNavBar;
}  // namespace nimbra

namespace nimbra::services {

// ---------------------------------------------------------------------------
// List page: the paged module list the main screen hosts
// ---------------------------------------------------------------------------
// Implemented by the content's ListView, created by class name
// (classname::kListView). The main screen's router keeps one per module
// address, sets its address and keyword and asks it to show itself; the
// main screen's list hook reloads it after an item changed. The list posts
// notification::kRefreshViewByList to the main screen for rows that open as
// item pages.
class ListPage {
 public:
  virtual ~ListPage() = default;

  // The page's controller; its view goes into the current page container.
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The main screen: its navigation controller receives the person card.
  virtual void setMainVC(std::weak_ptr<platform::ViewController> mainVC) = 0;

  // The module address as one value (an unset part is set empty); the
  // keyword stays as it is.
  void setAddress(const ModuleAddress& address) {
    setType(address.type.value_or(""));
    setGroup(address.group.value_or(""));
    setModule(address.module.value_or(""));
    setScope(address.scope.value_or(""));
    setDetail(address.detail.value_or(""));
  }
  // The module address and the search keyword ("" means no search).
  virtual void setGroup(std::string group) = 0;
  virtual void setModule(std::string module) = 0;
  virtual void setScope(std::string scope) = 0;
  // The item id of the route; the list overwrites it with the row it opens.
  virtual void setDetail(std::string detail) = 0;
  virtual void setType(std::string type) = 0;
  virtual void setKeyword(std::string keyword) = 0;
  virtual std::string group() const = 0;
  virtual std::string module() const = 0;
  virtual std::string scope() const = 0;
  virtual std::string detail() const = 0;
  virtual std::string type() const = 0;
  virtual std::string keyword() const = 0;

  // Builds the page on the first call and lays it out on every call; with
  // `reload` it also loads the first page again, else it only redraws the
  // rows it has.
  virtual void showView(bool reload) = 0;
  // Starts a load: "1" the first page (replaces the rows), "2" the next
  // page (merges them), "3" the one row whose id is `detail` (refreshes it,
  // or drops it when the server no longer lists it).
  virtual void loadData(const std::string& range, const std::string& detail) = 0;
};

namespace classname {
inline constexpr const char* kListView = "ListView";
}  // namespace classname

namespace notification {
// A list row (or a page link) asks the main screen to show an item page.
// Sender: the list; user info "group", "module", "scope", "type", "detail",
// "subject" (texts) and "data" (the row as the server sent it), each only
// when it has a value.
inline constexpr const char* kRefreshViewByList = "refreshViewByList";
}  // namespace notification

// ---------------------------------------------------------------------------
// Contacts and person pickers
// ---------------------------------------------------------------------------
// The stand-alone person card ("UserViewController"), implemented by the
// contacts subsystem and created by class name. The module list pushes it
// onto the main screen's navigation controller for address-book rows on
// servers newer than 4.5.
class PersonCard {
 public:
  virtual ~PersonCard() = default;

  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The person's address: "detail" is the person's id; "group", "module",
  // "scope", "type", "subject" and "data" as the opener has them.
  virtual void setDictionary(const platform::Value& dictionary) = 0;
  // Asks the server for the person ("getuser") and fills the card.
  virtual void getUserInfomation() = 0;
};

namespace classname {
inline constexpr const char* kUserViewController = "UserViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Workflow
// ---------------------------------------------------------------------------
// The process screen of one workflow request ("ParentViewController"),
// implemented by the workflow subsystem and created by class name. Its
// openers (the module list, the page bridge, the push road) add its view to
// the application window themselves and keep it in MobileData::parentVCArr.
// The workflow alert settings screen is created by class name too
// (core's classname::kWorkFlowSettingViewController).
class ProcessScreen {
 public:
  virtual ~ProcessScreen() = default;

  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The request's address: "group", "module", "scope", "type", "detail",
  // optionally "subject", "processURL" and, from the module list, "data"
  // (the list row as the server sent it). The form tab shows the page
  // prefetched under "page_<group>_<module>_<scope>_<detail>_<type>" in the
  // global key-value cache instead of asking for it again.
  virtual void setDictionary(const platform::Value& dictionary) = 0;
  // The request's form page, used instead of the address built from the
  // dictionary.
  virtual void setWebURL(const std::string& url) = 0;
  // A downloaded PDF (file URL) to review with handwritten marks.
  virtual void showPDFView(const std::string& fileURL) = 0;
};

namespace classname {
inline constexpr const char* kParentViewController = "ParentViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Notifications the main screen observes from its pages
// ---------------------------------------------------------------------------
namespace notification {
// Item pages and lists to the main screen.
// kRefreshViewByList: with the list page above.
inline constexpr const char* kRefreshListByWeb = "refreshListByWeb";      // group, module, scope, type, detail, subject
inline constexpr const char* kRefreshViewByDetail = "refreshViewByDetail";  // group, module, scope, type, detail, subject
inline constexpr const char* kRefreshTitleBtnByDetail = "refreshTitleBtnByDetail";  // ... "leftButtonInfo", "rightButtonInfo"
// A page asks for a native service (the main screen answers through ItemPage).
inline constexpr const char* kShowAttachmentByWeb = "showAttachmentByWeb";  // "url"
inline constexpr const char* kShowPalette = "showPalette";                  // "function"
inline constexpr const char* kShowSpeech = "showSpeech";                    // "function", "uploadkey"
inline constexpr const char* kPlaySpeech = "playSpeech";                    // "uploadkey" or "data"
inline constexpr const char* kShowGetGps = "showGetGps";                    // "doSaveBlog"
inline constexpr const char* kShowMapView = "showMapView";                  // "showBlogLocation"
// kShowGetQRCode, kHideSpeech and kHideLoading: core/Services.h.
}  // namespace notification

// The user-defaults key telling the voice recorder and the palette where a
// finished result goes: "1" to the process screen in front, "0" to the
// page through the main screen.
inline constexpr const char* kStyleDefaultsKey = "style";

// ---------------------------------------------------------------------------
// The main screen as the pages it hosts see it
// ---------------------------------------------------------------------------

// Implemented by the home's main screen (MainView); the pages it embeds (the
// item page, the schedule) hold it weakly as their `mainDelegate`. Every
// operation is optional.
class MainViewDelegate {
 public:
  virtual ~MainViewDelegate() = default;
  // The title label of the main screen's title bar, which an embedded page
  // may set; null when there is none.
  virtual std::shared_ptr<platform::Label> titleLabel() { return nullptr; }
  virtual void removeScheduleView() {}
  virtual void logout() {}
  virtual void startTimer() {}
  virtual void stopTimer() {}
};

// ---------------------------------------------------------------------------
// Item page
// ---------------------------------------------------------------------------

// One server-rendered page: the page of a module item, addressed by group,
// module, scope, detail, type and subject, or a page at a given address.
// Implemented by content's DetailView; the main screen's router keeps one
// for every item page it shows, and its native services hand their results
// back through the answer operations below. Other screens (the push road,
// the workflow form) create a stand-alone one by class name.
class ItemPage {
 public:
  virtual ~ItemPage() = default;
  // The page's controller: its view goes into the main screen's container,
  // or the controller is presented.
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;

  // ---- Address ----
  // The whole address (an unset part is set empty).
  void setAddress(const ModuleAddress& address) {
    setGroup(address.group.value_or(""));
    setModule(address.module.value_or(""));
    setScope(address.scope.value_or(""));
    setDetail(address.detail.value_or(""));
    setType(address.type.value_or(""));
    setSubject(address.subject.value_or(""));
  }
  virtual void setGroup(const std::string& group) = 0;
  virtual void setModule(const std::string& module) = 0;
  virtual void setScope(const std::string& scope) = 0;
  virtual void setDetail(const std::string& detail) = 0;
  // "2" marks an item opened from a list.
  virtual void setType(const std::string& type) = 0;
  virtual void setSubject(const std::string& subject) = 0;
  // The parameters the caller wants kept with the page.
  virtual void initData(const platform::Value& info) = 0;

  // ---- Embedded in the main screen ----
  virtual void setMainDelegate(std::weak_ptr<MainViewDelegate> hub) = 0;
  // The main screen puts (or keeps) the page's view in `container` at
  // `frame`. This opens the page's load gate again: the next showView(true)
  // loads, whether or not the view left the window in between.
  virtual void placeInContainer(const std::shared_ptr<platform::View>& container,
                                const platform::Rect& frame) = 0;
  // The main screen's own left and right title buttons were pressed.
  virtual void leftButtonPressed() = 0;
  virtual void rightButtonPressed() = 0;

  // ---- Stand-alone ----
  // A page address to open instead of the module item.
  virtual void setWebURL(const std::string& url) = 0;
  // The title of the page's own title bar.
  virtual void setName(const std::string& name) = 0;
  // Builds the page's own title bar.
  virtual void showTitleView() = 0;

  // Builds the page's views and, with `load`, loads the page.
  virtual void showView(bool load) = 0;

  // ---- Answers to the page's requests ----
  // An uploaded drawing's key ("" after the drawing was cleared).
  virtual void processPalette(const std::string& key, const std::string& function) = 0;
  // An uploaded voice clip's key; `close` also closes the recorder.
  virtual void processSpeech(const std::string& key, const std::string& function, bool close) = 0;
  // The position as "longitude,latitude".
  virtual void processLocation(const std::string& location, const std::string& function,
                               bool close) = 0;
  // A scanned text.
  virtual void processQRCode(const std::string& text, const std::string& function) = 0;
};

namespace classname {
inline constexpr const char* kDetailView = "DetailView";
}  // namespace classname

// ---------------------------------------------------------------------------
// Person picker and server browse list
// ---------------------------------------------------------------------------

// A person chosen in the person picker.
struct PickedPerson {
  std::string uId;
  std::string name;
};

// Implemented by the screens that open a picker (the item page, the workflow
// form); the contacts' pickers call it when the user confirms. `type` tells
// how the choice was confirmed (0 or 2).
class SelectedPersonDelegate {
 public:
  virtual ~SelectedPersonDelegate() = default;
  // From the person picker.
  virtual void selectedPerson(const std::vector<PickedPerson>& persons, int type) {}
  // From the browse list: rows with "id" and "show1".
  virtual void selectedCommon(const platform::Value& rows, int type) {}
};

// The person picker (contacts' BrowserView). The opener adds the picker's
// view to its own and makes it a child controller. The link's fields at ":"
// say how it picks: 3 "0" single selection with field 4 the preset id,
// otherwise field 4 the preset ids separated by ",".
class PersonPicker {
 public:
  virtual ~PersonPicker() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<SelectedPersonDelegate> delegate) = 0;
  virtual void setUrlString(const std::string& link) = 0;
};

// The server browse-and-select list (contacts' QuelorCommonCtrl), presented
// by its opener; it reads its request and options from the link's fields at
// "@@TYLLKFGF@@".
class BrowseList {
 public:
  virtual ~BrowseList() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<SelectedPersonDelegate> delegate) = 0;
  virtual void setUrlString(const std::string& link) = 0;
};

namespace classname {
inline constexpr const char* kBrowserView = "BrowserView";            // PersonPicker
inline constexpr const char* kQuelorCommonCtrl = "QuelorCommonCtrl";  // BrowseList
}  // namespace classname

// ---------------------------------------------------------------------------
// Handwriting palette
// ---------------------------------------------------------------------------

// Implemented by the palette's openers (the item page, the main screen); the
// palette calls it.
class PaletteDelegate {
 public:
  virtual ~PaletteDelegate() = default;
  // The upload finished: the server's reply text (a JSON object).
  virtual void processDataFinished(const std::string& reply) = 0;
  virtual void show(const std::shared_ptr<platform::Image>& image) {}
};

// The handwriting palette (handwriting's DYPaletteViewController), presented
// modally by its opener.
class Palette {
 public:
  virtual ~Palette() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<PaletteDelegate> delegate) = 0;
  virtual void setUpLoadType(const std::string& type) = 0;
  // The state the main screen keeps from one opening to the next.
  virtual void setIsShowPaletteView(bool on) = 0;
  virtual void setPaletteDic(const platform::Value& drawing) = 0;
  virtual void setSetDic(const platform::Value& settings) = 0;
  virtual void setWordImgArray(const platform::Value& words) = 0;
};

namespace classname {
inline constexpr const char* kDYPaletteViewController = "DYPaletteViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Document viewer
// ---------------------------------------------------------------------------

// The attachment viewer (content's DocumentsViewController), created by
// class name by the screens that show an attachment and cannot include the
// content's headers (the main screen's attachment hook), and by the item
// page. Its openers wrap it in a new navigation controller and present that.
// Screens that offer PDF review set its delegate through the content's own
// header.
class DocumentViewer {
 public:
  virtual ~DocumentViewer() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // {"url": the address}
  virtual void setDownloadDict(const platform::Value& dict) = 0;
};

namespace classname {
inline constexpr const char* kDocumentsViewController = "DocumentsViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Organisation directory store
// ---------------------------------------------------------------------------

// The fields of a person record the people rows show ("" when unset).
struct PersonFields {
  std::string uId;
  std::string name;
  std::string title;
  std::string subCompanyName;
  std::string departmnetName;  // the record's own spelling
  std::string headUrl;         // avatar path on the server
  std::string mobile;
  std::string email;
  std::string loginid;
};

// Reads person records for the home's screens. In the registry.
class DirectoryPersons {
 public:
  virtual ~DirectoryPersons() = default;
  virtual PersonFields fields(const QuelorPersonMode& person) = 0;
};

// ---------------------------------------------------------------------------
// Contacts and person pickers
// ---------------------------------------------------------------------------

// The person actions of the contacts subsystem: call, SMS, chat, mail or a
// schedule entry with a colleague. Created by class name (kCallORMessage),
// one per people row.
class CallORMessage {
 public:
  static constexpr const char* kClassName = "CallORMessage";
  // What doSomethingWithString does with its text.
  enum Type { kCall = 1, kSMS = 2, kChat = 3, kMail = 4, kSchedule = 5 };

  virtual ~CallORMessage() = default;
  // The person the next action is for.
  virtual void setPersonMode(QuelorPersonModePtr person) = 0;
  // The screen whose navigation controller a chat is pushed on.
  virtual void setCurrentViewController(std::weak_ptr<platform::ViewController> controller) = 0;
  // Runs action `type` (1 to 5) with `text` (a number, login id, address or
  // name); the object answers an empty text itself.
  virtual void doSomethingWithString(const std::string& text, int type) = 0;
};

// ---------------------------------------------------------------------------
// Micro-blog
// ---------------------------------------------------------------------------

// A person of the micro-blog's attention list, as the people rows read and
// write it (the micro-blog's record implements it).
class AttentionModel {
 public:
  virtual ~AttentionModel() = default;
  virtual std::string userid() const = 0;
  virtual std::string username() const = 0;
  virtual std::string jobtitle() const = 0;
  virtual std::string subName() const = 0;
  virtual std::string deptName() const = 0;
  virtual std::string imageUrl() const = 0;
  // "1": not followed yet (the row offers "Add attention").
  virtual std::string isFoucus() const = 0;
  virtual void setIsFoucus(std::string value) = 0;
};

// The micro-blog's request helper. In the registry.
class MicroBlog {
 public:
  using Success = std::function<void(const platform::Value& reply)>;
  using Failure = std::function<void(const platform::Error& error)>;

  virtual ~MicroBlog() = default;
  // Posts `params` (with the micro-blog module's "module" and "scope" added)
  // to the micro-blog's operation page; `success` gets the reply's JSON
  // object, `failure` why there is none. Either may be called on another
  // thread than the main one. Callers leave the session key out: the helper
  // sends it as the request's marked key field (ServerRequest::
  // sessionKeyField), so a request replayed after a re-login carries the
  // renewed key and no copy of the key travels as text.
  virtual void statusesWithSuccess(Success success, Failure failure, platform::Value params) = 0;
};


// ---------------------------------------------------------------------------
// Module conversation: the conversation page of a module item
// ---------------------------------------------------------------------------
// The host of the conversation page (its `delegate`), implemented by the
// home's MainView; the conversation calls it. Both operations are optional.
class ConversationHost {
 public:
  virtual ~ConversationHost() = default;
  // A photo for the conversation: "camera" or "library" (other values do
  // nothing). The host posts notification::kGetImageFromMain with the
  // picture once the user has taken or picked one.
  virtual void openPhotoInMain(const std::string& source) {}
  // A head picture was tapped: the person card of `userId` (`subject` is
  // the person's name). The group, module and scope of the conversation
  // come along; the host does not need them.
  virtual void showUserView(const std::string& userId, const std::string& subject,
                            const std::string& group, const std::string& module,
                            const std::string& scope) {}
};

// The conversation of one module item ("MessageChatViewController"),
// implemented by the content subsystem and created by class name. The main
// screen's router makes one the first time it shows an item of the
// conversation module (code "12"), keeps it, puts its view into the current
// page container and, at every opening, sets the address and calls
// showView(true). `detail` is the item id, which is also the other person's
// user id; `subject` is the other person's name.
class ConversationPage {
 public:
  virtual ~ConversationPage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // Held weakly: the page never keeps the main screen alive.
  virtual void setDelegate(std::weak_ptr<ConversationHost> host) = 0;
  // The whole address (an unset part is set empty; the type is not used).
  void setAddress(const ModuleAddress& address) {
    setGroup(address.group.value_or(""));
    setModule(address.module.value_or(""));
    setScope(address.scope.value_or(""));
    setDetail(address.detail.value_or(""));
    setSubject(address.subject.value_or(""));
  }
  virtual void setGroup(const std::string& group) = 0;
  virtual void setModule(const std::string& module) = 0;
  virtual void setScope(const std::string& scope) = 0;
  virtual void setDetail(const std::string& detail) = 0;
  virtual void setSubject(const std::string& subject) = 0;
  // Opens (or opens again) the conversation; the router always passes true.
  virtual void showView(bool load) = 0;
};

namespace classname {
inline constexpr const char* kMessageChatViewController = "MessageChatViewController";
}  // namespace classname

namespace notification {
// The main screen to the conversation: the photo it asked for, as
// {"imageData": JPEG bytes as a binary value}.
inline constexpr const char* kGetImageFromMain = "getImageFromMain";
// A person card, the chat screen or the conversation asks the main screen
// to press the drawer button of its title bar (no user info).
inline constexpr const char* kLeftBtnCall = "leftBtnCall";
}  // namespace notification

// ---------------------------------------------------------------------------
// Organisation directory store: the sync and the in-memory directory cache
// ---------------------------------------------------------------------------
// Implemented by the directory subsystem (its "BrowserData" with the
// directory sync of the data object); in the registry. The main screen's
// hub calls it: reset() at its start, updateData() once a second, and
// loadSyncData() whenever the organisation tables are due for a refresh.
// Without one the hub's directory ticks do nothing and a due refresh counts
// as done at once.
class DirectorySync {
 public:
  virtual ~DirectorySync() = default;
  // Clears the state of the sync and cache state machine, so that the next
  // tick starts from the beginning, and keys the cache by the active server
  // ("<host>_<port>", or the host alone without a port).
  virtual void reset() = 0;
  // One tick of the state machine: starts the directory sync, then the
  // cache build, and starts over 3600 s after a completed sync. Returns at
  // once.
  virtual void updateData() = 0;
  // Asks the server which organisation tables changed and downloads what
  // it supports; `complete` runs once, on the main thread, when every table
  // is accounted for, or when the request failed.
  virtual void loadSyncData(std::function<void()> complete) = 0;
};

// ---------------------------------------------------------------------------
// Contacts: the person card inside the main screen
// ---------------------------------------------------------------------------
// The person card page ("UserView"), implemented by the contacts subsystem
// and created by class name. The main screen's router shows it for an
// address-book item (module "6", an item id of 1 or more); the stand-alone
// card is PersonCard above.
class PersonCardPage {
 public:
  virtual ~PersonCardPage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setModule(const std::string& module) = 0;
  virtual void setScope(const std::string& scope) = 0;
  // The person's user id.
  virtual void setDetail(const std::string& userId) = 0;
  // The person's dictionary, or null: the card then asks the server for the
  // person ("getuser" with the user id) before it builds itself.
  virtual void setUserData(const platform::Value& person) = 0;
  virtual void showView() = 0;
};

namespace classname {
inline constexpr const char* kUserView = "UserView";
}  // namespace classname

// ---------------------------------------------------------------------------
// Schedule: loads, automatic calendar syncs, the embedded view, the panel
// ---------------------------------------------------------------------------
// The schedule subsystem's services to the main screen's hub; in the
// registry. Without one the hub's schedule refresh counts as done at once
// and its calendar timers do nothing.
class ScheduleLoads {
 public:
  virtual ~ScheduleLoads() = default;
  // Requests the server's schedules from `start` to `end` ("yyyy-MM-dd") for
  // the schedule module (code "4") of the login; `complete` runs once, on
  // the main thread, after the reply has been processed or the request
  // failed.
  virtual void loadScheduleData(const std::string& start, const std::string& end,
                                std::function<void()> complete) = 0;
  // The automatic syncs to the device calendar and to the server, which
  // the hub's two 60 s timers run. Each reads the date of its last run in
  // NetAccess's private cache (NetAccess::kCacheSynToMobileLastDate,
  // kCacheSynToServerLastDate): a number of seconds since 1970, which the
  // hub sets to kDistantPast at the start of every login.
  virtual void synCalendarToMobile() = 0;
  virtual void synCalendarToServer() = 0;
};

// The date the hub stores as the last automatic syncs at its start ("long
// ago": the first timer runs a sync).
inline constexpr double kDistantPast = -62135596800.0;  // 0001-01-01 00:00:00 UTC

// The schedule month view embedded in the main screen: the object that
// implements ScheduleScreen also implements this. Its back button calls
// MainViewDelegate::removeScheduleView; its showView() installs the
// schedule's side panel as the right panel of the window's root drawer
// (at most two thirds of the screen width).
class EmbeddedSchedule {
 public:
  virtual ~EmbeddedSchedule() = default;
  virtual void setMainDelegate(std::weak_ptr<MainViewDelegate> hub) = 0;
  virtual void showView() = 0;
};

// The schedule module's side panel ("ScheduleRight": calendar sync actions
// and the automatic-sync switches), implemented by the schedule subsystem
// and created by class name. The personal centre shows its view in its
// function area, keeps the controller as a child and gives it the schedule
// view as both delegates.
class ScheduleSidePanel {
 public:
  virtual ~ScheduleSidePanel() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setFunctionDelegate(std::weak_ptr<platform::ViewController> scheduleView) = 0;
  virtual void setScheduleDelegate(std::weak_ptr<platform::ViewController> scheduleView) = 0;
};

namespace classname {
inline constexpr const char* kScheduleRight = "ScheduleRight";
}  // namespace classname

// ---------------------------------------------------------------------------
// Micro-blog: the location page and the attention lists
// ---------------------------------------------------------------------------
// The page that shows where a micro-blog entry was written ("MapView"), a
// web page inside the main screen, implemented by the micro-blog subsystem
// and created by class name; the router makes one for module "1001".
class MicroBlogLocationPage {
 public:
  virtual ~MicroBlogLocationPage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The location id of the entry.
  virtual void setMapDetail(const std::string& locationId) = 0;
  virtual void showView(bool load) = 0;
};

namespace classname {
inline constexpr const char* kMicroBlogMapView = "MapView";
// The lists of followed people and of followers: plain view controllers
// the personal centre pushes.
inline constexpr const char* kMyAttentionViewController = "MyAttentionViewController";
inline constexpr const char* kAttentionMeViewController = "AttentionMeViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Handwriting palette: what it posts
// ---------------------------------------------------------------------------
// The palette's notifications (the Palette and PaletteDelegate interfaces
// are above; its tool strips and the file helpers are the native page
// services' and widgets/DYUtility's).
namespace notification {
// The palette started an upload: {"label": the localised "Processing date"}.
inline constexpr const char* kShowLoading = "showLoading";
// The server answered the palette's delete request (the user cleared the
// drawing), no user info: kProcessPalette to the main screen's page when
// the user default kStyleDefaultsKey is not "1", else kProcessPaletteView
// to the process screen.
inline constexpr const char* kProcessPalette = "processPalette";
inline constexpr const char* kProcessPaletteView = "processPaletteView";
// The palette hands its state back when it closes: {"isShowPaletteView",
// "paletteDic", "setDic", "wordImgArray"}.
inline constexpr const char* kPaletteVCForOld = "paletteVCForOld";
}  // namespace notification

// ---------------------------------------------------------------------------
// Server page: a page of the server in a web view under a title bar
// ---------------------------------------------------------------------------
// Implemented by the content's WebViewController, created by class name
// (classname::kWebViewController). The work centre shows the server's home
// page in one; the module container builds one for every visit of a
// server-page module; the personal centre opens the user-centre and
// quick-create pages in one. The opener sets the address, the module and
// the title bar before it shows the page's view, and adds the bar to that
// view itself. Once its view has loaded the page observes
// notification::kWebViewStopLoading. After every load it hands its menus
// to the personal centre (PersonalCentre below).
class ServerPage {
 public:
  virtual ~ServerPage() = default;

  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The first page's address (already escaped), loaded when the view loads.
  virtual void setUrl(std::string url) = 0;
  virtual const std::string& url() const = 0;
  // The module entry the page belongs to (null for none).
  virtual void setModuleconfig(platform::Value moduleconfig) = 0;
  virtual const platform::Value& moduleconfig() const = 0;
  virtual void setMyNavBar(std::shared_ptr<MyNavBar> bar) = 0;
  virtual std::shared_ptr<MyNavBar> myNavBar() const = 0;
  // The page's web view (null until the view has loaded).
  virtual std::shared_ptr<platform::WebView> webView() const = 0;
};

namespace classname {
inline constexpr const char* kWebViewController = "WebViewController";
}  // namespace classname

namespace notification {
// Posted by the left menu at every press (no object, no user info): every
// server page stops loading, so a page left behind stops its requests.
inline constexpr const char* kWebViewStopLoading = "webviewstoploading";
}  // namespace notification

// ---------------------------------------------------------------------------
// Personal centre: the drawer's right panel
// ---------------------------------------------------------------------------
// Implemented by the home's RightViewController (core's
// classname::kRightViewController), found as the drawer container's right
// panel. The drawer refreshes it at every opening of the right panel; the
// left menu, the module container and the server pages tell it what the
// centre shows, so that its function area follows.
struct FunctionViewArgument {
  // The chat home or the schedule screen, for their side panels.
  std::shared_ptr<platform::ViewController> controller;
  // A server page's menus (an array of {"title", "icon", "url"}) and the
  // web view a tapped entry loads into; null and empty otherwise.
  platform::Value menuarray;
  std::shared_ptr<platform::WebView> web;

  bool empty() const { return !controller && menuarray.is_null() && !web; }
};

class PersonalCentre {
 public:
  virtual ~PersonalCentre() = default;

  // At every opening of the right panel, in this order.
  virtual void getSignStatus() = 0;
  virtual void reloadUserInfo() = 0;
  virtual void loadRightNumbers() = 0;
  // The function area for a module entry ({"module": "home"} for the work
  // centre), with what it shows beside it (empty for nothing).
  virtual void displayFunctionViewWithModule(const platform::Value& module,
                                             const FunctionViewArgument& otherArg) = 0;
  // A server-page module opened: a loading state until its page hands in
  // its menus; a page without menus takes the state away.
  virtual void addLodingviewOnfunctionView() = 0;
  virtual void removeLodingviewOnfunctionView() = 0;
};

// ---------------------------------------------------------------------------
// Main screen hub: modules opened from the menu
// ---------------------------------------------------------------------------
// Implemented by the home's MainView (core's classname::kMainView), the
// drawer container's centre controller for every module that is neither a
// server page nor one of the module container's screens. The left menu
// makes it the centre, then hands it the module entry.
class MainViewHub {
 public:
  virtual ~MainViewHub() = default;
  // A module entry of the login reply, as the menu lists it.
  virtual void navigationItemPressed(const platform::Value& entry) = 0;
};

// ---------------------------------------------------------------------------
// Chat: the chat home and its side panel
// ---------------------------------------------------------------------------
// The chat home ("PersonListViewController", tabs of recent chats, contacts,
// organisation and groups), implemented by the instant-messaging subsystem
// and created by class name. The module container creates one at load for
// the first chat module and registers it as NetAccess::perListVC; the left
// menu opens it on its first tab.
class ChatHome {
 public:
  virtual ~ChatHome() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // Switches to the tab of `tag` for the item at `itemIndex` of the tab
  // bar's items (index 0 with tag 0: the recent chats).
  virtual void itemBarlable(int itemIndex, int tag) = 0;
};

// The chat module's side panel ("RightSideDrawerViewController": create
// groups, broadcast, history, notifications), implemented by the
// instant-messaging subsystem and created by class name; the personal
// centre shows it beside the chat home.
class ChatPanel {
 public:
  virtual ~ChatPanel() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setPersonListVC(std::shared_ptr<platform::ViewController> chatHome) = 0;
};

namespace classname {
inline constexpr const char* kPersonListViewController = "PersonListViewController";
inline constexpr const char* kRightSideDrawerViewController = "RightSideDrawerViewController";
}  // namespace classname

// ---------------------------------------------------------------------------
// Schedule
// ---------------------------------------------------------------------------
// The schedule month view ("ScheduleView"), implemented by the schedule
// subsystem and created by class name. The module container creates one
// at load for the first schedule module (code "4") and registers it as
// NetAccess::scheduleView.
class ScheduleScreen {
 public:
  virtual ~ScheduleScreen() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // {"scope": the module's scope, "module": its code}.
  virtual void setModuleInfo(const platform::Value& moduleInfo) = 0;
};

namespace classname {
inline constexpr const char* kScheduleView = "ScheduleView";
}  // namespace classname

// ---------------------------------------------------------------------------
// Micro-blog
// ---------------------------------------------------------------------------
// The micro-blog home screen ("WeiboViewController"), implemented by the
// micro-blog subsystem and created by class name; the module container
// creates one at the first visit of a micro-blog module and keeps it.
class MicroBlogScreen {
 public:
  virtual ~MicroBlogScreen() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
};

// The micro-blog's module entry, read by the micro-blog's requests (its
// "module" and "scope"). Implemented by the micro-blog subsystem as a
// registry service (one per process); the module container hands it the
// entry it opens.
class MicroBlogModule {
 public:
  virtual ~MicroBlogModule() = default;
  virtual void setModuleconfig(const platform::Value& entry) = 0;
  virtual platform::Value moduleconfig() const = 0;
};

namespace classname {
inline constexpr const char* kWeiboViewController = "WeiboViewController";
}  // namespace classname


// ---------------------------------------------------------------------------
// Module content: the full-size picture page inside the main screen
// ---------------------------------------------------------------------------
// The main screen's host of the picture page: the page's back button hands
// back the dictionary it was shown with. Implemented by the home's
// MainView.
class PicturePageHost {
 public:
  virtual ~PicturePageHost() = default;
  virtual void goBack(const platform::Value& dictionary) = 0;
};

// The full-size picture page ("ShowBigView"), implemented by the content
// subsystem and created by class name. The main screen's router makes one
// for module "1000" and drops it when the user goes back.
class PicturePage {
 public:
  virtual ~PicturePage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // Held weakly: the page never keeps the main screen alive.
  virtual void setDelegate(std::weak_ptr<PicturePageHost> host) = 0;
  // Shows `data`'s "image" (PNG or JPEG bytes as a binary value), else
  // loads its "imageurl" (a server picture address). `mode` 1 is the one
  // way the main screen shows it: full size, fitted into the page.
  virtual void showView(int mode, const platform::Value& data) = 0;
};

namespace classname {
inline constexpr const char* kShowBigView = "ShowBigView";
}  // namespace classname

// ---------------------------------------------------------------------------
// Item page: the answer to the main screen's palette
// ---------------------------------------------------------------------------
// Implemented by content's DetailView next to ItemPage; the main screen
// calls it (on the item page it hosts) when the palette it opened for the
// page finished its upload: the page's function gets the reply, as the
// item page answers a palette of its own.
class PaletteReplyPage {
 public:
  virtual ~PaletteReplyPage() = default;
  // `reply` is the server's reply text (a JSON object, handed over as the
  // object); a function that is no plain name gets no answer.
  virtual void answerPaletteReply(const std::string& reply, const std::string& function) = 0;
};

}  // namespace nimbra::services
