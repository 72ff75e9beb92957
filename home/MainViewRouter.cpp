// The router: every page the screen shows goes through showView. What an
// address shows is hub::PageRouter's plan; here the plan meets the views.
// The screen keeps one empty container per page address and brings it back
// when the address comes again, one list per module with that module's
// last search keyword, and one page of each kind, moved into whichever
// container is current. After the page is shown the login's hub shows what
// is pending and the router records the address, which the list and item
// hooks compare with.
#include "core/Session.h"
#include "home/MainView.h"
#include "home/SearchView.h"
#include "home/hub/LoginHub.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using hub::PageKind;
using hub::PagePlan;
using hub::PageRouter;
using platform::Rect;
using platform::Value;
using Text = std::optional<std::string>;

namespace {

// A list's address part equals the route's only when the route has one.
bool equals(const std::string& listPart, const Text& routePart) { return routePart && listPart == *routePart; }

// The status-bar strip the title bars start below on systems from 7 on.
double statusOffset() { return platform::Screen::systemMajorVersion() >= 7 ? 20 : 0; }

template <class Page>
std::shared_ptr<Page> createPage(const char* className) {
  return platform::ClassRegistry::shared().create<Page>(className);
}

platform::View::Ptr viewOf(const std::shared_ptr<platform::ViewController>& controller) {
  return controller ? controller->view() : nullptr;
}

template <class Page>
platform::View::Ptr viewOf(const std::shared_ptr<Page>& page) {
  return page ? viewOf(page->viewController()) : nullptr;
}

void putInto(const platform::View::Ptr& view, const platform::View::Ptr& container) {
  if (view && container && view->superview() != container) container->addSubview(view);
}

void setHidden(const platform::View::Ptr& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

// A new page's view, clipped, at `frame` in `container`.
void placeNew(const platform::View::Ptr& view, const Rect& frame, const platform::View::Ptr& container) {
  view->setFrame(frame);
  view->setClipsToBounds(true);
  container->addSubview(view);
}

}  // namespace

// ---------------------------------------------------------------------------
// The cache of containers, lists and keywords, on the main thread.

template <class T>
std::optional<T> MainView::cached(const std::string& key) {
  auto it = cacheViews_.find(key);
  if (it == cacheViews_.end()) return std::nullopt;
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  return std::nullopt;
}

void MainView::cache(const std::string& key, CachedView value) { cacheViews_[key] = std::move(value); }

platform::View::Ptr MainView::cachedContainer(const std::string& key) {
  return cached<platform::View::Ptr>(key).value_or(nullptr);
}

std::shared_ptr<services::ListPage> MainView::cachedList(const std::string& key) {
  return cached<std::shared_ptr<services::ListPage>>(key).value_or(nullptr);
}

std::optional<std::string> MainView::cachedKeyword(const std::string& key) { return cached<std::string>(key); }

// ---------------------------------------------------------------------------
// The route

void MainView::showView(const Text& group, const Text& module, const Text& scope, const Text& detail,
                        const Text& type, const Text& subject, const Value& data) {
  showView(ModuleAddress{group, module, scope, type, detail, subject}, data);
}

void MainView::showView(const ModuleAddress& address, const Value& data) {
  platform::assertMainThread("MainView::showView");
  Session& mobile = session();
  const PageRouter::Login login{&mobile.login().resultServerModules(), mobile.config().orginOrlithServer(),
                                platform::localizedString("New Process")};
  const PagePlan plan = PageRouter::plan(address, data, login);

  placeContainer(plan.address);
  if (plan.stopsAtContainer) return;
  titleBar_->placeTitleView(mainView_);
  switch (plan.kind) {
    case PageKind::Home:
    case PageKind::Other:
      break;
    case PageKind::List:
      showList(plan);
      break;
    case PageKind::PersonCard:
      showPersonCard(plan, data);
      break;
    case PageKind::Conversation:
      showConversation(plan);
      break;
    case PageKind::Picture:
      showPicture(data);
      break;
    case PageKind::LocationMap:
      showLocationMap(data);
      break;
    case PageKind::ItemPage:
      showItemPage(plan);
      break;
  }
  if (plan.followsPosition) {
    pageServices().position().startFollowing();
  } else {
    pageServices().position().stopFollowing();
  }
  showPlannedViews(plan);
  keepTitleBarOnTop(plan);
  if (auto hub = loginHub_.lock()) hub->pageShown();
  router_.shown(plan, data);
}

// The holder of every page container, and the address's own container.
void MainView::placeContainer(const ModuleAddress& address) {
  if (!mainMask_) {
    mainMask_ = std::make_shared<platform::View>(view()->bounds());
    mainMask_->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.05));
    mainMask_->setClipsToBounds(true);
    view()->addSubview(mainMask_);
  }
  const std::string key = PageRouter::containerKey(address);
  auto found = cachedContainer(key);
  if (found == mainView_ && found) return;
  if (mainView_) mainView_->removeFromSuperview();
  if (!found) {
    found = std::make_shared<platform::View>(Rect(0, 0, view()->bounds().width(), view()->bounds().height()));
    cache(key, found);
  }
  mainMask_->addSubview(found);
  mainView_ = found;
}

// ---------------------------------------------------------------------------
// The pages

void MainView::showList(const PagePlan& plan) {
  const ModuleAddress& address = plan.address;
  const double w = platform::Screen::width(), h = platform::Screen::height(), s = statusOffset();
  titleBar_->placeSearchView(address.group, mainView_);
  const auto& searchBar = titleBar_->mySearchBar();
  const std::string keywordKey = PageRouter::keywordKey(address);
  auto list = cachedList(PageRouter::listKey(address));
  std::string keyword = cachedKeyword(keywordKey).value_or("");
  if (list && list == listView_) {
    // A search on the list shown: the bar's text is the new keyword.
    if (searchBar->text() != keyword) {
      keyword = searchBar->text();
      cache(keywordKey, keyword);
    }
  } else {
    searchBar->setText(list ? keyword : "");
    if (!list) keyword.clear();
  }
  if (listView_ && list != listView_)
    if (auto old = viewOf(listView_)) old->removeFromSuperview();

  bool reload = true;
  if (list) {
    // Only a list whose address or keyword changed loads again, or one
    // whose last load failed: coming back to it is asking again.
    const ModuleAddress shown = list->address();
    reload = !(equals(shown.group.value_or(""), address.group) && equals(shown.module.value_or(""), address.module) &&
               equals(shown.scope.value_or(""), address.scope) && list->keyword() == keyword) ||
             list->lastLoadFailed();
    putInto(viewOf(list), mainView_);
  } else if ((list = createPage<services::ListPage>(services::classname::kListView))) {
    placeNew(viewOf(list), Rect(0, 44, w, h - 114), mainView_);
    list->setMainVC(weak_from_this());
    reload = address.scope.has_value();
    cache(PageRouter::listKey(address), list);
  }
  listView_ = list;
  if (list) {
    list->setAddress(address);
    list->setKeyword(keyword);
    list->showView(reload);
  }

  auto strip = titleBar_->searchView();
  auto stripView = strip->view();
  auto listView = viewOf(list);
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseIn, [=] {
    stripView->setFrame(Rect(0, 0, w, 40));
    strip->showView();
    if (listView) listView->setFrame(Rect(0, 40 + 44 + s, w, h - 104));
    if (list) list->showView(false);
  });
}

void MainView::showPersonCard(const PagePlan& plan, const Value& data) {
  const double w = platform::Screen::width(), h = platform::Screen::height();
  if (userView_) {
    auto card = viewOf(userView_);
    card->setHidden(false);
    putInto(card, mainView_);
  } else if ((userView_ = createPage<services::PersonCardPage>(services::classname::kUserView))) {
    placeNew(viewOf(userView_), Rect(0, 44, w, h - 114), mainView_);
  }
  if (!userView_) return;
  userView_->setAddress(plan.address);
  // Opened from a conversation the card asks the server for the person.
  userView_->setUserData(plan.cardFetchesPerson ? Value() : data);
  userView_->showView();
}

void MainView::showConversation(const PagePlan& plan) {
  const double w = platform::Screen::width(), h = platform::Screen::height(), s = statusOffset();
  hideBottomBar();
  // Below the title bar (and its status strip), down to the container's
  // lower edge: the first message must not lie under the bar.
  const Rect frame(0, 44 + s, w, h - 64 - s);
  if (messageView_) {
    putInto(viewOf(messageView_), mainView_);
  } else if ((messageView_ =
                  createPage<services::ConversationPage>(services::classname::kMessageChatViewController))) {
    messageView_->setDelegate(std::static_pointer_cast<services::ConversationHost>(self()));
    placeNew(viewOf(messageView_), frame, mainView_);
  }
  if (!messageView_) return;
  viewOf(messageView_)->setFrame(frame);
  messageView_->setAddress(plan.address);
  messageView_->showView(true);
}

void MainView::showPicture(const Value& data) {
  const double w = platform::Screen::width(), h = platform::Screen::height();
  hideBottomBar();
  if (showBigView_) {
    showBigView_->showView(1, data);
    putInto(viewOf(showBigView_), mainView_);
  } else if ((showBigView_ = createPage<services::PicturePage>(services::classname::kShowBigView))) {
    showBigView_->setDelegate(std::static_pointer_cast<services::PicturePageHost>(self()));
    placeNew(viewOf(showBigView_), Rect(0, 0, w, h - 20), mainView_);
    showBigView_->showView(1, data);
  }
}

// A map page already open stays as it is; leaving it drops it (the left
// button), so the next request makes a new one.
void MainView::showLocationMap(const Value& data) {
  if (showMapView_) return;
  const double w = platform::Screen::width(), h = platform::Screen::height();
  showMapView_ = createPage<services::MicroBlogLocationPage>(services::classname::kMicroBlogMapView);
  if (!showMapView_) return;
  placeNew(viewOf(showMapView_), Rect(0, 44, w, h - 114), mainView_);
  showMapView_->setMapDetail(hub::textIn(data, "showBlogLocation"));
  showMapView_->showView(true);
}

void MainView::showItemPage(const PagePlan& plan) {
  const double w = platform::Screen::width(), h = platform::Screen::height(), s = statusOffset();
  pageServices().voiceClip().prepare();
  const bool fresh = !detailView_;
  if (fresh) detailView_ = createPage<services::ItemPage>(services::classname::kDetailView);
  if (!detailView_) return;
  if (fresh) viewOf(detailView_)->setClipsToBounds(true);
  detailView_->placeInContainer(mainView_, Rect(0, 44 + s, w, h - 64));
  // Back from the map the page shows the item it had.
  if (fresh || !plan.keepsItem) detailView_->setAddress(plan.address);
  if (fresh) detailView_->setMainDelegate(std::static_pointer_cast<services::MainViewDelegate>(self()));
  detailView_->showView(true);
}

// ---------------------------------------------------------------------------
// What shows, and the title

void MainView::showPlannedViews(const PagePlan& plan) {
  if (plan.kind == PageKind::Other) return;
  auto pageView = viewOf(detailView_), mapView = viewOf(showMapView_);
  auto cardView = viewOf(userView_), chatView = viewOf(messageView_);
  auto listView = viewOf(listView_);
  const bool home = plan.kind == PageKind::Home, list = plan.kind == PageKind::List;
  titleBar_->show(plan);
  setHidden(listView, !list);
  // The item pages: only the planned one shows (the picture lies over all).
  setHidden(cardView, plan.kind != PageKind::PersonCard);
  setHidden(chatView, plan.kind != PageKind::Conversation);
  if (home || list) {
    setHidden(pageView, true);
    setHidden(mapView, true);
  } else if (plan.kind == PageKind::LocationMap) {
    setHidden(mapView, false);
  } else if (plan.kind != PageKind::PersonCard && plan.kind != PageKind::Conversation) {
    setHidden(pageView, false);
  } else {
    setHidden(pageView, true);
  }
}

// Pages made after the bar must not cover its lower edge; the full-size
// picture has a bar of its own and lies over everything.
void MainView::keepTitleBarOnTop(const PagePlan& plan) {
  const auto& bar = titleBar_->titleView();
  if (!bar || bar->superview() != mainView_) return;
  auto picture = viewOf(showBigView_);
  if (picture && picture->superview() == mainView_ && plan.kind == PageKind::Picture) {
    mainView_->bringSubviewToFront(picture);
  } else {
    mainView_->bringSubviewToFront(bar);
  }
}

}  // namespace nimbra
