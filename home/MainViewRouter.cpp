// The router: every page the hub shows goes through showView. It keeps one
// empty container per page address and brings it back when the address
// comes again, one list per module with that module's last search keyword,
// and one page of each kind, moved into whichever container is current.
// After the page is shown the pending messages come up and the address is
// recorded, the address the list and item hooks compare with.
#include <set>

#include "core/MobileData.h"
#include "home/MainView.h"
#include "home/SearchView.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Rect;
using platform::Value;
using Text = std::optional<std::string>;

namespace {

// A part of an address in a cache key: an unset part reads "(null)", so it
// never meets a part that is the empty text.
std::string part(const Text& t) { return t ? *t : "(null)"; }

int number(const Text& t) { return t ? platform::intValue(*t) : 0; }

// A list's address part equals the route's only when the route has one.
bool equals(const std::string& listPart, const Text& routePart) { return routePart && listPart == *routePart; }

std::string textOfMember(const Value& dict, const char* key) {
  if (!dict.is_object()) return "";
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return "";
  return platform::textOf(*it);
}

// The status-bar strip the title bars start below on systems from 7 on.
double statusOffset() { return platform::Screen::systemMajorVersion() >= 7 ? 20 : 0; }

template <class Page>
std::shared_ptr<Page> createPage(const char* className) {
  return platform::ClassRegistry::shared().create<Page>(className);
}

platform::View::Ptr viewOf(const std::shared_ptr<platform::ViewController>& controller) {
  return controller ? controller->view() : nullptr;
}

void putInto(const platform::View::Ptr& view, const platform::View::Ptr& container) {
  if (view && container && view->superview() != container) container->addSubview(view);
}

void setHidden(const platform::View::Ptr& view, bool hidden) {
  if (view) view->setHidden(hidden);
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

void MainView::cache(const std::string& key, CachedView value) {
  cacheViews_[key] = std::move(value);
}

platform::View::Ptr MainView::cachedContainer(const std::string& key) {
  return cached<platform::View::Ptr>(key).value_or(nullptr);
}

std::shared_ptr<services::ListPage> MainView::cachedList(const std::string& key) {
  return cached<std::shared_ptr<services::ListPage>>(key).value_or(nullptr);
}

std::optional<std::string> MainView::cachedKeyword(const std::string& key) { return cached<std::string>(key); }

// ---------------------------------------------------------------------------

void MainView::showView(const Text& group, const Text& module, const Text& scope, const Text& detailIn,
                        const Text& type, const Text& subject, const Value& data) {
  platform::assertMainThread("MainView::showView");
  const double w = platform::Screen::width(), h = platform::Screen::height(), s = statusOffset();
  const int code = number(module);
  Text detail = detailIn;
  const std::string from = textOfMember(data, "from");

  // 1. The module's menu title.
  std::string label;
  for (const Value& entry : MobileData::sharedInstance().login().resultServerModules()) {
    if (!entry.is_object()) continue;
    if (equals(textOfMember(entry, "group"), group) && equals(textOfMember(entry, "module"), module) &&
        equals(textOfMember(entry, "scope"), scope)) {
      label = textOfMember(entry, "label");
      break;
    }
  }

  // 2. The holder of every page container.
  if (!mainMask_) {
    mainMask_ = std::make_shared<platform::View>(view()->bounds());
    mainMask_->setBackgroundColor(platform::Color::rgba(0, 0, 0, 0.05));
    mainMask_->setClipsToBounds(true);
    view()->addSubview(mainMask_);
  }

  // 3. The address's own container.
  const std::string containerKey =
      "VIEW_" + part(group) + "_" + part(module) + "_" + part(scope) + "_" + part(type);
  auto found = cachedContainer(containerKey);
  if (!found) {
    if (mainView_) mainView_->removeFromSuperview();
    auto container = std::make_shared<platform::View>(Rect(0, 0, view()->bounds().width(), view()->bounds().height()));
    mainMask_->addSubview(container);
    cache(containerKey, container);
    mainView_ = container;
  } else if (found != mainView_) {
    if (mainView_) mainView_->removeFromSuperview();
    mainMask_->addSubview(found);
    mainView_ = found;
  }

  // 4. Chat items of a server whose chat runs on its own server open in the
  // chat, not here.
  if (module == Text("12") &&
      MobileData::sharedInstance().config().orginOrlithServer().find("|true") != std::string::npos) {
    return;
  }

  // 5. The title bar.
  placeTitleView();

  // 6. The content.
  std::shared_ptr<services::ListPage> list;
  if (type == Text("1")) {
    placeSearchView(group);
    const std::string address = part(group) + "_" + part(module) + "_" + part(scope);
    const std::string listKey = "MIDDLE_VIEW_LIST_VIEW_" + address;
    const std::string keywordKey = "MIDDLE_VIEW_LIST_VIEW_KEYWORD_" + address;
    list = cachedList(listKey);
    std::string keyword = cachedKeyword(keywordKey).value_or("");
    if (list && list == listView_) {
      // A search on the list shown: the bar's text is the new keyword.
      if (mySearchBar_->text() != keyword) {
        keyword = mySearchBar_->text();
        cache(keywordKey, keyword);
      }
    } else if (list) {
      mySearchBar_->setText(keyword);
    } else {
      mySearchBar_->setText("");
      keyword.clear();
    }

    auto setAddress = [&](services::ListPage& page) {
      page.setAddress(ModuleAddress{group, module, scope, type, detail, subject});
      page.setKeyword(keyword);
    };
    if (list) {
      if (list != listView_) {
        if (listView_) {
          if (auto old = viewOf(listView_->viewController())) old->removeFromSuperview();
        }
        listView_ = list;
      }
      putInto(viewOf(list->viewController()), mainView_);
      // Only a list whose address or keyword changed loads again.
      const bool reload = !(equals(list->group(), group) && equals(list->module(), module) &&
                            equals(list->scope(), scope) && list->keyword() == keyword);
      setAddress(*list);
      list->showView(reload);
    } else {
      if (listView_) {
        if (auto old = viewOf(listView_->viewController())) old->removeFromSuperview();
      }
      list = createPage<services::ListPage>(services::classname::kListView);
      // Without the list page the container stays empty.
      if (list) {
        auto listView = viewOf(list->viewController());
        listView->setFrame(Rect(0, 44, w, h - 114));
        listView->setClipsToBounds(true);
        list->setMainVC(weak_from_this());
        mainView_->addSubview(listView);
        setAddress(*list);
        list->showView(scope.has_value());
        cache(listKey, list);
      }
      listView_ = list;
    }

    auto stripView = searchView_->view();
    auto listView = list ? viewOf(list->viewController()) : nullptr;
    auto strip = searchView_;
    platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseIn, [=] {
      stripView->setFrame(Rect(0, 0, w, 40));
      strip->showView();
      if (listView) listView->setFrame(Rect(0, 40 + 44 + s, w, h - 104));
      if (list) list->showView(false);
    });
  } else if (type == Text("2")) {
    const int item = number(detail);
    if (code == 6 && item >= 1) {
      // The person card.
      if (userView_) {
        auto card = viewOf(userView_->viewController());
        card->setHidden(false);
        putInto(card, mainView_);
      } else if ((userView_ = createPage<services::PersonCardPage>(services::classname::kUserView))) {
        auto card = viewOf(userView_->viewController());
        card->setFrame(Rect(0, 44, w, h - 114));
        card->setClipsToBounds(true);
        mainView_->addSubview(card);
      }
      if (userView_) {
        userView_->setModule(module.value_or(""));
        userView_->setScope(scope.value_or(""));
        userView_->setDetail(detail.value_or(""));
        // Opened from a conversation the card asks the server for the person.
        userView_->setUserData(from == "weixin" ? Value() : data);
        userView_->showView();
      }
    } else if (code == 12 && item >= 1) {
      // The conversation of the item.
      hideBottomBar();
      if (messageView_) {
        putInto(viewOf(messageView_->viewController()), mainView_);
      } else if ((messageView_ =
                      createPage<services::ConversationPage>(services::classname::kMessageChatViewController))) {
        messageView_->setDelegate(std::static_pointer_cast<services::ConversationHost>(self()));
        auto page = viewOf(messageView_->viewController());
        page->setClipsToBounds(true);
        mainView_->addSubview(page);
      }
      if (messageView_) {
        viewOf(messageView_->viewController())->setFrame(Rect(0, 44, w, h - 64));
        messageView_->setAddress(ModuleAddress{group, module, scope, type, detail, subject});
        messageView_->showView(true);
      }
    } else if (code == 1000 && item >= 1) {
      // The full-size picture.
      hideBottomBar();
      if (showBigView_) {
        showBigView_->showView(1, data);
        putInto(viewOf(showBigView_->viewController()), mainView_);
      } else if ((showBigView_ = createPage<services::PicturePage>(services::classname::kShowBigView))) {
        showBigView_->setDelegate(std::static_pointer_cast<services::PicturePageHost>(self()));
        auto page = viewOf(showBigView_->viewController());
        page->setFrame(Rect(0, 0, w, h - 20));
        page->setClipsToBounds(true);
        mainView_->addSubview(page);
        showBigView_->showView(1, data);
      }
    } else if (code == 1001) {
      // The location map: a map page already open stays as it is; leaving
      // it drops it (the left button), so the next request makes a new one.
      if (!showMapView_ &&
          (showMapView_ = createPage<services::MicroBlogLocationPage>(services::classname::kMicroBlogMapView))) {
        auto page = viewOf(showMapView_->viewController());
        page->setFrame(Rect(0, 44, w, h - 114));
        page->setClipsToBounds(true);
        mainView_->addSubview(page);
        showMapView_->setMapDetail(textOfMember(data, "showBlogLocation"));
        showMapView_->showView(true);
      }
    } else {
      // The item's server page.
      prepareSpeechPanel();
      static const std::set<int> kProcessModules = {1, 7, 8, 9, 10};
      if (kProcessModules.count(code) && detail == Text("-1")) detail = "0";
      const Rect frame(0, 44 + s, w, h - 64);
      const bool fresh = !detailView_;
      if (fresh) detailView_ = createPage<services::ItemPage>(services::classname::kDetailView);
      if (detailView_) {
        if (fresh) viewOf(detailView_->viewController())->setClipsToBounds(true);
        detailView_->placeInContainer(mainView_, frame);
        // Back from the map the page shows the item it had.
        if (fresh || from != "map") {
          detailView_->setAddress(ModuleAddress{group, module, scope, type, detail, subject});
        }
        if (fresh) detailView_->setMainDelegate(std::static_pointer_cast<services::MainViewDelegate>(self()));
        detailView_->showView(true);
      }
    }
  }

  // 7. The position, for micro-blog item pages only.
  if (code == 11 && type == Text("2")) {
    startLocationManager();
  } else {
    stopLocationManager();
  }

  // 8. What shows, and the title.
  auto pageView = detailView_ ? viewOf(detailView_->viewController()) : nullptr;
  auto mapView = showMapView_ ? viewOf(showMapView_->viewController()) : nullptr;
  auto cardView = userView_ ? viewOf(userView_->viewController()) : nullptr;
  auto chatView = messageView_ ? viewOf(messageView_->viewController()) : nullptr;
  auto listView = listView_ ? viewOf(listView_->viewController()) : nullptr;
  auto stripView = searchView_ ? searchView_->view() : nullptr;
  if (!type || type == Text("0")) {
    setHidden(titleView_, true);
    setHidden(stripView, true);
    setHidden(listView, true);
    for (const auto& v : {pageView, mapView, cardView, chatView}) setHidden(v, true);
  } else if (type == Text("1")) {
    setHidden(titleView_, false);
    setHidden(stripView, false);
    setHidden(listView, false);
    for (const auto& v : {pageView, mapView, cardView, chatView}) setHidden(v, true);
    setHidden(leftButton_, true);
    setHidden(rightButton_, true);
    titleLabel_->setText(label);
  } else if (type == Text("2")) {
    const int item = number(detail);
    setHidden(titleView_, false);
    setHidden(stripView, true);
    setHidden(listView, true);
    setHidden(leftButton_, true);
    setHidden(rightButton_, true);
    if (code == 6 && item >= 1) {
      setHidden(cardView, false);
      setHidden(pageView, true);
      setHidden(chatView, true);
    } else if (code == 12 && item >= 1) {
      setHidden(chatView, false);
      setHidden(cardView, true);
      setHidden(pageView, true);
    } else if (code == 1001) {
      setHidden(mapView, false);
      setHidden(cardView, true);
      setHidden(chatView, true);
    } else {
      setHidden(pageView, false);
      setHidden(cardView, true);
      setHidden(chatView, true);
    }
    if (code == 1001) {
      leftButton_->setTag(kLeaveMapTag);
      leftButton_->setHidden(false);
    } else if (from == "map") {
      leftButton_->setTag(kBackToPageTag);
      leftButton_->setHidden(false);
    }
    if (code == 6 && item < 1) leftButton_->setHidden(true);
    if (code == 6 && item >= 1 && from == "weixin") backBtn_->setTag(kBackToPageTag);
    if (code == 12 && item >= 1) backBtn_->setTag(kLeaveMapTag);

    static const std::set<int> kLabelled = {4, 5, 6, 11, -2, -3};
    static const std::set<int> kProcessModules = {1, 7, 8, 9, 10};
    if (kLabelled.count(code)) {
      titleLabel_->setText(label);
    } else if (kProcessModules.count(code)) {
      titleLabel_->setText(item == 0 ? platform::localizedString("New Process") : subject.value_or(""));
    } else {
      titleLabel_->setText(subject.value_or(""));
    }
  }
  // Pages made after the bar must not cover its lower edge; the full-size
  // picture has a bar of its own and lies over everything.
  if (titleView_ && titleView_->superview() == mainView_) {
    auto picture = showBigView_ ? viewOf(showBigView_->viewController()) : nullptr;
    if (picture && picture->superview() == mainView_ && type == Text("2") && code == 1000) {
      mainView_->bringSubviewToFront(picture);
    } else {
      mainView_->bringSubviewToFront(titleView_);
    }
  }

  // 9. Pending messages, then the address.
  checkShow();
  current_ = ModuleAddress{group, module, scope, type, detail, subject};
  currData_ = data;
}

}  // namespace nimbra
