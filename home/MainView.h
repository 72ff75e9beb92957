#pragma once
// The screen of a login's module pages: the drawer container's centre for
// every module that is neither a server page nor one of the module
// container's screens. The drawer container makes it by class name when
// its view loads, right after the login's hub (hub::LoginHub), and hands
// the two to each other; it is shown when the menu opens a module here.
//
// It runs nothing of the login: the hub observes the pages' notifications
// and hands what they ask to this screen (hub::PageHost), and the hub's
// logout takes its pages down. The screen
//   - shows module pages through one route (showView,
//     MainViewRouter.cpp): which page an address shows is decided by
//     hub::PageRouter, a model without views; the screen lays the page out
//     in the container it keeps for the address, and after every page the
//     hub shows what is pending (hub::LoginHub::pageShown);
//   - opens items and reloads lists when pages say their data changed
//     (MainViewHooks.cpp), and enters modules from the menu
//     (MainViewEntry.cpp);
//   - keeps the title bar and the search strip the pages share
//     (ModulePagesTitleBar), and answers their buttons (MainViewTitleBar.cpp);
//   - answers the native services server pages ask for (busy indicator,
//     palette, voice clips, position, QR reader, attachments, the
//     conversation's photo) through objects of their own (hub::PageServices)
//     that answer the page that asked; they stop with the login.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/ModuleAddress.h"
#include "home/ModulePagesTitleBar.h"
#include "home/hub/PageHost.h"
#include "home/hub/PageRouter.h"
#include "home/hub/PageServices.h"
#include "home/services/Content.h"
#include "home/services/Contacts.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class SearchView;
class Session;
namespace hub {
class LoginHub;
}  // namespace hub

class MainView : public platform::ViewController,
                 public services::MainViewDelegate,
                 public services::ConversationHost,
                 public services::PicturePageHost,
                 public services::MainViewHub,
                 public hub::PageHost {
 public:
  using Ptr = std::shared_ptr<MainView>;

  // The holder of the module content.
  static constexpr int kContainerViewTag = -1000;
  // The transparent control that ends search editing when the list is
  // tapped, and the search bar.
  static constexpr int kTapCatcherTag = ModulePagesTitleBar::kTapCatcherTag;
  static constexpr int kSearchBarTag = ModulePagesTitleBar::kSearchBarTag;
  // Tags of the title bar's left button (and drawer button) on the pages
  // that lead back: 1001 on the map page, 1000 on the page before it. The
  // drawer button carries 1000 after a person card opened from a
  // conversation and 1001 after a conversation.
  static constexpr int kBackToPageTag = hub::PageRouter::kBackToPageTag;
  static constexpr int kLeaveMapTag = hub::PageRouter::kLeaveMapTag;
  static constexpr int kBackToListTag = hub::PageRouter::kBackToListTag;

  MainView();
  ~MainView() override;
  std::string className() const override { return "MainView"; }

  // The login whose pages the screen shows, handed over before the view
  // loads: the hub hands the screen what its pages ask, and hears of every
  // page shown.
  void showPagesOf(const std::shared_ptr<hub::LoginHub>& hub);
  // The session of that login (a screen shown without a login's hub, which
  // the product never makes, reads the current one).
  Session& session() const;

  // ---------------------------------------------------------------------
  // Start-up (MainView.cpp)
  // ---------------------------------------------------------------------
  // The content holder and the first (empty) page.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // ---------------------------------------------------------------------
  // Router (MainViewRouter.cpp)
  // ---------------------------------------------------------------------
  // Shows the page of an address; `data` may be null. What the address
  // shows is hub::PageRouter's plan; the screen keeps one page container
  // per address, one list per module (with its last keyword) and one page
  // of each kind for the login, so coming back to a page neither rebuilds
  // nor refetches it.
  virtual void showView(const ModuleAddress& address, const platform::Value& data);
  // The same with the parts in the order the product names them.
  void showView(const std::optional<std::string>& group, const std::optional<std::string>& module,
                const std::optional<std::string>& scope, const std::optional<std::string>& detail,
                const std::optional<std::string>& type, const std::optional<std::string>& subject,
                const platform::Value& data);

  // ---------------------------------------------------------------------
  // What the pages ask, through the hub (hub::PageHost; MainViewHooks.cpp)
  // ---------------------------------------------------------------------
  void refreshViewByList(const platform::Value& userInfo) override;
  void reloadList(const ModuleAddress& address) override;
  void serve(const std::string& name, const platform::Value& userInfo) override;
  std::shared_ptr<platform::ViewController> presenter() override { return shared_from_this(); }
  // The full-height page area, for the conversation and the picture.
  void hideBottomBar();

  // ---------------------------------------------------------------------
  // Title bar, search strip and back navigation (MainViewTitleBar.cpp)
  // ---------------------------------------------------------------------
  // The bar and the strip (made with the view).
  const std::shared_ptr<ModulePagesTitleBar>& titleBar() const { return titleBar_; }
  // The strip's search: the router runs again on the current address, and
  // the list takes the search bar's text as its keyword.
  void searchViewSearchBtnPressed();
  // A tap beside the search bar while editing ends the editing.
  void controlClick() { titleBar_->controlClick(); }
  void leftButtonPressed(platform::Control& sender);
  void rightButtonPressed(platform::Control& sender);
  // services::PicturePageHost: back from the full-size picture.
  void goBack(const platform::Value& dictionary) override;
  void titleBackBtnPressed2(const platform::Value& dictionary);
  // services::ConversationHost: a person card for a conversation's head
  // picture (needs an address-book module of the login).
  void showUserView(const std::string& userId, const std::string& subject, const std::string& group,
                    const std::string& module, const std::string& scope) override;
  // "leftBtnCall": the drawer button of the title bar, when on screen.
  void leftBtnCall(const platform::Value&) override { titleBar_->pressDrawerButton(); }
  // "refreshTitleBtnByDetail": the item page's own title buttons.
  void refreshTitleBtnByDetail(const platform::Value& userInfo) override { titleBar_->setPageButtons(userInfo); }
  // "showMapView": the map of a micro-blog entry's position, as a route.
  void showMapView(const platform::Value& userInfo) override;

  // ---------------------------------------------------------------------
  // Module entry (MainViewEntry.cpp)
  // ---------------------------------------------------------------------
  // A module entry chosen in the left menu: its list or page, or the
  // embedded schedule when the server asks for it ("newschedule" "1").
  void navigationItemPressed(const platform::Value& entry) override;
  // Slides a new schedule screen of the module in from the left.
  void showEmbeddedSchedule(const std::optional<std::string>& module, const std::optional<std::string>& scope);
  // services::MainViewDelegate: the embedded schedule's back button.
  void removeScheduleView() override;
  // The screen's own entry form (no control of the client opens it; it is
  // the counterpart of the schedule page's opener). One form is kept: the
  // first opening makes it a child at (0, H, W, H), a later one hands it
  // the new entry and refreshes it (showView); either way it slides up
  // over 0.3 s. The schedule page it reloads is the embedded one. Without
  // the form class nothing opens. `entry` is the entry's archive (the
  // schedule store's form), `moduleInfo` {"module", "scope"}.
  void gotoNewScheduleView(const platform::Value& entry, const platform::Value& moduleInfo);
  // Slides the form down over 0.3 s; in the same animation the schedule
  // page presses its last tapped day again.
  void removeNewScheduleView();
  const std::shared_ptr<services::ScheduleEntryForm>& newScheduleView() const { return newScheduleView_; }
  // The page of a show-content code. Code 9 (the schedule's month view):
  // the screen's schedule page, reused or made (with the screen as its
  // main delegate), shown in the content holder and handed `parameters`
  // through initData. Every other code is the router's (showView), which
  // picks pages by address: nothing happens here.
  void showContentView(int code, const platform::Value& parameters);
  // "refreshViewByDetail": the item page's back routes to its list.
  void refreshViewByDetail(const platform::Value& userInfo) override;

  // ---------------------------------------------------------------------
  // The login's end (MainViewSession.cpp)
  // ---------------------------------------------------------------------
  void loginEnded() override;

  // ---------------------------------------------------------------------
  // Native services for server pages
  // ---------------------------------------------------------------------
  // Made with the screen's first use of them.
  hub::PageServices& pageServices();
  // The item page the services answer; the router sets it with the page
  // it shows. Without one a request has no page to answer.
  void setDetailView(std::shared_ptr<services::ItemPage> page) { detailView_ = std::move(page); }
  const std::shared_ptr<services::ItemPage>& detailView() const { return detailView_; }
  // services::ConversationHost: "camera" (where the device has one) or
  // "library"; the picture comes back in notification::kGetImageFromMain
  // as JPEG, scaled to the screen.
  void openPhotoInMain(const std::string& source) override;
  // The palette's state kept from one opening to the next.
  bool isShowPaletteView() { return pageServices().palette().isShowPaletteView(); }
  const platform::Value& paletteDic() { return pageServices().palette().paletteDic(); }
  const platform::Value& setDic() { return pageServices().palette().setDic(); }
  const platform::Value& wordImgArray() { return pageServices().palette().wordImgArray(); }

  // ---------------------------------------------------------------------
  // services::MainViewDelegate
  // ---------------------------------------------------------------------
  std::shared_ptr<platform::Label> titleLabel() override { return titleBar_ ? titleBar_->titleLabel() : nullptr; }

  // ---------------------------------------------------------------------
  // State
  // ---------------------------------------------------------------------
  // The address the router shows now (parts unset before the first route)
  // and the data it came with.
  const ModuleAddress& currAddress() const { return router_.current(); }
  const std::optional<std::string>& currGroup() const { return router_.current().group; }
  const std::optional<std::string>& currModule() const { return router_.current().module; }
  const std::optional<std::string>& currScope() const { return router_.current().scope; }
  const std::optional<std::string>& currDetail() const { return router_.current().detail; }
  const std::optional<std::string>& currType() const { return router_.current().type; }
  const std::optional<std::string>& currSubject() const { return router_.current().subject; }
  const platform::Value& currData() const { return router_.currentData(); }

  // Pages and parts as the router left them (null until first made).
  const platform::View::Ptr& mainMask() const { return mainMask_; }
  const platform::View::Ptr& mainView() const { return mainView_; }
  // The title bar's and the search strip's parts (ModulePagesTitleBar).
  MyNavBar::Ptr titleView() const { return titleBar_->titleView(); }
  std::shared_ptr<platform::Button> backBtn() const { return titleBar_->backBtn(); }
  std::shared_ptr<MyBackButton> leftButton() const { return titleBar_->leftButton(); }
  std::shared_ptr<platform::Button> rightButton() const { return titleBar_->rightButton(); }
  platform::View::Ptr searchMask() const { return titleBar_->searchMask(); }
  std::shared_ptr<SearchView> searchView() const { return titleBar_->searchView(); }
  std::shared_ptr<platform::SearchBar> mySearchBar() const { return titleBar_->mySearchBar(); }
  const std::shared_ptr<services::PersonCardPage>& userView() const { return userView_; }
  const std::shared_ptr<services::ConversationPage>& messageView() const { return messageView_; }
  const std::shared_ptr<services::PicturePage>& showBigView() const { return showBigView_; }
  const std::shared_ptr<services::MicroBlogLocationPage>& showMapView() const { return showMapView_; }
  const std::shared_ptr<services::ScheduleScreen>& scheduleView() const { return scheduleView_; }
  // The page container kept for an address, the list kept for a module and
  // its last keyword (null / unset when none), by hub::PageRouter's keys.
  platform::View::Ptr cachedContainer(const std::string& key);
  std::shared_ptr<services::ListPage> cachedList(const std::string& key);
  std::optional<std::string> cachedKeyword(const std::string& key);

  // The list page lists are shown in (null until a list is shown).
  const std::shared_ptr<services::ListPage>& listView() const { return listView_; }
  void setListView(std::shared_ptr<services::ListPage> list) { listView_ = std::move(list); }
  const platform::View::Ptr& containerView() const { return containerView_; }

 protected:
  std::shared_ptr<MainView> self() { return std::static_pointer_cast<MainView>(shared_from_this()); }

 private:
  // Start-up.
  void initView();
  // Router.
  void placeContainer(const ModuleAddress& address);
  void showList(const hub::PagePlan& plan);
  void showPersonCard(const hub::PagePlan& plan, const platform::Value& data);
  void showConversation(const hub::PagePlan& plan);
  void showPicture(const platform::Value& data);
  void showLocationMap(const platform::Value& data);
  void showItemPage(const hub::PagePlan& plan);
  void showPlannedViews(const hub::PagePlan& plan);
  void keepTitleBarOnTop(const hub::PagePlan& plan);

  // ---- The login whose pages these are ----
  std::weak_ptr<hub::LoginHub> loginHub_;
  Session* session_ = nullptr;

  // ---- 1. The address of the page shown now ----
  hub::PageRouter router_;

  // ---- 2. Pages and layers ----
  // Page containers, list pages and list keywords, each under a key made
  // from its page address; main thread only.
  using CachedView =
      std::variant<platform::View::Ptr, std::shared_ptr<services::ListPage>, std::string>;
  std::map<std::string, CachedView> cacheViews_;
  template <class T>
  std::optional<T> cached(const std::string& key);
  void cache(const std::string& key, CachedView value);
  platform::View::Ptr mainMask_;       // holds every page container
  platform::View::Ptr mainView_;       // the page container shown now
  platform::View::Ptr containerView_;  // (0, 0, W, 2H), tag kContainerViewTag

  // ---- 3. Hosted pages, made when first needed ----
  std::shared_ptr<services::ListPage> listView_;
  std::shared_ptr<services::ItemPage> detailView_;
  std::shared_ptr<services::PersonCardPage> userView_;
  std::shared_ptr<services::ConversationPage> messageView_;
  std::shared_ptr<services::PicturePage> showBigView_;
  std::shared_ptr<services::MicroBlogLocationPage> showMapView_;
  std::shared_ptr<services::ScheduleScreen> scheduleView_;  // embedded by the module entry
  std::shared_ptr<services::ScheduleEntryForm> newScheduleView_;  // the screen's own entry form

  // ---- 4. Title bar and search strip ----
  std::shared_ptr<ModulePagesTitleBar> titleBar_;

  // ---- 5. Native services for pages ----
  std::unique_ptr<hub::PageServices> pageServices_;
};

}  // namespace nimbra
