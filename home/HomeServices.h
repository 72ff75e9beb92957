#pragma once
// What the home (the main screen and its hosted pages) and the module
// content screens need of their neighbours and of the subsystems built after
// them.
//
// These are interfaces only, one small block per neighbour, each saying who
// implements it and who calls it. Implementations are found in the same
// registry as the core's (services::Registry, keyed by type); screens of later
// subsystems are created by class name through platform::ClassRegistry under
// the constants next to their interface, registered with that interface as
// their base. An unregistered name or an empty slot means the feature is
// absent: the caller does nothing, nothing stands in for it.
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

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

}  // namespace nimbra::services
