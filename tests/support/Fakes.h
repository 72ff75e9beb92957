#pragma once
// One recording fake per interface that tests stand in for: a screen or
// engine of a later subsystem, or the home's drawer, reached through the
// services registry or made by class name. Each records what it was asked,
// in fields a test reads; none decides anything of its own beyond what a
// field says (isNavClick follows the drawer's clicks, a chat count is a
// field).
//
// A screen made by class name is kept by the factory madeInto() gives, so a
// test reads the screens the code under test made:
//
//   std::vector<std::shared_ptr<RecordingProcessScreen>> screens;
//   registry.registerFactory<services::ProcessScreen>(
//       services::classname::kParentViewController, madeInto<services::ProcessScreen>(screens));
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/ContactsServices.h"
#include "core/Services.h"
#include "directory/QuelorPersonMode.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "home/services/Workflow.h"
#include "im/home/BroadcastScreen.h"
#include "im/home/ChatHomeHost.h"
#include "platform/base/NetworkReport.h"
#include "platform/base/Registrations.h"
#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "workflow/WorkflowServices.h"

namespace nimbra::test {

// A factory for the class registry that makes a `T` each time and keeps it
// in `made` (which must outlive the registration).
template <class Base, class T>
std::function<std::shared_ptr<Base>()> madeInto(std::vector<std::shared_ptr<T>>& made) {
  return [&made] {
    auto screen = std::make_shared<T>();
    made.push_back(screen);
    return screen;
  };
}

// The home's side-drawer container. A click opens its panel and a close
// shuts it, as isNavClick tells; every request is in `calls` in order.
class RecordingDrawer : public platform::ViewController, public services::SideDrawer {
 public:
  std::string className() const override { return "SliderViewController"; }
  void setLeftVC(std::shared_ptr<platform::ViewController> c) override {
    // The container builds its panels when its view loads: both must be
    // there by then.
    leftSetBeforeLoad = !isViewLoaded();
    left = std::move(c);
  }
  void setRightVC(std::shared_ptr<platform::ViewController> c) override {
    rightSetBeforeLoad = !isViewLoaded();
    right = std::move(c);
  }
  std::shared_ptr<platform::ViewController> LeftVC() const override { return left; }
  std::shared_ptr<services::LeftMenu> menu() const override { return std::dynamic_pointer_cast<services::LeftMenu>(left); }
  std::shared_ptr<platform::ViewController> MainVC() const override { return centre; }
  bool isNavClick() const override { return open; }
  void leftItemClick() override {
    calls.push_back("left");
    ++lefts;
    open = true;
  }
  void rightItemClick() override {
    calls.push_back("right");
    ++rights;
    open = true;
  }
  void closeSideBar() override {
    calls.push_back("close");
    ++closes;
    open = false;
  }
  void setLeftSContentOffset(float offset) override { offsets.push_back(offset); }
  void workCentreToFirstPage() override {
    calls.push_back("work centre first page");
    ++firstPages;
  }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  // No personal centre and no module container; nothing is shown or opened.
  std::shared_ptr<services::PersonalCentre> personalCentre() const override { return nullptr; }
  std::shared_ptr<services::ModuleContainer> moduleContainer() const override { return nullptr; }
  bool showsWorkCentre() const override { return false; }
  void showContentControllerWithModel(const std::string& className) override {
    calls.push_back("show " + className);
  }
  void openModule(const platform::Value&) override { calls.push_back("open module"); }
  void openInHub(const platform::Value&) override { calls.push_back("open in hub"); }

  std::shared_ptr<platform::ViewController> left, right, centre;
  bool leftSetBeforeLoad = false, rightSetBeforeLoad = false;
  bool open = false;
  std::vector<std::string> calls;
  int lefts = 0, rights = 0, closes = 0, firstPages = 0;
  std::vector<float> offsets;
};

// The workflow subsystem's process screen.
class RecordingProcessScreen : public platform::ViewController, public services::ProcessScreen {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const platform::Value& d) override {
    dictionary = d;
    dictionaries.push_back(d);
  }
  void setWebURL(const std::string& url) override { webURL = url; }
  void showPDFView(const std::string& fileURL) override { pdfs.push_back(fileURL); }

  platform::Value dictionary;  // the last one
  std::vector<platform::Value> dictionaries;
  std::string webURL;
  std::vector<std::string> pdfs;
};

// The item page: what it was told to show, in `calls` in order ("url
// <address>", "name <title>", "title view", "show and load" or "show"), and
// the answers the native services gave it, in `answers` in order
// ("palette <key> <function>", "speech <key> <function> close|open",
// "location <where> <function> close|open", "qr <text> <function>").
class RecordingItemPage : public platform::ViewController, public services::ItemPage {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setAddress(const ModuleAddress&) override {}
  void initData(const platform::Value&) override {}
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate>) override {}
  void placeInContainer(const std::shared_ptr<platform::View>&, const platform::Rect&) override {}
  void leftButtonPressed() override {}
  void rightButtonPressed() override {}
  void setWebURL(const std::string& url) override {
    webURL = url;
    calls.push_back("url " + url);
  }
  void setName(const std::string& n) override {
    name = n;
    calls.push_back("name " + n);
  }
  void showTitleView() override { calls.push_back("title view"); }
  void showView(bool load) override { calls.push_back(load ? "show and load" : "show"); }
  void processPalette(const std::string& key, const std::string& function) override {
    answers.push_back("palette " + key + " " + function);
  }
  void processSpeech(const std::string& key, const std::string& function, bool close) override {
    answers.push_back("speech " + key + " " + function + (close ? " close" : " open"));
  }
  void processLocation(const std::string& where, const std::string& function, bool close) override {
    answers.push_back("location " + where + " " + function + (close ? " close" : " open"));
  }
  void processQRCode(const std::string& text, const std::string& function) override {
    answers.push_back("qr " + text + " " + function);
  }

  std::string webURL, name;
  std::vector<std::string> calls;
  std::vector<std::string> answers;
};

// The attachment viewer: the payload it was given.
class RecordingDocumentViewer : public platform::ViewController, public services::DocumentViewer {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDownloadDict(const platform::Value& d) override { downloadDict = d; }
  platform::Value downloadDict;
};

// The chat engine: logins counted, the unread count a field.
// Each forward is recorded in `forwards`.
class RecordingChatEngine : public services::ChatEngine {
 public:
  void disconnect() override { ++disconnects; }
  void loginMessgeServicer() override { ++logins; }
  std::string checkAllunreadCount() override { return unread; }
  bool sessionIsOnline() const override { return online; }
  void setCheckIsLogin(bool wait) override { calls.push_back(wait ? "setCheckIsLogin:YES" : "setCheckIsLogin:NO"); }
  void setupStream() override { calls.push_back("setupStream"); }
  bool connect() override {
    calls.push_back("connect");
    return connects;
  }
  void checkUnreadCount(const std::string& loginId) override { calls.push_back("checkUnreadCount:" + loginId); }

  std::optional<std::string> ownChatAddress() const override { return ownAddress; }
  void forwardText(const std::string& jid, const std::string& text, const std::string& wireText) override {
    forwards.push_back(jid + " " + text + " " + wireText);
  }

  std::string unread = "0";
  int logins = 0, disconnects = 0;
  // The session as the person cards see it, and what they asked, in order.
  bool online = false;
  bool connects = true;
  std::vector<std::string> calls;
  std::optional<std::string> ownAddress;
  // Each forward: "<jid> <text> <wire text>".
  std::vector<std::string> forwards;
};

// The person picker: the link and the delegate its opener hands it; a test
// answers as the picker through `delegate`.
class RecordingPicker : public platform::ViewController, public services::PersonPicker {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::SelectedPersonDelegate> d) override { delegate = std::move(d); }
  void setUrlString(const std::string& link) override { urlString = link; }
  std::weak_ptr<services::SelectedPersonDelegate> delegate;
  std::string urlString;
};

// The server browse list, the same way.
class RecordingBrowseList : public platform::ViewController, public services::BrowseList {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::SelectedPersonDelegate> d) override { delegate = std::move(d); }
  void setUrlString(const std::string& link) override { urlString = link; }
  std::weak_ptr<services::SelectedPersonDelegate> delegate;
  std::string urlString;
};

// The chat screens that open the person picker for a purpose (broadcast
// composer, group pages, one-to-one chat information, conversation, chat
// drawer): every call in `calls`, in order.
class RecordingChatScreen : public contacts::BroadcastComposer,
                            public contacts::GroupMembersPage,
                            public contacts::SingleChatInfoPage,
                            public contacts::ConversationScreen,
                            public contacts::ChatDrawer {
 public:
  static std::string joined(const contacts::LoginIds& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
  }
  contacts::LoginIds& loginIdArr() override { return recipients; }
  void removePopoveController(bool animated, const std::string& style) override {
    calls.push_back("removePopoveController " + std::string(animated ? "YES" : "NO") + " '" + style + "'");
  }
  void addGroupLeaguers(const contacts::LoginIds& ids) override { calls.push_back("addGroupLeaguers " + joined(ids)); }
  void removePopoveController() override { calls.push_back("removePopoveController"); }
  void creatChatRoom(const contacts::LoginIds& ids, const std::string& roomStyle) override {
    calls.push_back("creatChatRoom " + joined(ids) + " " + roomStyle);
  }
  void removePopoveController(bool animated) override {
    calls.push_back("removePopoveController " + std::string(animated ? "YES" : "NO"));
  }
  std::string pasteWord() const override { return word; }
  std::string getSendMsg(const std::string& text) const override { return "<" + text + ">"; }
  void removePopove() override { calls.push_back("removePopove"); }

  contacts::LoginIds recipients;
  std::string word;
  std::vector<std::string> calls;
};

// The discussion naming screen, as the picker sets it up.
class RecordingDiscussionNaming : public platform::ViewController, public contacts::DiscussionNaming {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setRoomStyle(const std::string& style) override { roomStyle = style; }
  void setLoginIdArr(std::shared_ptr<contacts::LoginIds> ids) override { loginIds = std::move(ids); }
  void setBrowserVC(std::weak_ptr<contacts::DiscussionHost> picker) override { browser = std::move(picker); }
  void setPersonListVC(std::weak_ptr<platform::ViewController> list) override { personList = std::move(list); }

  std::optional<std::string> roomStyle;
  std::shared_ptr<contacts::LoginIds> loginIds;
  std::weak_ptr<contacts::DiscussionHost> browser;
  std::weak_ptr<platform::ViewController> personList;
};

// The picker hosting the discussion naming screen: every call in `calls`.
class RecordingDiscussionHost : public contacts::DiscussionHost {
 public:
  void removePopoveController() override { calls.push_back("removePopoveController"); }
  void goBackPersonListVC() override { calls.push_back("goBackPersonListVC"); }
  std::vector<std::string> calls;
};

// The handwriting palette: what its opener hands it; a test answers as the
// palette through `delegate`.
class RecordingPalette : public platform::ViewController, public services::Palette {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDelegate(std::weak_ptr<services::PaletteDelegate> d) override { delegate = std::move(d); }
  void setUpLoadType(const std::string& t) override { uploadType = t; }
  void setIsShowPaletteView(bool on) override { showPaletteView = on; }
  void setPaletteDic(const platform::Value& v) override { paletteDic = v; }
  void setSetDic(const platform::Value& v) override { setDic = v; }
  void setWordImgArray(const platform::Value& v) override { wordImgArray = v; }
  void setUploadKey(const std::string& key) override { uploadKey = key; }

  std::weak_ptr<services::PaletteDelegate> delegate;
  std::optional<std::string> uploadType, uploadKey;
  std::optional<bool> showPaletteView;
  std::optional<platform::Value> paletteDic, setDic, wordImgArray;
};

// The loader of server pictures: each request kept, nothing fetched.
class RecordingServerImageLoading : public services::ServerImageLoading {
 public:
  struct Load {
    std::weak_ptr<platform::ImageView> view;
    std::string url;
    bool showBoard = false, showWaiting = false;
  };
  void setImageWithURL(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                       const std::shared_ptr<platform::Image>&, bool showBoard, bool showWaiting) override {
    loads.push_back({view, url, showBoard, showWaiting});
  }
  std::vector<Load> loads;
};

// The directory's avatars: the last build's dictionary (`last`) and the
// one made from the whole list (`all`, each making counted).
class RecordingDirectoryAvatars : public services::DirectoryAvatars {
 public:
  std::shared_ptr<const services::AvatarDictionary> dict() override { return last; }
  std::shared_ptr<const services::AvatarDictionary> getDictionary() override {
    ++built;
    return all;
  }
  std::shared_ptr<const services::AvatarDictionary> last = std::make_shared<services::AvatarDictionary>();
  std::shared_ptr<const services::AvatarDictionary> all =
      std::make_shared<services::AvatarDictionary>(services::AvatarDictionary{{"1", "/a"}});
  int built = 0;
};

// The handwritten review: what it was given to mark up, and the result a
// test sets for its confirm (`result`).
class RecordingReviewView : public services::ReviewView {
 public:
  std::shared_ptr<platform::View> view() override { return view_; }
  void setDelegate(std::weak_ptr<services::ReviewViewDelegate> d) override { delegate = std::move(d); }
  void showView() override {
    ++shows;
    if (auto d = delegate.lock()) titleBar = d->titleViewForReviewView();
    if (titleBar) view_->addSubview(titleBar);
  }
  void loadImage(const std::string& bytes) override { loaded.push_back("image:" + std::to_string(bytes.size())); }
  void loadImageFromWebview(platform::WebView&) override { loaded.push_back("webview"); }
  void loadPDFData(const std::string& bytes) override { loaded.push_back("pdfdata:" + std::to_string(bytes.size())); }
  void loadPDF(const std::string& path) override { loaded.push_back("pdf:" + path); }
  void setRPState(int state) override { rpState = state; }
  void setCanEdit(bool on) override { canEdit = on; }
  void setCatagorShow(bool on) override { catalogue = on; }
  std::shared_ptr<const Capture> capture() override {
    struct Fixed : Capture {
      explicit Fixed(Result r) : result(std::move(r)) {}
      Type type() const override { return result.type; }
      Result write() const override { return result; }
      // The fake's result stands for a marked copy.
      bool marked() const override { return true; }
      Result result;
    };
    ++captures;
    return std::make_shared<Fixed>(result);
  }

  std::weak_ptr<services::ReviewViewDelegate> delegate;
  std::shared_ptr<platform::View> titleBar;
  std::vector<std::string> loaded;
  int shows = 0;
  int rpState = 0;
  int captures = 0;
  bool canEdit = false, catalogue = false;
  Result result;

 private:
  std::shared_ptr<platform::View> view_ = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 548));
};

// The registry's review slot: each review made is kept in `made`.
class RecordingReviewViews : public services::ReviewViews {
 public:
  std::shared_ptr<services::ReviewView> makeReviewView() override {
    auto review = std::make_shared<RecordingReviewView>();
    review->result = nextResult;
    made.push_back(review);
    return review;
  }
  services::ReviewView::Result nextResult;
  std::vector<std::shared_ptr<RecordingReviewView>> made;
};

// The micro-blog's requests: each kept with its completions, for the test
// to answer.
class RecordingMicroBlogRequests : public services::MicroBlog {
 public:
  struct Request {
    platform::Value params;
    Success success;
    Failure failure;
  };
  void statusesWithSuccess(Success success, Failure failure, platform::Value params) override {
    requests.push_back({std::move(params), std::move(success), std::move(failure)});
  }
  std::vector<Request> requests;
};

// The schedule's entry form as the main screen opens it: what it was
// handed, and how often it was told to refresh.
class RecordingEntryForm : public platform::ViewController, public services::ScheduleEntryForm {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setScheduleEntry(const platform::Value& e) override { entry = e; }
  void setModuleInfo(const platform::Value& m) override { moduleInfo = m; }
  void setSchedulePage(std::weak_ptr<platform::ViewController> p) override { page = std::move(p); }
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate> h) override { hub = std::move(h); }
  void showView() override { ++shows; }

  platform::Value entry, moduleInfo;
  std::weak_ptr<platform::ViewController> page;
  std::weak_ptr<services::MainViewDelegate> hub;
  int shows = 0;
};

// The login's schedule page as the registry's service names it: `page`,
// which the test sets (none at first).
class FixedSchedulePage : public services::SchedulePage {
 public:
  std::shared_ptr<services::ScheduleScreen> schedulePage() const override { return page; }
  std::shared_ptr<services::ScheduleScreen> page;
};

// The chat home as its tables, history and drawer see it: what they ask of
// it in `calls`, in order, with the screens handed over; the states they
// read are set by the test.
class RecordingChatHomeHost : public im::ChatHomeHost {
 public:
  void addPopover(std::shared_ptr<platform::ViewController> screen, const std::string& style) override {
    calls.push_back("addPopover '" + style + "'");
    popovers.push_back(std::move(screen));
  }
  void removePopoveController() override { calls.push_back("removePopoveController"); }
  void rightDrawerButtonPress() override { calls.push_back("rightDrawerButtonPress"); }
  bool selectViewShow() const override { return selecting; }
  bool showKeyboard() const override { return editing; }
  void setShowKeyboard(bool on) override {
    editing = on;
    calls.push_back(std::string("setShowKeyboard ") + (on ? "YES" : "NO"));
  }
  int groupTheSelect() const override { return roomChoice; }
  int allUnreadCount() const override { return unread; }
  void setMessageVC(std::shared_ptr<platform::ViewController> c) override { messageVC = std::move(c); }
  std::shared_ptr<platform::ViewController> chatHomeController() override { return home; }

  bool selecting = false, editing = false;
  int roomChoice = 0, unread = 0;
  std::shared_ptr<platform::ViewController> home, messageVC;
  std::vector<std::shared_ptr<platform::ViewController>> popovers;
  std::vector<std::string> calls;
};

// The broadcast composer as the chat drawer opens it.
class RecordingBroadcastScreen : public platform::ViewController, public im::BroadcastScreen {
 public:
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setRightSideVC(std::weak_ptr<contacts::ChatDrawer> d) override { drawer = std::move(d); }
  void setLoginIdArr(const std::vector<std::string>& ids) override { loginIds = ids; }
  std::weak_ptr<contacts::ChatDrawer> drawer;
  std::vector<std::string> loginIds;
};

// The chat home as host of its contacts tab: the drop-down names, the
// keyboard flag and the selection bar it keeps, and every call of the tab
// in `calls`, in order ("addSelectedPerson <uId>", "chatWithPerosn <id>").
class RecordingContactsChatHome : public contacts::ChatHomeContacts {
 public:
  void layoutPopoerView(const std::vector<std::string>& names) override {
    dropDown = names;
    calls.push_back("layoutPopoerView");
  }
  bool showKeyboard() const override { return keyboard; }
  void setShowKeyboard(bool editing) override { keyboard = editing; }
  bool selectViewShow() const override { return selectionBar; }
  void showSelectView() override {
    selectionBar = true;
    calls.push_back("showSelectView");
  }
  void addSelectedPerson(const std::shared_ptr<QuelorPersonMode>& person,
                         const std::shared_ptr<platform::View>&) override {
    calls.push_back("addSelectedPerson " + (person ? person->uId().value_or("") : std::string()));
  }
  void chatWithPerosn(const std::string& loginId) override { calls.push_back("chatWithPerosn " + loginId); }

  std::vector<std::string> dropDown;
  bool keyboard = false;
  bool selectionBar = false;
  std::vector<std::string> calls;
};

// The forward picker's opener: the login ids of each confirm, in order.
class RecordingForwardTargets : public contacts::ForwardTargets {
 public:
  void forwardToLoginIds(const contacts::LoginIds& loginIds) override { forwarded.push_back(loginIds); }
  std::vector<contacts::LoginIds> forwarded;
};

// The platform's network report: a test says when the network changed
// (change(), on the main thread: the observers run before it returns) and
// reads how many observe. Installed with NetworkReport::install.
class RecordingNetworkReport : public platform::NetworkReport {
 public:
  platform::Subscription observe(std::function<void()> changed) override {
    return observers_.add(std::move(changed));
  }
  void change() {
    observers_.deliver([](const auto&) { return true; }, [](const auto& changed) { changed(); });
  }
  size_t observers() const {
    return observers_.count([](const auto&) { return true; });
  }

 private:
  platform::Registrations<std::function<void()>> observers_;
};

}  // namespace nimbra::test
