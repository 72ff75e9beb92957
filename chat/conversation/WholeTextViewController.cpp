/*
 * Shows one long text as a table of measured blocks, a row each. viewDidLoad() builds the bar, an
 * empty table and the loading label, then hands a copy of the text to the worker; landed() stores
 * the blocks on the way back and reloads the table. The row methods read only blocks_, so the
 * table has no rows until then. The width and font used for measuring must match those used for
 * drawing, or the row heights would not fit their text.
 */
#include "chat/conversation/WholeTextViewController.h"

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/NavigationController.h"
#include "widgets/TextBlocks.h"

namespace nimbra::chat {

using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kCellIdentifier = "WholeTextBlock";

// One thread, so that its layouts share one font map (each thread that
// lays text out builds its own once). Process-long, as the pictures' queue.
platform::SerialQueue& worker() {
  static auto* queue = new platform::SerialQueue("chat whole texts", platform::QueuePriority::Background);
  return *queue;
}

platform::RichTextStyle blockStyle() {
  platform::RichTextStyle style;
  // The same size as the font cellForRow() passes to the cells; change both together.
  style.font = platform::Font::systemFont(WholeTextViewController::kFontSize);
  style.textColor = Color::black();
  return style;
}

}  // namespace

// Runs on the worker, so it is static and works from its arguments alone, never from the page's
// fields.
std::vector<WholeTextViewController::Block> WholeTextViewController::layOut(const std::string& text, double width) {
  // The text as it is: a chat text carries no markup, so nothing in it is
  // read as such.
  platform::RichText whole;
  // Bytes that are not valid UTF-8 are dealt with before the text is cut and measured.
  whole.plainText = platform::toValidUtf8(text);
  return platform::layOutTextBlocks(whole, blockStyle(), width, kBlockLength);
}

bool WholeTextViewController::waitForBackground(double timeout) { return worker().waitIdle(timeout); }

WholeTextViewController::WholeTextViewController(std::string text, std::string title)
    : text_(std::move(text)), title_(std::move(title)) {}

void WholeTextViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(Color::white());
  const double W = root->bounds().width(), H = root->bounds().height();
  auto self = std::static_pointer_cast<WholeTextViewController>(shared_from_this());

  navView = std::make_shared<NavigationBarView>(Rect(0, 0, W, 44));
  navView->delegate = std::weak_ptr<NavigationBarViewDelegate>(self);
  navView->backLabel->setText(platform::localizedString("Back", ""));
  // The title keeps clear of both ends of the bar by the same width, which leaves it centred on
  // the page.
  navView->titleLabel->setFrame(Rect(NavigationBarView::kEndWidth, 0, W - 2 * NavigationBarView::kEndWidth, 44));
  navView->titleLabel->setText(title_);
  root->addSubview(navView);

  tableView = std::make_shared<platform::TableView>(Rect(kMargin, 44, W - 2 * kMargin, H - 44));
  tableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
  tableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView->allowsSelection = false;
  tableView->setBackgroundColor(Color::clear());
  root->addSubview(tableView);

  // Added after the table, so it lies above it while the table is still empty.
  loading = std::make_shared<platform::Label>(Rect(0, 64, W, 20));
  loading->setText(platform::localizedString("Loading", ""));
  loading->setTextAlignment(platform::TextAlignment::Center);
  loading->setTextColor(Color::white(0.5));
  loading->setFont(platform::Font::systemFont(14));
  root->addSubview(loading);

  platform::postTaskAndReply(
      &worker(), weak_.weak(),
      [text = text_, width = W - 2 * kMargin] { return layOut(text, width); },
      [](WholeTextViewController& page, std::vector<Block> blocks) { page.landed(std::move(blocks)); });
}

void WholeTextViewController::viewWillAppear(bool) {
  // The page draws its own bar, so the navigation controller's would be a second one.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void WholeTextViewController::landed(std::vector<Block> blocks) {
  // The blocks go in before the reload, since reloadData() makes the table ask for row counts and
  // heights from them.
  blocks_ = std::move(blocks);
  ready_ = true;
  loading->setHidden(true);
  tableView->reloadData();
}

void WholeTextViewController::clickBackt() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);
}

int WholeTextViewController::numberOfRows(platform::TableView&, int) { return static_cast<int>(blocks_.size()); }

double WholeTextViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  // A row outside the blocks gets height 0 instead of an access past the end of the vector.
  return path.row >= 0 && static_cast<size_t>(path.row) < blocks_.size() ? blocks_[path.row].height : 0;
}

platform::TableViewCell::Ptr WholeTextViewController::cellForRow(platform::TableView& table,
                                                                const platform::IndexPath& path) {
  const bool inside = path.row >= 0 && static_cast<size_t>(path.row) < blocks_.size();
  // A row outside the blocks still yields a cell, made from a null block. The width is read from
  // the table, which viewDidLoad() set to the measured one.
  return textBlockCell(table, kCellIdentifier, inside ? &blocks_[static_cast<size_t>(path.row)] : nullptr,
                       platform::Font::systemFont(kFontSize), Color::black(), 0, table.bounds().width());
}

}  // namespace nimbra::chat
