#include "microblog/userblog/UserBlogViewController.h"

#include "core/Registry.h"
#include "core/Services.h"
#include "microblog/parts/Dock.h"
#include "microblog/entries/EntryTouches.h"
#include "microblog/parts/MyattentionCell.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "microblog/parts/PullViews.h"
#include "microblog/parts/ScreenParts.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

namespace {


// One segment of the strip: where it starts, where its count stands and
// how, its pictures and its list's place in the pager.
struct Segment {
  double x;
  double countX;
  platform::TextAlignment alignment;
  const char* image;
  const char* selectedImage;
};

constexpr Segment kSegments[3] = {
    {0, 56, platform::TextAlignment::Left, "blog_blog.png", "blog_blog_hot.png"},
    {106, 162, platform::TextAlignment::Center, "blog_my_attention.png", "blog_my_attention_hot.png"},
    {212, 268, platform::TextAlignment::Center, "blog_attention_me.png", "blog_attention_me_hot.png"},
};

std::shared_ptr<platform::Label> label(const Rect& frame, double size, int grey, const std::string& text,
                                       platform::TextAlignment alignment) {
  auto made = std::make_shared<platform::Label>(frame);
  made->setFont(platform::Font::systemFont(size));
  made->setTextColor(Color::rgb255(grey, grey, grey));
  made->setBackgroundColor(Color::clear());
  made->setTextAlignment(alignment);
  made->setText(text);
  return made;
}

}  // namespace

void UserBlogViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<UserBlogPage>(
      kUserBlogViewController, [] { return std::make_shared<UserBlogViewController>(); });
}

std::shared_ptr<UserBlogViewController> UserBlogViewController::self() {
  return std::static_pointer_cast<UserBlogViewController>(shared_from_this());
}

void UserBlogViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const double height = platform::Screen::height();
  auto root = view();
  prepareRoot(root);
  std::weak_ptr<UserBlogViewController> weak = self();
  blog_ = std::make_unique<UserBlog>(attentionModel, status, [weak](const UserBlog::Ending& ending) {
    if (auto screen = weak.lock()) screen->showEnding(ending);
  });
  blog_->drawerOnStack = [weak] {
    auto screen = weak.lock();
    return screen && screen->drawerOnStack() != nullptr;
  };

  navBar = addBackBar(root, blog_->title(), weak);

  // No title (and no effect) until the first answer tells the relation.
  attentionBtn = std::make_shared<platform::Button>(kFollowButtonFrame);
  attentionBtn->setBackgroundColor(Color::clear());
  attentionBtn->titleLabel()->setFont(platform::Font::named("MicrosoftYaHei", 12));
  followAction_ = attentionBtn->addTarget(
      [weak](platform::Control&) {
        if (auto screen = weak.lock()) screen->attentionBtnClick();
      },
      platform::ControlEvent::TouchUpInside);
  navBar->addSubview(attentionBtn);

  const double stripTop = navBar->frame().maxY();
  toolbarView = std::make_shared<platform::View>(Rect(0, stripTop, 320, kStripHeight));
  toolbarView->setBackgroundColor(Color::white());
  auto line = std::make_shared<platform::View>(Rect(0, 43, 320, 1));
  line->setBackgroundColor(Color::rgb255(184, 184, 184, 0.5));
  toolbarView->addSubview(line);
  std::array<std::shared_ptr<platform::Label>, 3> counts, captions;
  const std::string captionTexts[3] = {platform::localizedString("Weibo"), blog_->concernCaption(),
                                       blog_->concernedCaption()};
  for (int i = 0; i < 3; ++i) {
    const Segment& s = kSegments[i];
    auto button = std::make_shared<platform::Button>(Rect(s.x, 0, kSegmentWidth, kStripHeight));
    button->setImage(platform::Image::named(s.image));
    button->setImage(platform::Image::named(s.selectedImage), platform::ControlState::Selected);
    button->setImageEdgeInsets(platform::EdgeInsets(9, 20, 9, 60));
    button->setAdjustsImageWhenHighlighted(false);
    segmentActions_[i] = button->addTarget(
        [weak, i](platform::Control&) {
          if (auto screen = weak.lock()) screen->buttonClick(i);
        },
        platform::ControlEvent::TouchDown);
    toolbarView->addSubview(button);
    segmentButtons[i] = button;
    counts[i] = label(Rect(s.countX, 5, 30, 22), 12, 66, "0", s.alignment);
    captions[i] = label(Rect(s.countX, 22, 50, 22), 11, 132, captionTexts[i], platform::TextAlignment::Left);
    // Longer words (the English ones) shrink a little rather than lose their end.
    captions[i]->setAdjustsFontSizeToFitWidth(true);
    captions[i]->setMinimumScaleFactor(0.7);
    // The labels take no touches: the segment under them does.
    counts[i]->setUserInteractionEnabled(false);
    captions[i]->setUserInteractionEnabled(false);
    toolbarView->addSubview(counts[i]);
    toolbarView->addSubview(captions[i]);
  }
  numLabel = counts[0];
  numLabel1 = counts[1];
  numLabel2 = counts[2];
  weiboLabel = captions[0];
  nameLabel = captions[1];
  nameLabel2 = captions[2];
  for (double x : {106.0, 212.0}) {
    auto separator = std::make_shared<platform::View>(Rect(x, 9, 1, 26));
    separator->setBackgroundColor(Color::rgb255(184, 184, 184));
    toolbarView->addSubview(separator);
  }
  segmentButtons[0]->setSelected(true);
  root->addSubview(toolbarView);

  // The pager: only the segments move it.
  const double top = stripTop + kStripHeight;
  const double listHeight = height - top;
  ScrollView = std::make_shared<platform::ScrollView>(Rect(0, top, 320, listHeight));
  ScrollView->setBackgroundColor(Color::white());
  ScrollView->bounces = false;
  ScrollView->showsHorizontalScrollIndicator = false;
  ScrollView->showsVerticalScrollIndicator = false;
  ScrollView->pagingEnabled = true;
  ScrollView->scrollEnabled = false;
  ScrollView->setContentSize(platform::Size(960, height - top));
  root->addSubview(ScrollView);

  // The three lists alike: no separators, this page their source and delegate.
  auto list = [&](double x, const Color& ground) {
    auto table = addList(ScrollView, Rect(x, 0, 320, listHeight), self());
    table->setBackgroundColor(ground);
    return table;
  };
  WeiboTableView = list(0, Color::rgb255(251, 251, 251));
  MyattentionTableView = list(320, Color::white());
  AttentionMeTabelView = list(640, Color::white());
}

void UserBlogViewController::viewDidAppear(bool) {
  // Every showing: new pull views on each list, and the first page of days.
  blog_->showing();
  attachPulls();
  WeiboHeader->beginLoading();
}

void UserBlogViewController::attachPulls() {
  const double width = platform::Screen::width();
  std::weak_ptr<UserBlogViewController> weak = self();
  // The old one goes; one still loading first gives its table back the
  // room it held.
  auto replace = [&](auto& slot, platform::TableView& table, auto made) {
    if (slot && slot->state() == platform::RefreshState::Loading) slot->finishLoading(table);
    if (slot) slot->removeFromSuperview();
    slot = made;
  };
  replace(WeiboHeader, *WeiboTableView, pullHeader(width, WeiboTableView));
  WeiboHeader->onRefresh = [weak] {
    if (auto screen = weak.lock()) screen->blog_->loadFirstPage();
  };
  replace(WeiboFooter, *WeiboTableView, pullFooter(width, WeiboTableView));
  WeiboFooter->onRefresh = [weak] {
    auto screen = weak.lock();
    // Refused (a first page on its way, paging ended): the footer shows so.
    if (screen && !screen->blog_->loadNextPage())
      showFooter(*screen->WeiboFooter, *screen->WeiboTableView, screen->blog_->footer());
  };
  for (PeopleKind kind : {PeopleKind::Followed, PeopleKind::Followers}) {
    const bool followed = kind == PeopleKind::Followed;
    auto table = tableOf(kind);
    auto& header = followed ? MyAttentionHeader : AttentionHeader;
    auto& footer = followed ? MyAttentionFooter : AttentionFooter;
    replace(header, *table, pullHeader(width, table));
    header->onRefresh = [weak, kind] {
      if (auto screen = weak.lock()) screen->blog_->loadFirstPeople(kind);
    };
    replace(footer, *table, pullFooter(width, table));
    footer->onRefresh = [weak, kind, followed] {
      auto screen = weak.lock();
      if (screen && !screen->blog_->loadNextPeople(kind))
        showFooter(*(followed ? screen->MyAttentionFooter : screen->AttentionFooter), *screen->tableOf(kind),
                   screen->blog_->people(kind).footer());
    };
  }
}

std::shared_ptr<platform::TableView> UserBlogViewController::tableOf(PeopleKind kind) const {
  return kind == PeopleKind::Followed ? MyattentionTableView : AttentionMeTabelView;
}

std::optional<UserBlogViewController::Pulls> UserBlogViewController::pullsOf(const platform::ScrollView& s) {
  if (&s == WeiboTableView.get()) return Pulls{&WeiboHeader, &WeiboFooter};
  if (&s == MyattentionTableView.get()) return Pulls{&MyAttentionHeader, &MyAttentionFooter};
  if (&s == AttentionMeTabelView.get()) return Pulls{&AttentionHeader, &AttentionFooter};
  return std::nullopt;
}

void UserBlogViewController::backClick() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

void UserBlogViewController::buttonClick(int segment) {
  const UserBlog::Choice choice = blog_->choose(segment);
  if (choice == UserBlog::Choice::Nothing) return;
  for (int i = 0; i < 3; ++i) segmentButtons[i]->setSelected(i == segment);
  ScrollView->setContentOffset(platform::Point(320.0 * segment, 0));
  if (choice == UserBlog::Choice::SwitchedFirstTime) (segment == 1 ? MyAttentionHeader : AttentionHeader)->beginLoading();
}

void UserBlogViewController::attentionBtnClick() { (void)blog_->follow(); }  // false: nothing to send now

// ---- What the model says -----------------------------------------------------------

void UserBlogViewController::showHeader() {
  const auto& button = blog_->followButton();
  attentionBtn->setHidden(button.hidden);
  attentionBtn->setTitle(button.title.empty() ? std::nullopt : std::optional<std::string>(button.title));
  numLabel->setText(blog_->blogCount());
  numLabel1->setText(blog_->attentionCount());
  numLabel2->setText(blog_->attentionMeCount());
  nameLabel->setText(blog_->concernCaption());
  nameLabel2->setText(blog_->concernedCaption());
}

void UserBlogViewController::showEnding(const UserBlog::Ending& ending) {
  using Load = UserBlog::Load;
  auto stop = [](const auto& control, platform::TableView& table) {
    if (control && control->state() == platform::RefreshState::Loading) control->finishLoading(table);
  };
  switch (ending.load) {
    case Load::FirstEntries:
    case Load::NextEntries:
      if (ending.changed) {
        showHeader();
        WeiboTableView->reloadData();
      }
      if (ending.load == Load::FirstEntries && !blog_->firstPageOnItsWay()) stop(WeiboHeader, *WeiboTableView);
      if (WeiboFooter) showFooter(*WeiboFooter, *WeiboTableView, blog_->footer());
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    case Load::Follow:
      if (ending.changed) showHeader();
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    case Load::FirstPeople:
    case Load::NextPeople: {
      const bool followed = ending.kind == PeopleKind::Followed;
      auto table = tableOf(ending.kind);
      if (ending.changed) table->reloadData();
      auto footer = followed ? MyAttentionFooter : AttentionFooter;
      if (ending.load == Load::FirstPeople) stop(followed ? MyAttentionHeader : AttentionHeader, *table);
      if (footer) showFooter(*footer, *table, blog_->people(ending.kind).footer());
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    }
    case Load::Remind: return reminded(ending);
    case Load::Delete:
      platform::ProgressHUD::hideHUDForView(view(), true);
      AlertView::alertHUDWithMessage(ending.message, view());
      // The server has the last word: only a deletion it made changes the days.
      if (ending.deleted == DeleteOutcome::Deleted && WeiboHeader) WeiboHeader->beginLoading();
      break;
    case Load::Probe: {
      auto table = tableOf(ending.kind);
      platform::ProgressHUD::hideHUDForView(table, true);
      if (!ending.message.empty()) AlertView::alertHUDWithMessage(ending.message, table);
      openDestination(ending.destination);
      break;
    }
  }
}

std::shared_ptr<platform::ViewController> UserBlogViewController::drawerOnStack() const {
  auto nav = navigationController();
  auto drawer = services::Registry::get<services::SideDrawer>();
  if (!nav || !drawer) return nullptr;
  const auto screen = drawer->viewController();
  for (const auto& controller : nav->viewControllers())
    if (controller == screen) return controller;
  return nullptr;
}

void UserBlogViewController::openDestination(const UserBlog::Destination& destination) {
  auto nav = navigationController();
  if (!nav) return;
  if (auto* blog = std::get_if<UserBlog::Blog>(&destination)) {
    auto page = std::make_shared<UserBlogViewController>();
    page->setAttentionModel(blog->person);
    nav->pushViewController(page, false);
  } else if (std::holds_alternative<UserBlog::OwnBlogTab>(destination)) {
    // Back to the drawer, whose micro-blog shows its own-blog tab.
    if (auto drawer = drawerOnStack()) (void)nav->popToViewController(drawer, false);  // the screens above it go
    auto dock = TimelineDock::shared().dock();
    auto items = dock ? dock->items() : std::vector<std::shared_ptr<DockItem>>();
    if (items.size() > 1) dock->itemClick(*items[1]);
  } else if (auto* closed = std::get_if<UserBlog::ClosedBlog>(&destination)) {
    auto page = std::make_shared<NoStatusViewController>();
    page->status = closed->status;
    page->userid = closed->userid;
    page->username = closed->username;
    nav->pushViewController(page, false);
  }
}

// ---- Touches of a day -------------------------------------------------------------------

void UserBlogViewController::MyWeiboCellBtnClick(MyWeiboCell& cell, const MyWeiboCellSender& sender,
                                                 platform::Button* detail) {
  const auto& layout = cell.myWeiboCellFrame();
  if (!layout || !blog_->indexOf(layout.get())) return;  // a row of a list since replaced
  const Status& entry = layout->status();
  if (std::holds_alternative<platform::RichTextLabel*>(sender)) return openWholeText(*this, entry);
  if (auto* button = std::get_if<platform::Button*>(&sender)) {
    switch ((*button)->tag()) {
      case MyWeiboCell::kCommentTag: return openEditor(EntryActions::commentOn(entry, false));
      case MyWeiboCell::kSecretCommentTag: return openEditor(EntryActions::commentOn(entry, true));
      case MyWeiboCell::kMorePositionsTag:
        blog_->rows()[*blog_->indexOf(layout.get())]->showAllPositions();
        WeiboTableView->reloadData();
        return;
      case MyWeiboCell::kPositionTag: return openPosition(*this, entry, **button);
      default: return;  // a colleague's entries offer no editing
    }
  }
  if (auto* row = std::get_if<commenView*>(&sender)) {
    if (detail && detail->tag() == commenView::kDeleteButtonTag) {
      platform::ProgressHUD::showHUDAddedTo(view(), false);
      blog_->deleteComment((*row)->reply);
      return;
    }
    std::weak_ptr<UserBlogViewController> weak = self();
    toggleReplyMenu(cell.commentArray, **row, [weak](const CommentRequest& request) {
      if (auto screen = weak.lock()) screen->openEditor(request);
    });
    return;
  }
  if (std::holds_alternative<NoReferView*>(sender)) (void)blog_->remind(layout.get());  // false: no such day
}

void UserBlogViewController::reminded(const UserBlog::Ending& ending) {
  AlertView::alertWithMessage(ending.message);
  if (!ending.sent) return;  // the button stays as it was
  for (const auto& c : WeiboTableView->visibleCells())
    if (auto cell = std::dynamic_pointer_cast<MyWeiboCell>(c);
        cell && cell->myWeiboCellFrame().get() == ending.day && cell->noReferView && cell->noReferView->btn) {
      cell->noReferView->btn->setTitle(platform::localizedString("Alerted"));
      cell->noReferView->btn->setTitleColor(Color::rgb255(255, 0, 0));
    }
}

void UserBlogViewController::writeCommentSuccess() {
  if (WeiboHeader) WeiboHeader->beginLoading();
}

// ---- Tables ----------------------------------------------------------------------------

int UserBlogViewController::numberOfRows(platform::TableView& t, int) {
  if (!blog_) return 0;
  if (&t == WeiboTableView.get()) return static_cast<int>(blog_->rows().size());
  if (&t == MyattentionTableView.get()) return static_cast<int>(blog_->peopleRows(PeopleKind::Followed).size());
  if (&t == AttentionMeTabelView.get()) return static_cast<int>(blog_->peopleRows(PeopleKind::Followers).size());
  return 0;
}

double UserBlogViewController::heightForRow(platform::TableView& t, const platform::IndexPath& path) {
  if (&t != WeiboTableView.get()) return MyattentionCell::kHeight;
  const auto& rows = blog_->rows();
  return path.row >= 0 && static_cast<size_t>(path.row) < rows.size() ? rows[path.row]->cellHeight() : 0;
}

std::shared_ptr<MyWeiboCell> UserBlogViewController::dayCell(const UserBlog::Frame& frame) {
  auto cell = MyWeiboCell::create();
  cell->setDelegate(std::weak_ptr<MyWeiboCellDelegate>(self()));
  cell->imageListView->setDelegate(std::weak_ptr<ImageListViewDelegate>(self()));
  cell->setMyWeiboCellFrame(frame);
  // A colleague's entries offer no editing.
  if (cell->editImage) cell->editImage->setFrame(Rect());
  if (cell->button) cell->button->setFrame(Rect());
  return cell;
}

platform::TableViewCell::Ptr UserBlogViewController::cellForRow(platform::TableView& t,
                                                                const platform::IndexPath& path) {
  if (&t == WeiboTableView.get()) {
    const auto& rows = blog_->rows();
    if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size()) return MyWeiboCell::create();
    return dayCell(rows[path.row]);
  }
  auto cell = std::dynamic_pointer_cast<MyattentionCell>(t.dequeueReusableCell(kCellIdentifier));
  if (!cell) cell = MyattentionCell::initWithStyle(platform::TableViewCellStyle::Default, kCellIdentifier);
  const auto& rows = blog_->peopleRows(&t == MyattentionTableView.get() ? PeopleKind::Followed : PeopleKind::Followers);
  if (path.row >= 0 && static_cast<size_t>(path.row) < rows.size()) cell->fill(*rows[path.row]);
  return cell;
}

void UserBlogViewController::didSelectRow(platform::TableView& t, const platform::IndexPath& path) {
  t.deselectRow(path, false);
  if (&t == WeiboTableView.get() || path.row < 0) return;  // a day's own controls act
  const PeopleKind kind = &t == MyattentionTableView.get() ? PeopleKind::Followed : PeopleKind::Followers;
  if (blog_->open(kind, static_cast<size_t>(path.row))) platform::ProgressHUD::showHUDAddedTo(tableOf(kind), true);
}

void UserBlogViewController::scrollViewDidScroll(platform::ScrollView& s) {
  auto pulls = pullsOf(s);
  if (!pulls) return;
  if (*pulls->header) (*pulls->header)->scrollViewDidScroll(s);
  if (*pulls->footer && (*pulls->footer)->superview()) (*pulls->footer)->scrollViewDidScroll(s);
}

void UserBlogViewController::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  auto pulls = pullsOf(s);
  if (!pulls) return;
  if (*pulls->header) (*pulls->header)->scrollViewDidEndDragging(s);
  if (*pulls->footer && (*pulls->footer)->superview()) (*pulls->footer)->scrollViewDidEndDragging(s);
}

}  // namespace nimbra::microblog
