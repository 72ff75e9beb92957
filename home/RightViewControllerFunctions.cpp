// The personal centre's function area: the view for the module shown in the
// centre, the work-centre categories and their counts.
#include <cstdlib>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "home/RightViewController.h"
#include "home/services/Chat.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "widgets/ServerImage.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using platform::Value;
using platform::View;

namespace {

// Builds the view under the panel's header and swaps it when the module in the centre changes.
// displayFunctionViewWithModule removes the old area, picks a builder from the record's "module"
// and "component" texts, attaches the result and adds the settings button. The rows come from
// createButtonWithFrame, and their tags serve both the taps and the later search for a count
// label. Counts travel separately: loadRightNumbers hands the category ids to the centre model,
// and showCount writes a text into the matching row, provided the categories are still on display.
const Color kSeparator = Color::rgb255(212, 212, 212);

bool systemFrom7() { return platform::Screen::systemMajorVersion() >= 7; }
// Where the area starts in the panel. The builders subtract it from the screen height, so with a
// top of 190 a screen 568 high leaves an area of 378.
double areaTop() { return systemFrom7() ? 190 : 170; }

// The integer value of a "component" text, as the platform read it.
int componentOf(const Value& module) { return platform::intValue(platform::stringOf(module, "component")); }

View::Ptr separator(const Rect& frame) {
  auto line = std::make_shared<View>(frame);
  line->setBackgroundColor(kSeparator);
  // The line lies over a row, so it must not take the touches meant for the button under it.
  line->setUserInteractionEnabled(false);
  return line;
}

struct Category {
  const char* image;
  int tag;
};

// The picture and tag of a category id; ids outside 1..5 get neither, so a
// tap on such a row does nothing and no count finds it.
Category categoryLook(const std::string& id) {
  // These tags must equal kCategoryTagBase plus the id, for example 210 + 3 = 213 for "3".
  // createView and showCount compute that sum themselves, so a new base has to be carried over
  // here as well.
  if (id == "1") return {"r_workflow", 211};
  if (id == "2") return {"r_richeng", 212};
  if (id == "3") return {"r_metting", 213};
  if (id == "4") return {"r_mail", 214};
  if (id == "5") return {"r_weibo", 215};
  return {"", 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// The area for the centre's module

void RightViewController::removeFunctionView() {
  // Counts asked for the old area would land on nothing, or on a new area
  // they were not asked for.
  centre_.dropCounts();
  if (functionView_) functionView_->removeFromSuperview();
  if (functionChild_) {
    // A child panel is told that it is losing its parent before it is detached.
    functionChild_->willMoveToParentViewController(nullptr);
    functionChild_->removeFromParentViewController();
    // displayFunctionViewWithModule later tests this pointer to tell a child panel from a plain
    // area. A leftover would keep the new area from getting its frame and would announce the wrong
    // controller.
    functionChild_.reset();
  }
  // With no area set, loadRightNumbers and countLabelOfRow return at once.
  functionView_.reset();
}

void RightViewController::displayFunctionViewWithModule(const Value& module,
                                                        const services::FunctionViewArgument& otherArg) {
  (void)view();
  // A page of no module that has no menu (the work centre's own home page,
  // a quick-create or user-centre page) leaves the categories in place:
  // emptying the area there would take the counts away for good right
  // after every login, as the home page always finishes loading after the
  // panel was built.
  const bool noModule = !module.is_object() || module.empty();
  // The four conditions belong together: a page that brings a menu still replaces the categories,
  // and an area with another tag is still rebuilt.
  if (noModule && otherArg.empty() && functionView_ && functionView_->tag() == kWorkCentreViewTag) return;
  removeFunctionView();
  const double top = areaTop();
  const double screenHeight = platform::Screen::height();
  const Rect areaFrame(0, top, 320, screenHeight - top);
  View::Ptr area;

  if (platform::stringOf(module, "module") == "home") {
    // The reset must come before createView, which sets tempTag_ again when it meets the
    // remembered category. With an empty argument the earlier choice stays unless that happens.
    if (!otherArg.empty()) tempTag_ = kNoCategory;
    area = createView();
  } else {
    const int component = componentOf(module);
    // 12 is the chat and 4 the schedule. Their panels are created by class name through the
    // registry, so this code needs no link to either subsystem and copes with one that is not
    // registered.
    if (component == 12 || component == 4) {
      std::shared_ptr<platform::ViewController> panel;
      auto& classes = platform::ClassRegistry::shared();
      if (component == 12) {
        if (auto chat = classes.create<services::ChatPanel>(services::classname::kRightSideDrawerViewController)) {
          chat->setPersonListVC(otherArg.controller);
          panel = chat->viewController();
        }
      } else if (auto schedule = classes.create<services::ScheduleSidePanel>(services::classname::kScheduleRight)) {
        schedule->setFunctionDelegate(otherArg.controller);
        schedule->setScheduleDelegate(otherArg.controller);
        panel = schedule->viewController();
      }
      if (panel) {
        // The panel becomes a child before its view is placed, and didMoveToParentViewController
        // follows once the view is in the hierarchy.
        addChildViewController(panel);
        area = panel->view();
        area->setFrame(Rect(0, top, platform::Screen::width(), screenHeight - top));
        functionChild_ = panel;
      } else {
        // The subsystem is absent: an empty area.
        area = std::make_shared<View>(areaFrame);
      }
    } else if (component == 11) {
      area = createWeiBoFucView();
    } else if (component == 13 || component < 1 || component > 16) {
      // Besides 13, this takes codes outside 1 to 16, so a server page without a usable component
      // can still show its menu.
      if (!otherArg.empty()) {
        // createWebFucView reads the entries from this member, so it is filled first. Anything but
        // an array becomes an empty one, which gives a menu without rows.
        mailFucDict_ = Value{{"menuarray", otherArg.menuarray.is_array() ? otherArg.menuarray : Value::array()}};
        mailFucWeb_ = otherArg.web;
        area = createWebFucView();
      } else {
        area = std::make_shared<View>(areaFrame);
      }
    } else if (component == 1 || component == 7 || component == 8 || component == 9 || component == 10) {
      area = createWorkFlowRigthView();
    } else {
      // The codes left over are 2, 3, 5, 6, 14, 15 and 16; they get an empty area that holds just
      // the settings button.
      area = std::make_shared<View>(areaFrame);
    }
  }
  // A child panel keeps the frame set above, which is as wide as the screen instead of 320.
  if (!functionChild_) area->setFrame(areaFrame);
  functionView_ = area;
  view()->addSubview(functionView_);
  if (functionChild_) functionChild_->didMoveToParentViewController(this);
  addPubilcFucButton();
}

// Needs functionView_ to be set, and also paints over the background of a child panel's view. On a
// screen 568 high with the area at 190, the button's top is 328 in the area and 518 in the panel,
// so it ends 5 above the bottom edge.
void RightViewController::addPubilcFucButton() {
  functionView_->setBackgroundColor(Color::white(0.96));
  auto system = createButtonWithFrame(Rect(250, platform::Screen::height() - 240, 60, 45), "r_setting",
                                      platform::localizedString("System"), kSystemTag, kSystem);
  functionView_->addSubview(system);
}

void RightViewController::addLodingviewOnfunctionView() {
  if (!functionView_) return;
  // Removing a view changes the list of subviews, so the loop runs over a copy. The settings
  // button goes too; hiding the indicator brings nothing back, and the next
  // displayFunctionViewWithModule builds the content anew.
  for (const View::Ptr& sub : std::vector<View::Ptr>(functionView_->subviews())) sub->removeFromSuperview();
  // The previous indicator may still hang in an earlier area, which the loop above does not reach.
  if (webFucHUD_) webFucHUD_->removeFromSuperview();
  webFucHUD_ = platform::ProgressHUD::showHUDAddedTo(functionView_, true);
}

void RightViewController::removeLodingviewOnfunctionView() {
  if (webFucHUD_) webFucHUD_->hide(true);
}

// ---------------------------------------------------------------------------
// The views of the area

View::Ptr RightViewController::createView() {
  const double screenHeight = platform::Screen::height();
  auto area = std::make_shared<View>(Rect(0, areaTop(), 320, screenHeight - areaTop()));
  // This tag is how the other methods recognise the categories: displayFunctionViewWithModule to
  // leave them in place, loadRightNumbers and countLabelOfRow to do their work at all.
  area->setTag(kWorkCentreViewTag);
  // The list ends at the height where the settings button begins, so the two do not overlap.
  auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, 320, screenHeight - 240));
  scroll->setTag(kCategoryScrollTag);
  scroll->showsVerticalScrollIndicator = false;
  area->addSubview(scroll);

  NetAccess& net = NetAccess::sharedNetAccess();
  const Value categories = net.readMouleArray();
  std::string remembered;
  // Without a private cache the remembered id stays empty, and no row is marked.
  if (auto cache = net.egoPrivateCache()) remembered = cache->stringForKey(kLastCategoryKey).value_or("");

  const size_t n = categories.is_array() ? categories.size() : 0;
  for (size_t k = 0; k < n; ++k) {
    const Value& category = categories[k];
    const std::string id = platform::stringOf(category, "categoryid");
    const Category look = categoryLook(id);
    auto row = createButtonWithFrame(Rect(40, 45.0 * k, 300, 45), look.image,
                                     platform::stringOf(category, "categoryname"), look.tag, kRow);
    // Lines between rows are indented by 30, while the one under the last row starts at the row's
    // left edge.
    row->addSubview(separator(Rect(k + 1 == n ? 0 : 30, 44, 300, 0.5)));
    // The mark is placed 10 to the right of the title, so the row style of createButtonWithFrame
    // has to supply a view tagged kTitleTag.
    auto title = row->viewWithTag(kTitleTag);
    auto mark = std::make_shared<platform::ImageView>(Rect(title->frame().maxX() + 10, 15, 15, 15));
    mark->setImage(platform::Image::named("workcenterchoosen"));
    mark->setTag(kMarkTag);
    mark->setUserInteractionEnabled(false);
    // The test for an empty text keeps a category without an id from counting as the remembered
    // one.
    const bool chosen = !remembered.empty() && remembered == id;
    mark->setHidden(!chosen);
    // A remembered "3" gives 213, the tag that categoryLook assigned to the same row.
    if (chosen) tempTag_ = platform::intValue(id) + kCategoryTagBase;
    row->addSubview(mark);
    scroll->addSubview(row);
  }
  size_t rows = n;
  // 11 is the micro-blog's code, as in displayFunctionViewWithModule. Its row stands 19 below the
  // categories: after five of them it starts at 244 and ends at 289.
  if (net.foundModuleWithModule(11)) {
    auto row = createButtonWithFrame(Rect(40, 45.0 * n + 19, 300, 45), "r_focus",
                                     platform::localizedString("Myconcerned"), kMyconcernedRowTag, kRow);
    scroll->addSubview(row);
    ++rows;
  }
  // The extra 20 covers the gap above the followed-people row: five categories and that row give
  // 290, just past its end at 289.
  scroll->setContentSize(platform::Size(320, 45.0 * rows + 20));
  return area;
}

View::Ptr RightViewController::createWeiBoFucView() {
  auto area = std::make_shared<View>(Rect(0, areaTop(), 320, platform::Screen::height() - areaTop()));
  auto mine = createButtonWithFrame(Rect(40, 0, 300, 45), "r_focus", platform::localizedString("My concerned"),
                                    kMyConcernedTag, kRow);
  auto theirs = createButtonWithFrame(Rect(40, 45, 300, 45), "work_center_attention_me",
                                      platform::localizedString("Be Concerned Persons"), kBeConcernedTag, kRow);
  area->addSubview(mine);
  area->addSubview(theirs);
  // The row for writing an entry appears when the editor's class is registered, so it does not
  // lead to a screen the client lacks.
  if (platform::ClassRegistry::shared().has(services::classname::kNewBlogViewController)) {
    area->addSubview(createButtonWithFrame(Rect(40, 90, 300, 45), "blog_add", platform::localizedString("Write Weibo"),
                                           kWriteBlogTag, kRow));
    area->addSubview(separator(Rect(40, 134.5, 300, 0.5)));
  }
  std::shared_ptr<platform::Label> counts[2];
  for (int i = 0; i < 2; ++i) {
    auto label = std::make_shared<platform::Label>(Rect(270, i == 0 ? 10 : 55, 40, 20));
    label->setTextColor(Color::lightGray());
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::systemFont(14));
    label->setBackgroundColor(Color::clear());
    // The counts lie on the area above the buttons, not inside them, so touches have to pass
    // through to the row below.
    label->setUserInteractionEnabled(false);
    area->addSubview(label);
    counts[i] = label;
    area->addSubview(separator(Rect(40, 44.5 + 45 * i, 300, 0.5)));
  }

  auto blog = services::Registry::get<services::MicroBlog>();
  // Without the micro-blog helper the rows remain usable and their counts stay blank.
  if (!blog) return area;
  Session& data = Session::current();
  // The helper adds the session key itself.
  Value params{{"userid", data.login().resultServerCurrentId()}, {"method", "getpage"}, {"operation", "getBlogCount"}};
  // The request can outlive the area. Weak pointers let the labels go with it, and a late answer
  // then finds nothing to write to.
  std::weak_ptr<platform::Label> weakMine = counts[0], weakTheirs = counts[1];
  // A failed request is ignored on purpose of the empty handler: the counts stay blank and no
  // message appears.
  blog->statusesWithSuccess(
      [weakMine, weakTheirs](const Value& reply) {
        // The helper may answer on another thread; labels live on the main one.
        platform::dispatchMain([weakMine, weakTheirs, reply] {
          if (auto label = weakMine.lock()) label->setText(platform::stringOf(reply, "myAttentionCount"));
          if (auto label = weakTheirs.lock()) label->setText(platform::stringOf(reply, "attentionMeCount"));
        });
      },
      [](const platform::Error&) {}, std::move(params));
  return area;
}

View::Ptr RightViewController::createWorkFlowRigthView() {
  auto area = std::make_shared<View>(Rect(0, areaTop(), 320, platform::Screen::height() - areaTop()));
  auto row = createButtonWithFrame(Rect(40, 0, 300, 45), "r_workflow", platform::localizedString("Process message alert"),
                                   kProcessAlertTag, kRow);
  // A border on the single row takes the place of the separator lines used in the lists.
  row->layer().borderWidth = 0.5;
  row->layer().borderColor = kSeparator;
  area->addSubview(row);
  return area;
}

View::Ptr RightViewController::createWebFucView() {
  auto area = std::make_shared<View>(Rect(0, areaTop(), 320, platform::Screen::height() - areaTop()));
  auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, 320, platform::Screen::height() - 260));
  const Value menus = mailFucDict_.value("menuarray", Value::array());
  scroll->setContentSize(platform::Size(320, 45.0 * menus.size()));
  for (size_t i = 0; i < menus.size(); ++i) {
    const Value& entry = menus[i];
    // The tag carries the entry's index: the third entry, i = 2, gets 134, and subtracting
    // kWebMenuFirstTag gives the index back.
    auto row = createButtonWithFrame(Rect(40, 45.0 * i, 300, 45), "", platform::stringOf(entry, "title"),
                                     kWebMenuFirstTag + static_cast<int>(i), kRow);
    // Menu entries have no counts, so the label that comes with the row style is taken out.
    if (auto count = row->viewWithTag(kCountTag)) count->removeFromSuperview();
    const std::string icon = platform::stringOf(entry, "icon");
    // An entry without an icon keeps an empty place: asking the server's
    // base address for a picture would show the default avatar there.
    if (!icon.empty()) {
      auto image = std::dynamic_pointer_cast<platform::ImageView>(row->viewWithTag(kImageTag));
      if (image)
        setImageWithURL(image, Session::current().textOf(WorkCenterUtility::getURLWithNoClientDoString(icon)),
                        false, false);
    }
    row->addSubview(separator(Rect(i + 1 == menus.size() ? 0 : 30, 44, row->frame().size.width, 0.5)));
    scroll->addSubview(row);
  }
  area->addSubview(scroll);
  return area;
}

// ---------------------------------------------------------------------------
// Counts

void RightViewController::loadRightNumbers() {
  // Other areas have no category rows, so no counts are requested for them.
  if (!functionView_ || functionView_->tag() != kWorkCentreViewTag) return;
  const Value categories = NetAccess::sharedNetAccess().readMouleArray();
  std::vector<std::string> ids;
  if (categories.is_array())
    for (const Value& category : categories) ids.push_back(platform::stringOf(category, "categoryid"));
  // Ids are passed on unfiltered, in the order of the module list; showCount drops answers for
  // categories that have no row.
  centre_.loadCounts(ids, Session::current().login().resultServerCurrentId());
}

std::shared_ptr<platform::Label> RightViewController::countLabelOfRow(int tag) const {
  if (!functionView_ || functionView_->tag() != kWorkCentreViewTag) return nullptr;
  auto scroll = functionView_->viewWithTag(kCategoryScrollTag);
  if (!scroll) return nullptr;
  // The row is found first because the count labels share the tag kCountTag; a search for that tag
  // across the whole list could return another row's label.
  for (const View::Ptr& row : scroll->subviews()) {
    if (row->tag() != tag) continue;
    return std::dynamic_pointer_cast<platform::Label>(row->viewWithTag(kCountTag));
  }
  return nullptr;
}

void RightViewController::showCount(const std::string& category, const std::string& text) {
  // The followed people have no numeric id here, so their category is matched before the digit
  // check below would reject it.
  if (category == centre::CentreServer::kBlogCategory) {
    if (auto label = countLabelOfRow(kMyconcernedRowTag)) label->setText(text);
    return;
  }
  // Exactly one digit from 1 to 5 may pass. Texts such as "" or "10" stop here, before the first
  // character is turned into a tag.
  if (category.size() != 1 || category[0] < '1' || category[0] > '5') return;
  // For "3" this looks up 210 + 3 = 213. The label is null when the user's list lacks that
  // category or the area has changed since, and the count is then dropped.
  if (auto label = countLabelOfRow(kCategoryTagBase + (category[0] - '0'))) label->setText(text);
}

}  // namespace nimbra
