/*
 * Builds a comment row's subviews, fills rows from a layout plan, and opens and closes the small
 * reply menu on a row. Layout numbers come from planCommentRows(), so makeCommentRows() only
 * copies frames, text and tags into fresh rows and starts the avatar load. A tap on either row
 * button runs through a weak reference to the row and on to its delegate, while the menu's buttons
 * call the actions given when it was opened. The menu's state lives on the row itself (buttonView,
 * the menu actions and the comment button's selected look), and opening and closing change these
 * together.
 */
#include "microblog/entries/CommentRow.h"

#include <algorithm>
#include <cmath>

#include "microblog/models/HttpTool.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kFont = "MicrosoftYaHei";
// Runs from x 280 to 300. It is only the starting place: makeCommentRows() replaces it with the
// plan's frame.
const Rect kButtonAtEnd(280, 10, 20, 20);

// The button starts with an empty frame, and replyMenuX() takes a height of 0 to mean "not shown".
// A delete button therefore counts only once it is given a frame of some height.
std::shared_ptr<platform::Button> button(int tag, const char* image) {
  auto b = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  b->setTag(tag);
  b->setImage(platform::Image::named(image));
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// The row

std::shared_ptr<commenView> commenView::initWithFrame(const Rect& frame) {
  // Two steps, because setUp() calls shared_from_this(), which needs a shared_ptr that already
  // owns the row and so cannot run in the constructor.
  auto row = std::make_shared<commenView>(frame);
  row->setUp();
  return row;
}

commenView::commenView(const Rect& frame) : View(frame) {}

void commenView::setUp() {
  nameImageView = std::make_shared<platform::ImageView>(Rect(8, 10, 20, 20));
  nameImageView->layer().cornerRadius = 9.5;
  nameImageView->setClipsToBounds(true);
  nameImageView->setBackgroundColor(Color::lightGray());
  addSubview(nameImageView);

  username = std::make_shared<platform::Label>(Rect(35, 8, 40, 15));
  username->setTextAlignment(platform::TextAlignment::Left);
  username->setTextColor(Color::rgba(1.0 / 255, 123.0 / 255, 1.0));
  username->setFont(Font::named(kFont, 11));
  username->setBackgroundColor(Color::clear());
  addSubview(username);

  // A line of its 9-point text is 13 high: the label is given that height
  // around the same middle, so the time is not cut at the bottom.
  createtime = std::make_shared<platform::Label>(Rect(70, 8.5, 130, 13));
  createtime->setTextAlignment(platform::TextAlignment::Center);
  createtime->setTextColor(Color::white(170.0 / 255));
  createtime->setFont(Font::systemFont(9));
  createtime->setBackgroundColor(Color::clear());
  addSubview(createtime);

  // Made without a frame; makeCommentRows() sets it from the plan, since the text's size differs
  // from row to row.
  content = std::make_shared<platform::RichTextLabel>();
  content->setTextColor(Color::white(65.0 / 255));
  content->setFont(Font::named(kFont, 11));
  content->setBackgroundColor(Color::clear());
  content->setLineBreakMode(platform::LineBreakMode::WordWrap);
  addSubview(content);

  deleteButton = button(kDeleteButtonTag, "blog_delete.png");
  addSubview(deleteButton);
  comentButton = button(kCommentButtonTag, "blog_pinlun.png");
  comentButton->setFrame(kButtonAtEnd);
  addSubview(comentButton);

  // The row owns its buttons, so a strong pointer in their actions would form a cycle and keep the
  // row alive for good.
  std::weak_ptr<commenView> weak = std::static_pointer_cast<commenView>(shared_from_this());
  for (const auto& b : {deleteButton, comentButton})
    buttonActions_.push_back(b->addTarget(
        [weak](platform::Control& control) {
          auto row = weak.lock();
          auto tapped = dynamic_cast<platform::Button*>(&control);
          if (row && tapped) row->CommentButtonClick(*tapped);
        },
        platform::ControlEvent::TouchUpInside));
}

// Both buttons arrive here, and the delegate tells them apart by tag (101 comment, 102 delete).
// The locked pointer also keeps the delegate alive until its handler returns.
void commenView::CommentButtonClick(platform::Button& button) {
  if (auto d = delegate()) d->commenViewBtnClick(*this, button);
}

// ---------------------------------------------------------------------------
// Filling

std::vector<std::shared_ptr<commenView>> makeCommentRows(const Status& status, double top,
                                                         const std::string& currentUser,
                                                         std::weak_ptr<commenViewDelegate> delegate) {
  std::vector<std::shared_ptr<commenView>> rows;
  const auto plans = planCommentRows(status.replyVoArray, top, currentUser);
  const std::string base = HttpTool::getBaseURLSring();
  // Plan i is paired with reply i, so planCommentRows() must keep the order of replyVoArray and
  // return no more plans than there are replies.
  for (size_t i = 0; i < plans.size(); ++i) {
    const CommentRowPlan& plan = plans[i];
    const Reply& reply = status.replyVoArray[i];
    auto row = commenView::initWithFrame(Rect());
    row->setClipsToBounds(true);
    row->setUserInteractionEnabled(true);
    row->setBackgroundColor(Color::rgb255(245, 248, 251));
    row->layer().borderColor = Color::white(217.0 / 255);
    row->layer().borderWidth = 0.5;
    row->setDelegate(delegate);
    row->createtime->setText(plan.timeText);
    row->content->setFrame(plan.textFrame);
    row->content->setRichText(plan.text.text);
    row->setFrame(plan.frame);
    row->setTag(plan.tag);
    // A copy, so the row's comment stays readable whatever later happens to the status.
    row->reply = reply;
    row->comentButton->setFrame(plan.commentButtonFrame);
    row->deleteButton->setFrame(plan.deleteButtonFrame);
    const auto placeholder = platform::Image::named(kDefaultAvatarImage);
    // Without an avatar path there is nothing to load, and the placeholder is set directly.
    // Otherwise base and path are joined as they are, so any slash between them must come from one
    // of the two.
    if (reply.imageurl.empty()) row->nameImageView->setImage(placeholder);
    else row->setAvatarLoad(HttpTool::downloadImage(base + reply.imageurl, placeholder, row->nameImageView));
    row->username->setText(reply.username);
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---------------------------------------------------------------------------
// The reply menu

double replyMenuX(const commenView& row) {
  // Looks at direct subviews only, so the buttons inside an open menu are not counted. With both
  // row buttons shown the menu spans 162 to 242; with one it spans 200 to 280.
  int shown = 0;
  for (const auto& v : row.subviews())
    if (dynamic_cast<const platform::Button*>(v.get()) && v->frame().height() != 0) ++shown;
  return shown == 2 ? 162 : 200;
}

void openReplyMenu(commenView& row, std::function<void(commenView&)> publicReply,
                   std::function<void(commenView&)> privateReply) {
  // Closing first means a row has at most one menu, and opening it again replaces the old one
  // together with its actions.
  closeReplyMenu(row);
  auto menu = std::make_shared<platform::View>(Rect(replyMenuX(row), 22, 80, 25));
  menu->setBackgroundColor(Color::white());
  menu->setHidden(false);
  menu->layer().borderColor = Color::lightGray();
  menu->layer().borderWidth = 0.3;

  const Color title = Color::rgba(0, 0.35, 1.0, 0.8);
  // The second button's label is blue first; its state colour, set after,
  // is what shows (and what a touch restores), so both titles read alike.
  auto item = [&](int tag, double x, const char* key, bool blueLabel) {
    auto b = std::make_shared<platform::Button>(Rect(x, 4, 40, 20), platform::ButtonType::Custom);
    b->setTag(tag);
    b->titleLabel()->setFont(Font::named(kFont, 11));
    if (blueLabel) b->titleLabel()->setTextColor(Color::blue());
    b->setTitleColor(title);
    b->setTitle(platform::localizedString(key));
    b->setBackgroundColor(Color::clear());
    return b;
  };
  // The two 40-point items fill the menu's width of 80, with the separator on the seam at x 40.
  // The second item lies over the separator, which stays visible because the item's background is
  // clear.
  auto first = item(commenView::kPublicReplyTag, 0, "Comments", false);
  auto separator = std::make_shared<platform::View>(Rect(40, 6, 0.5, 14));
  separator->setBackgroundColor(Color::lightGray());
  separator->setTag(commenView::kMenuSeparatorTag);
  auto second = item(commenView::kPrivateReplyTag, 40, "Private Comments", true);

  std::weak_ptr<commenView> weak = std::static_pointer_cast<commenView>(row.shared_from_this());
  auto hook = [weak](std::function<void(commenView&)> action) {
    // The row is locked for the whole call, so it survives an action that takes it off the screen.
    // An empty action makes the tap do nothing.
    return [weak, action = std::move(action)](platform::Control&) {
      if (auto r = weak.lock(); r && action) action(*r);
    };
  };
  std::vector<platform::Subscription> actions;
  actions.push_back(first->addTarget(hook(std::move(publicReply)), platform::ControlEvent::TouchUpInside));
  actions.push_back(second->addTarget(hook(std::move(privateReply)), platform::ControlEvent::TouchUpInside));
  menu->addSubview(first);
  menu->addSubview(separator);
  menu->addSubview(second);
  row.addSubview(menu);
  row.buttonView = menu;
  row.setMenuActions(std::move(actions));
  row.comentButton->setSelected(true);
}

void closeReplyMenu(commenView& row) {
  if (row.buttonView) {
    // The tags are small numbers, so the search starts at the menu and not at the row, where
    // another view could carry the same one.
    for (int tag : {commenView::kPublicReplyTag, commenView::kPrivateReplyTag, commenView::kMenuSeparatorTag})
      if (auto part = row.buttonView->viewWithTag(tag)) part->removeFromSuperview();
    row.buttonView->removeFromSuperview();
    row.buttonView.reset();
  }
  // Runs even when no menu is open, so calling this on a closed row is harmless and leaves it in
  // the same state.
  row.setMenuActions({});
  row.comentButton->setSelected(false);
}

}  // namespace nimbra::microblog
