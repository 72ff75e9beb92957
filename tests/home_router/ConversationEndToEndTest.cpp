// A conversation of a module item reached as a user reaches it: after the
// login, the conversation module from the menu lists the demo server's
// conversations; a row opens the item's conversation in the main screen
// with the waiting messages; a typed text goes up and the demo person's
// answer arrives on the next tick of the poll; a photo from the album goes
// through the main screen's picker, up and into the conversation; a tap on
// the person's head picture opens another page, and the poll stops. Set
// NIMBRA_RENDER_DIR to keep the PNG of the open conversation.
#include <cstdlib>

#include "content/ListView.h"
#include "content/MessageChatViewController.h"
#include "content/PicturesViewController.h"
#include "core/ServerCall.h"
#include "home/MainView.h"
#include "platform/base/Files.h"
#include "platform/graphics/Context.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "widgets/ZoomingScrollView.h"
#include "server/DemoConversation.h"
#include "tests/support/HomeFixture.h"

namespace nimbra::test {
namespace {

using platform::Clock;
using platform::Value;

class ConversationEndToEndTest : public HomeFixture {
 protected:
  // Nothing out on the server road nor in the conversation's store (its
  // first rows, a reply kept), every completion run: one may start the other.
  static bool idle() {
    auto busy = [] { return ServerCall::shared().pending() != 0 || MessageChatStore::workOut() != 0; };
    do {
      if (!waitFor([&] { return !busy(); })) return false;
      platform::MainLoop::shared().drainMain();
    } while (busy());
    return true;
  }
  void settle() {
    advance();
    EXPECT_TRUE(idle());
    advance();
  }
  std::vector<std::string> msglistDetails() const {
    std::vector<std::string> out;
    for (const auto& r : server.requestsTo("client.do", "getjson"))
      if (r.paramOr("func") == "msglist") out.push_back(r.paramOr("detailid"));
    return out;
  }
  static std::vector<std::string> texts(const MessageChatViewController& page) {
    std::vector<std::string> out;
    for (const auto& row : page.messages()) out.push_back(MessageChatRow::text(row.msg));
    return out;
  }
  // On the window, with no hidden view on the way up.
  bool shown(platform::View::Ptr view) const {
    for (; view; view = view->superview()) {
      if (view->isHidden()) return false;
      if (view == window) return true;
    }
    return false;
  }
  // Keeps the window as NAME.png in NIMBRA_RENDER_DIR when that is set.
  void keep(const std::string& name) const {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) {
      EXPECT_TRUE(platform::render(*window, platform::fs::join(dir, name + ".png"), 2));
    }
  }
  static std::shared_ptr<MessageChatCell> cellAt(MessageChatViewController& page, size_t index) {
    auto table = page.table();
    const auto path = platform::IndexPath::forRow(static_cast<int>(index), 0);
    table->scrollToRow(path, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<MessageChatCell>(table->cellForRow(path));
  }
};

TEST_F(ConversationEndToEndTest, FromTheMenuToTheDemoPersonsAnswerAndAwayAgain) {
  ASSERT_TRUE(idle());
  // This server lists its conversation module as a module list (not the
  // chat component), so the menu opens it in the main screen.
  Value modules = data().login().resultServerModules();
  size_t entry = modules.size();
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "即时通讯") entry = i;
  ASSERT_LT(entry, modules.size());
  modules[entry]["component"] = "3";
  data().login().setResultServerModules(modules);
  buildHome();
  ASSERT_TRUE(idle());
  const std::string photos = platform::fs::join(sandboxRoot(), "photos");
  ASSERT_TRUE(platform::fs::makeDir(photos));
  {
    auto c = platform::Context::bitmap(platform::Size(400, 300), 1.0, true);
    c->setFillColor(platform::Color::rgb255(40, 120, 200));
    c->fillRect(platform::Rect(0, 0, 400, 300));
    ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(photos, "desk.png"), c->makeImage()->pngData()));
  }
  platform::ImagePickerController::setLibraryFolder(photos);
  server.clearLog();

  // The conversation module from the menu: its list, one row per person.
  ASSERT_TRUE(tapBarButton(1));
  advance();
  driver.tap(menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(entry)));
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub) << "the main screen is the centre now";
  EXPECT_EQ(hub->currModule(), "12");
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->data().size(), 2u);
  EXPECT_EQ(platform::stringOf(list->data()[0], "id"), "2");
  const std::string person = platform::stringOf(list->data()[0], "subject");
  ASSERT_FALSE(person.empty());

  // The first row: the item's conversation, in the main screen, with the
  // messages that were waiting.
  auto cell = list->theTable()->cellForRow(platform::IndexPath(0, 0));
  ASSERT_TRUE(cell);
  driver.tap(cell);
  settle();
  EXPECT_EQ(hub->currType(), "2");
  EXPECT_EQ(hub->currDetail(), "2");
  auto page = std::dynamic_pointer_cast<MessageChatViewController>(hub->messageView());
  ASSERT_TRUE(page) << "made by class name";
  auto view = page->viewController()->view();
  EXPECT_EQ(view->superview(), hub->mainView());
  EXPECT_TRUE(shown(view));
  EXPECT_FALSE(shown(list->view()));
  EXPECT_EQ(hub->titleLabel()->text(), person);
  ASSERT_EQ(texts(*page),
            (std::vector<std::string>{"下午的项目例会改到三点半，地点不变。", "会议材料我已经放在共享目录里了。"}));
  EXPECT_EQ(msglistDetails(), std::vector<std::string>{"2"});
  {
    // Below the two rows the page is its own pale ground, not the drawer's
    // menu showing through.
    auto image = platform::renderToImage(*window, 1);
    const platform::Point p = view->convertPoint(platform::Point(100, 400), nullptr);
    const auto ground = image->pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    EXPECT_GE(int(ground.r), 240);
    EXPECT_GE(int(ground.g), 240);
    EXPECT_GE(int(ground.b), 240);
  }
  // (The home's schedule refresh asks getjson too, for its list.)
  std::vector<RecordedRequest> asked;
  for (const auto& r : server.requestsTo("client.do", "getjson"))
    if (r.paramOr("func") == "msglist") asked.push_back(r);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].paramOr("module"), "12");
  EXPECT_EQ(asked[0].paramOr("scope"), "9");

  // A text, typed and sent; the person answers on the next tick.
  driver.tap(page->textField());
  ASSERT_TRUE(driver.typeText("明天上午十点可以吗？"));
  ASSERT_TRUE(driver.pressReturn());
  ASSERT_TRUE(idle());
  auto sent = server.requestsTo("client.do", "postjson");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].paramOr("msg"), "明天上午十点可以吗？");
  EXPECT_EQ(sent[0].paramOr("detailid"), "2");
  Clock::advance(MessageChatViewController::kPollInterval);
  ASSERT_TRUE(idle());
  EXPECT_EQ(texts(*page).back(), "收到：明天上午十点可以吗？");
  page->textField()->resignFirstResponder();
  advance();

  // A photo from the album: the main screen's picker, then up and posted.
  server.clearLog();
  driver.tap(page->photoButton());
  driver.tap(page->photoPopup()->viewWithTag(MessageChatViewController::kAlbumTag));
  advance();
  auto picker = hub->pageServices().photo().picker();
  ASSERT_TRUE(picker) << "the conversation asked the main screen for the photo";
  ASSERT_EQ(picker->thumbnails().size(), 1u);
  driver.tap(picker->thumbnails()[0]);
  ASSERT_TRUE(waitFor([&] { return !server.requestsTo("client.do", "postjson").empty(); }));
  settle();
  std::vector<std::string> methods;
  for (const auto& r : server.requestsTo("client.do"))
    if (r.paramOr("method") == "upload" || r.paramOr("method") == "postjson") methods.push_back(r.paramOr("method"));
  EXPECT_EQ(methods, (std::vector<std::string>{"upload", "postjson"}));
  EXPECT_EQ(page->messages().back().type(), "image");
  EXPECT_EQ(page->messages().back().state(), MessageChatRow::State::Sent);
  const auto kept = nimbra::server::sentMessages(server.demo(), "2");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].msgType, "image");

  {
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : sandboxRoot(), "convo_in_main.png"), 2));
  }

  // The person's head picture: the person card's page; the conversation
  // is hidden and asks no more.
  size_t theirs = 0;
  while (theirs < page->messages().size() && cellAt(*page, theirs)->own()) ++theirs;
  ASSERT_LT(theirs, page->messages().size());
  auto head = cellAt(*page, theirs)->headButton;
  ASSERT_TRUE(head);
  driver.tap(head);
  settle();
  EXPECT_EQ(hub->currModule(), "6");
  EXPECT_EQ(hub->currDetail(), "2");
  EXPECT_FALSE(shown(view));
  server.clearLog();
  for (int i = 0; i < 3; ++i) {
    Clock::advance(MessageChatViewController::kPollInterval);
    ASSERT_TRUE(idle());
  }
  EXPECT_TRUE(msglistDetails().empty()) << "the poll stopped with the page hidden";
}

// The demo's own menu, as a new user finds it: its item conversations are a
// list entry; item 3's conversation starts with a picture, and a tap on it
// opens the picture viewer, whose back returns to the conversation.
TEST_F(ConversationEndToEndTest, TheDemoMenuLeadsToAConversationWhosePictureOpensFullSize) {
  ASSERT_TRUE(idle());
  const Value modules = data().login().resultServerModules();
  size_t entry = modules.size();
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "事项交流") entry = i;
  ASSERT_LT(entry, modules.size()) << "the demo menu has an entry for the conversations";

  ASSERT_TRUE(tapBarButton(1));
  advance();
  // Below the menu's first rows: scrolled into view, as a wheel would.
  auto button = menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(entry));
  ASSERT_TRUE(button && menu->navScrollView());
  menu->navScrollView()->scrollRectToVisible(button->frame(), false);
  driver.tap(button);
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub);
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list);
  int row = -1;
  for (size_t i = 0; i < list->data().size(); ++i)
    if (platform::stringOf(list->data()[i], "id") == "3") row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  driver.tap(list->theTable()->cellForRow(platform::IndexPath(row, 0)));
  settle();
  auto page = std::dynamic_pointer_cast<MessageChatViewController>(hub->messageView());
  ASSERT_TRUE(page);
  ASSERT_EQ(page->messages().size(), 2u);
  EXPECT_EQ(page->messages()[0].msgType, "image");

  auto cell = cellAt(*page, 0);
  ASSERT_TRUE(cell && cell->contentButton);
  std::shared_ptr<platform::ImageView> picture;
  for (const auto& v : cell->contentButton->subviews())
    if (auto image = std::dynamic_pointer_cast<platform::ImageView>(v); image && image->isUserInteractionEnabled())
      picture = image;
  ASSERT_TRUE(picture);
  // The demo's picture arrives in place of the placeholder.
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return picture->image() &&
           picture->image() != platform::Image::named(MessageChatViewController::Pictures::kPicturePlaceholder);
  }));
  keep("convo_with_picture");

  auto stack = page->viewController()->navigationController();
  if (!stack) stack = navigation;
  const auto before = stack->topViewController();
  driver.tap(picture);
  advance(1);
  auto viewer = std::dynamic_pointer_cast<PicturesViewController>(stack->topViewController());
  ASSERT_TRUE(viewer) << "the picture viewer is on top";
  ASSERT_EQ(viewer->photos().size(), 1u);
  ASSERT_TRUE(waitFor([&] {
    platform::MainLoop::shared().drainMain();
    return !viewer->visiblePages().empty() && viewer->visiblePages()[0]->photoImageView &&
           viewer->visiblePages()[0]->photoImageView->image();
  }));
  keep("convo_picture_viewer");
  stack->popViewController(true);
  advance(1);
  EXPECT_EQ(stack->topViewController(), before);
}

// A conversation of an item opened from its list has the bar's Back, in
// front of the menu button; Back returns to the list it came from, with
// its rows, and leaves the conversation's poll.
TEST_F(ConversationEndToEndTest, BackFromAnItemsConversationReturnsToItsList) {
  ASSERT_TRUE(idle());
  const Value modules = data().login().resultServerModules();
  size_t entry = modules.size();
  for (size_t i = 0; i < modules.size(); ++i)
    if (platform::stringOf(modules[i], "label") == "事项交流") entry = i;
  ASSERT_LT(entry, modules.size());
  ASSERT_TRUE(tapBarButton(1));
  advance();
  auto button = menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(entry));
  ASSERT_TRUE(button && menu->navScrollView());
  menu->navScrollView()->scrollRectToVisible(button->frame(), false);
  driver.tap(button);
  settle();
  auto hub = centre<MainView>();
  ASSERT_TRUE(hub);
  auto list = std::dynamic_pointer_cast<ListView>(hub->listView());
  ASSERT_TRUE(list && !list->data().empty());
  const auto listAddress = std::make_pair(hub->currModule(), hub->currScope());
  driver.tap(list->theTable()->cellForRow(platform::IndexPath(0, 0)));
  settle();
  auto page = std::dynamic_pointer_cast<MessageChatViewController>(hub->messageView());
  ASSERT_TRUE(page);
  ASSERT_TRUE(shown(page->viewController()->view()));
  keep("convo_back");

  auto back = hub->leftButton();
  ASSERT_TRUE(back && shown(back)) << "the conversation shows no Back";
  const platform::Point middle =
      back->convertPoint(platform::Point(back->bounds().width() / 2, back->bounds().height() / 2), nullptr);
  EXPECT_EQ(window->hitTest(middle), back) << "Back takes the touch, not the menu button under it";
  driver.tap(back);
  settle();
  EXPECT_EQ(hub->currType(), std::optional<std::string>("1"));
  EXPECT_EQ(std::make_pair(hub->currModule(), hub->currScope()), listAddress);
  EXPECT_TRUE(shown(list->viewController()->view())) << "the list is back";
  EXPECT_FALSE(shown(page->viewController()->view())) << "the conversation left";
  EXPECT_FALSE(shown(back)) << "a list has no Back";
  server.clearLog();
  Clock::advance(MessageChatViewController::kPollInterval);
  ASSERT_TRUE(idle());
  EXPECT_TRUE(msglistDetails().empty()) << "the conversation's poll stopped";
}

}  // namespace
}  // namespace nimbra::test
