#pragma once
// What the home offers the screens above it: the screen of the module pages
// as the pages it hosts see it (MainViewDelegate, the conversation's and the
// picture page's hosts), the drawer's right panel (PersonalCentre), the
// screen the left menu hands modules to (MainViewHub), and the
// notifications by which pages ask for an item, a list reload or a native
// service (the login's hub observes them and hands them to the screen).
// The home implements these; the later subsystems call them.
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class Label;
class ViewController;
class WebView;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Notifications of the pages, which the login's hub observes and hands to
// the main screen
// ---------------------------------------------------------------------------
namespace notification {
// A list row (or a page link) asks the main screen to show an item page.
// Sender: the list; user info "group", "module", "scope", "type", "detail",
// "subject" (texts) and "data" (the row as the server sent it), each only
// when it has a value.
inline constexpr const char* kRefreshViewByList = "refreshViewByList";
// Item pages and lists to the main screen.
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
// kShowGetQRCode, kHideSpeech and kHideLoading: core/Services.h; the
// palette's kShowLoading, kProcessPalette and kPaletteVCForOld:
// home/services/Handwriting.h.
}  // namespace notification

// The user-defaults key telling the voice recorder and the palette where a
// finished result goes: "1" to the process screen in front, "0" to the
// page through the main screen.
inline constexpr const char* kStyleDefaultsKey = "style";

// ---------------------------------------------------------------------------
// The main screen as the pages it hosts see it
// ---------------------------------------------------------------------------

// Implemented by the home's screen of the module pages (MainView); the pages
// it embeds (the item page, the schedule) hold it weakly as their
// `mainDelegate`. Every operation is optional.
class MainViewDelegate {
 public:
  virtual ~MainViewDelegate() = default;
  // The title label of the screen's title bar, which an embedded page may
  // set; null when there is none.
  virtual std::shared_ptr<platform::Label> titleLabel() { return nullptr; }
  virtual void removeScheduleView() {}
};

// ---------------------------------------------------------------------------
// The module conversation inside the main screen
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

namespace notification {
// The main screen to the conversation: the photo it asked for, as
// {"imageData": JPEG bytes as a binary value}.
inline constexpr const char* kGetImageFromMain = "getImageFromMain";
// A person card, the chat screen or the conversation asks the main screen
// to press the drawer button of its title bar (no user info).
inline constexpr const char* kLeftBtnCall = "leftBtnCall";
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
// Module container: the centre of the chat, schedule and server-page modules
// ---------------------------------------------------------------------------
// Implemented by the home's MainViewController, which the drawer container
// makes when its view loads and hands out as its moduleContainer(). It
// keeps the module pages of the login; the registry's SchedulePage and
// ChatHomePage read them here.
class ScheduleScreen;
class ChatHome;

class ModuleContainer {
 public:
  virtual ~ModuleContainer() = default;
  // The schedule page and the chat home made so far, or null.
  virtual std::shared_ptr<ScheduleScreen> scheduleView() const = 0;
  virtual std::shared_ptr<ChatHome> perListVC() const = 0;
};

// ---------------------------------------------------------------------------
// The screen of the module pages: modules opened from the menu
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
// The full-size picture page inside the main screen
// ---------------------------------------------------------------------------
// The main screen's host of the picture page: the page's back button hands
// back the dictionary it was shown with. Implemented by the home's
// MainView.
class PicturePageHost {
 public:
  virtual ~PicturePageHost() = default;
  virtual void goBack(const platform::Value& dictionary) = 0;
};

}  // namespace nimbra::services
