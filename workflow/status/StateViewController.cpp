/*
 * Turns a status reply into a filter bar with a table under it. request() starts the load,
 * statusEnded() receives its outcome, and buildBar() creates the labels, picks the rows of the
 * current node and calls showTable(). A touched label reports its tag to topBarLabelTouched(),
 * which moves the highlight and replaces the table. Tags, positions in labelArray and the argument
 * of rowsFor() share one numbering: 0 for "All", n + 1 for node n.
 */
#include "workflow/status/StateViewController.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "workflow/models/ProcessModel.h"
#include "workflow/status/CustomTableView.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {
constexpr double kBarHeight = 50;
constexpr double kLabelGap = 3;

// Used both to draw the labels and to measure their text, so the computed widths fit what is
// shown.
platform::Font barFont() { return platform::Font::systemFont(15); }
}  // namespace

// ---------------------------------------------------------------------------
// TopBarLabel

TopBarLabel::TopBarLabel(const Rect& frame) : Label(frame) {
  setTextColor(Color::black());
  setTextAlignment(platform::TextAlignment::Center);
  setFont(barFont());
  setBackgroundColor(Color::clear());
  setUserInteractionEnabled(true);
}

// Only the first touch counts, measured in the label's own coordinates with the edges included: on
// a label 85 wide, x = 85 still hits and 86 does not.
void TopBarLabel::touchesEnded(const platform::Touches& touches) {
  if (touches.empty()) return;
  const platform::Point p = touches.front().locationIn(this);
  if (p.x < 0 || p.y < 0 || p.x > bounds().width() || p.y > bounds().height()) return;
  if (auto d = topBardelegate.lock()) d->topBarLabelTouched(*this, tag());
}

// ---------------------------------------------------------------------------
// StateViewController

StateViewController::StateViewController()
    : FormPageTab(Page{&FormAnswers::state, 300, "NoProcessStatus"}) {}

StateViewController::~StateViewController() = default;

std::shared_ptr<StateViewController> StateViewController::self() {
  return std::static_pointer_cast<StateViewController>(shared_from_this());
}

void StateViewController::request(const std::string& path) {
  // The callback holds the tab weakly, so a pending reply neither keeps it alive nor reaches it
  // once it is gone.
  std::weak_ptr<StateViewController> weak = self();
  (void)statusLoad.request(path, [weak](const platform::Result<void>& read) {
    if (auto tab = weak.lock()) tab->statusEnded(read);
  });
}

void StateViewController::statusEnded(const platform::Result<void>& read) {
  // A body that is no status object fails as well.
  if (failed(read)) return;
  // A reply without nodes builds no bar but still counts as loaded: the loading text goes and the
  // tab is marked.
  if (!statusLoad.model().nodes().empty()) buildBar();
  loading_.drop();
  if (auto parent = screen()) parent->processModel().markLoaded(ProcessTabIndex::Status);
}

void StateViewController::buildBar() {
  const double W = Screen::width(), h = view()->bounds().height();
  if (topBar) topBar->removeFromSuperview();
  if (backView) backView->removeFromSuperview();
  // Has to be emptied before add() runs, which takes the tag, and the choice of the first label's
  // width, from the array's size.
  labelArray.clear();

  topBar = std::make_shared<platform::ScrollView>(Rect(0, 5, W, kBarHeight));
  topBar->setBackgroundColor(Color::clear());
  topBar->showsHorizontalScrollIndicator = false;
  auto strip = std::make_shared<platform::View>();
  strip->setBackgroundColor(Color::clear());
  activeImgView = std::make_shared<platform::ImageView>();
  activeImgView->setImage(platform::Image::named("p41"));
  // Added before the labels so that the highlight lies behind their text.
  strip->addSubview(activeImgView);

  auto delegate = std::static_pointer_cast<TopBarLabelDelegate>(self());
  double x = 0, widths = 0;
  auto add = [&](const std::string& text) {
    const double width = labelArray.empty() ? 85 : StatusModel::labelWidth(platform::measureText(text, barFont()).width);
    auto label = std::make_shared<TopBarLabel>(Rect(x, 0, width, kBarHeight));
    label->setText(text);
    label->setTag(static_cast<int64_t>(labelArray.size()));
    label->topBardelegate = delegate;
    strip->addSubview(label);
    labelArray.push_back(label);
    widths += width;
    x += width + kLabelGap;
  };
  add(platform::localizedString("All"));
  const StatusModel& model = statusLoad.model();
  for (const auto& node : model.nodes()) add(node.shown);
  // One label more than there are nodes means one gap per node. With nodes 60 and 70 wide the
  // labels start at 0, 88 and 151, and the strip is 85 + 60 + 70 + 2 * 3 = 221 wide.
  const double stripWidth = widths + kLabelGap * static_cast<double>(model.nodes().size());
  strip->setFrame(Rect(0, 0, stripWidth, kBarHeight));
  topBar->addSubview(strip);
  topBar->setContentSize(platform::Size(stripWidth, kBarHeight));

  const int index = statusLoad.index();
  // The added 1 steps over "All". The index must therefore lie between -1 and the last node, as
  // the access is unchecked.
  const auto& selected = labelArray[static_cast<size_t>(index) + 1];
  activeImgView->setFrame(Rect(selected->frame().minX(), 0, selected->frame().width(), kBarHeight));
  selected->setTextColor(Color::white());
  view()->addSubview(topBar);

  // The bar ends at 5 + 50 = 55, so 60 leaves a gap of 5; showTable() subtracts the same 60 for
  // the table's height.
  backView = std::make_shared<platform::View>(Rect(0, 60, W, h - 60));
  view()->addSubview(backView);
  contentArray = model.rowsFor(index + 1);
  // A bar wider than the screen shows its end first.
  topBar->setContentOffset(platform::Point(std::max(0.0, stripWidth - W), 0));
  showTable();
}

// Replaces whatever table was there; with no rows the area stays blank and table stays null.
void StateViewController::showTable() {
  if (!backView) return;
  backView->removeAllSubviews();
  table.reset();
  if (contentArray.empty()) return;
  table = CustomTableView::make(contentArray, platform::Size(Screen::width(), view()->bounds().height() - 60));
  backView->addSubview(table);
}

void StateViewController::topBarLabelTouched(TopBarLabel& touched, int64_t tag) {
  for (const auto& label : labelArray) label->setTextColor(label.get() == &touched ? Color::white() : Color::black());
  const Rect frame(touched.frame().minX(), 0, touched.frame().width(), kBarHeight);
  // The animation gets its own reference, so the view outlives a buildBar() that replaces
  // activeImgView meanwhile.
  auto background = activeImgView;
  if (background) platform::Animation::animate(0.15, [background, frame] { background->setFrame(frame); });
  contentArray = statusLoad.model().rowsFor(static_cast<int>(tag));
  if (!statusLoad.model().nodes().empty()) showTable();
}

}  // namespace nimbra::workflow
