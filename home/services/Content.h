#pragma once
// What the home needs of the module content (the generic list, the item
// page, the module conversation, the full-size picture, the document viewer
// and the server page): the interfaces content implements, each created by
// class name (platform::ClassRegistry) under the name beside it. An
// unregistered name means the page is absent and the home leaves it out.
#include <functional>
#include <memory>
#include <string>

#include "core/ModuleAddress.h"
#include "home/services/Home.h"
#include "platform/base/Value.h"

namespace platform {
class View;
class ViewController;
class WebView;
struct Rect;
}  // namespace platform

namespace nimbra {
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

  // The module address (group, module, scope, type, and the item id of
  // the route, which the list overwrites with the row it opens; the
  // subject is not the list's). The list keeps it with every part set: an
  // unset part is set empty. The keyword stays as it is.
  virtual void setAddress(const ModuleAddress& address) = 0;
  virtual ModuleAddress address() const = 0;
  // The search keyword ("" means no search).
  virtual void setKeyword(std::string keyword) = 0;
  virtual std::string keyword() const = 0;
  // Whether the last load failed (no server, an error page): the rows
  // shown are older than what was asked for.
  virtual bool lastLoadFailed() const { return false; }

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
  // The whole address; the page keeps it with every part set (an unset
  // part is set empty). Type "2" marks an item opened from a list.
  virtual void setAddress(const ModuleAddress& address) = 0;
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
// Module conversation: the conversation page of a module item
// ---------------------------------------------------------------------------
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
  virtual void setAddress(const ModuleAddress& address) = 0;
  // Opens (or opens again) the conversation; the router always passes true.
  virtual void showView(bool load) = 0;
};

namespace classname {
inline constexpr const char* kMessageChatViewController = "MessageChatViewController";
}  // namespace classname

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

// ---------------------------------------------------------------------------
// Full-size picture page
// ---------------------------------------------------------------------------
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

}  // namespace nimbra::services
