#pragma once
// The small interfaces by which the home (the main screen and its pages) and
// the module content screens reach their neighbours and the subsystems built
// after them: the pages the main screen hosts, the person pickers of the
// contacts, the process screen of the workflow, the handwriting palette and
// the document viewer.
//
// Screens are created by class name through platform::ClassRegistry with the
// interface as the registered base (the constants sit next to each
// interface); an implementation reached through services::Registry is keyed
// by the interface type. A name nobody registered means the feature is
// absent: the caller leaves it out and nothing stands in for it.
//
// Everything here is called on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "core/Services.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Image;
class Label;
class View;
class ViewController;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Notifications the main screen observes from its pages
// ---------------------------------------------------------------------------
namespace notification {
// Item pages and lists to the main screen.
inline constexpr const char* kRefreshViewByList = "refreshViewByList";    // group, module, scope, type, detail, subject, data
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
  virtual ~MainViewDelegate();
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
  virtual ~ItemPage();
  // The page's controller: its view goes into the main screen's container,
  // or the controller is presented.
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;

  // ---- Address ----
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
  virtual ~SelectedPersonDelegate();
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
  virtual ~PersonPicker();
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<SelectedPersonDelegate> delegate) = 0;
  virtual void setUrlString(const std::string& link) = 0;
};

// The server browse-and-select list (contacts' QuelorCommonCtrl), presented
// by its opener; it reads its request and options from the link's fields at
// "@@TYLLKFGF@@".
class BrowseList {
 public:
  virtual ~BrowseList();
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<SelectedPersonDelegate> delegate) = 0;
  virtual void setUrlString(const std::string& link) = 0;
};

// ---------------------------------------------------------------------------
// Handwriting palette
// ---------------------------------------------------------------------------

// Implemented by the palette's openers (the item page, the main screen); the
// palette calls it.
class PaletteDelegate {
 public:
  virtual ~PaletteDelegate();
  // The upload finished: the server's reply text (a JSON object).
  virtual void processDataFinished(const std::string& reply) = 0;
  virtual void show(const std::shared_ptr<platform::Image>& image) {}
};

// The handwriting palette (handwriting's DYPaletteViewController), presented
// modally by its opener.
class Palette {
 public:
  virtual ~Palette();
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setDelegate(std::weak_ptr<PaletteDelegate> delegate) = 0;
  virtual void setUpLoadType(const std::string& type) = 0;
  // The state the main screen keeps from one opening to the next.
  virtual void setIsShowPaletteView(bool on) = 0;
  virtual void setPaletteDic(const platform::Value& drawing) = 0;
  virtual void setSetDic(const platform::Value& settings) = 0;
  virtual void setWordImgArray(const platform::Value& words) = 0;
};

// ---------------------------------------------------------------------------
// Process screen of a workflow request
// ---------------------------------------------------------------------------

// The process screen (workflow's ParentViewController). Its openers add its
// view to the application window themselves and keep the screen in
// MobileData::parentVCArr.
class ProcessScreen {
 public:
  virtual ~ProcessScreen();
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The request's address: "group", "module", "scope", "type", "detail",
  // optionally "subject", "processURL" and "data".
  virtual void setDictionary(const platform::Value& dictionary) = 0;
  // The form page to show instead of the one the address gives.
  virtual void setWebURL(const std::string& url) = 0;
};

// ---------------------------------------------------------------------------
// Document viewer
// ---------------------------------------------------------------------------

// Implemented by screens that open the viewer and offer a downloaded PDF for
// handwritten review (the process screen).
class DocumentsViewControllerDelegate {
 public:
  virtual ~DocumentsViewControllerDelegate();
  // `fileURL`: the downloaded PDF.
  virtual void showPDFView(const std::string& fileURL) = 0;
};

// The document viewer (content's DocumentsViewController): downloads one
// attachment and previews it. Its openers wrap it in a new navigation
// controller and present that.
class DocumentViewer {
 public:
  virtual ~DocumentViewer();
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // {"url": the address}
  virtual void setDownloadDict(const platform::Value& dict) = 0;
  virtual void setMyDelegate(std::weak_ptr<DocumentsViewControllerDelegate> delegate) = 0;
};

// Class names of the screens above.
namespace classname {
inline constexpr const char* kDetailView = "DetailView";                  // ItemPage
inline constexpr const char* kBrowserView = "BrowserView";                // PersonPicker
inline constexpr const char* kQuelorCommonCtrl = "QuelorCommonCtrl";      // BrowseList
inline constexpr const char* kDYPaletteViewController = "DYPaletteViewController";  // Palette
inline constexpr const char* kParentViewController = "ParentViewController";        // ProcessScreen
inline constexpr const char* kDocumentsViewController = "DocumentsViewController";  // DocumentViewer
}  // namespace classname

}  // namespace nimbra::services
