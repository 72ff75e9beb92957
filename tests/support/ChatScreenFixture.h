#pragma once
// A conversation screen over a chat engine of its own: the session
// names a server and the user "wang", a directory database of that server
// knows four colleagues, the engine's stanzas go to a recording stream and
// its stores are real files in the test's sandbox. The screen is pushed on
// a navigation stack (a blank chat home at its root) in a visible 320 × 568
// window with a driver that touches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/MessageView.h"
#include "core/Session.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/RecordingStanzaSink.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {

using MessageView = nimbra::chat::MessageView;

class ChatScreenFixture : public ::testing::Test {
 protected:
  static constexpr const char* kHost = "oa.example.cn";

  void SetUp() override {
    auto& data = Session::current();
    data.settings().setServerProtocol("https");
    data.settings().setServerIP(kHost);
    data.settings().setServerPort("");
    data.settings().setServerContext("ctx");
    data.login().setLoginID("wang");

    const std::string path = platform::fs::join(platform::fs::documentsDir(), "directory.sqlite");
    directory = platform::DatabaseQueue::open(path).valueOr(nullptr);
    ASSERT_TRUE(directory);
    QuelorDBUtils::setDatabaseProvider([q = directory, path] { return DirectoryDatabase{q, path, "oa.example.cn_"}; });
    ASSERT_TRUE(QuelorDBUtils::createTable());
    ASSERT_TRUE(QuelorDBUtils::insertDataToHrmResource(platform::Value::parse(R"({"timestamp": "1", "data": [
      {"ID": 1, "Name": "王一", "PYName": "wy", "loginid": "wang"},
      {"ID": 2, "Name": "李二", "PYName": "le", "loginid": "li"},
      {"ID": 3, "Name": "赵三", "PYName": "zs", "loginid": "zhao"},
      {"ID": 4, "Name": "孙四", "PYName": "ss", "loginid": "sun"}]})")));

    chat = std::make_shared<im::MessageData>();
    chat->setStanzaSink(sink);
    im::EngineParts::session(*chat).myJID = std::string("wang@") + kHost + "/mobile";

    window = platform::Window::make();
    window->setBackgroundColor(platform::Color::white());
    window->makeKeyAndVisible();
    home = std::make_shared<platform::ViewController>();
    stack = platform::NavigationController::withRoot(home);
    stack->setNavigationBarHidden(true);
    window->setRootViewController(stack);
    settle();
  }
  void TearDown() override {
    stack.reset();
    window.reset();
    if (chat) { EXPECT_TRUE(chat->flushStores(nimbra::test::scaledWait(60))); }
    QuelorDBUtils::setDatabaseProvider(nullptr);
  }

  // A one-to-one chat's address as the chat home makes it.
  static std::string single(const std::string& login) { return login + "@" + kHost + "/mobile"; }
  static std::string room(const std::string& id) { return id + "@conference." + kHost; }

  // A new screen over the test's engine (not yet shown).
  MessageView::Ptr screen() { return MessageView::create(chat); }
  // The chat home's one-to-one opener.
  MessageView::Ptr openSingle(const std::string& login, int unread = 0) {
    auto s = screen();
    s->setToJID(single(login));
    s->setChatType(im::kChatSingle);
    s->setCurrentlyUser("wang");
    s->setAllUnreadCount(unread);
    s->setPersonListVC(home);
    s->setIsRegister(false);
    push(s);
    return s;
  }
  void push(const MessageView::Ptr& s) {
    lastPushed = s;
    stack->pushViewController(s, false);
    settle();
  }
  // Lets the moves end, the store writes land (the screens hear a message
  // received, or its send state, once the file has it) and the main queue
  // run.
  void settle(double seconds = 1.0) {
    if (chat) { EXPECT_TRUE(chat->flushStores(nimbra::test::scaledWait(60))); }
    platform::Clock::advance(seconds);
    platform::MainLoop::shared().drainMain();
    platform::Animation::finishAll();
    platform::MainLoop::shared().drainMain();
    if (window) window->layoutIfNeeded();
  }
  // The addresses the openers make.
  static im::ConversationAddress singleAddress(const std::string& login) { return {single(login), im::kChatSingle}; }
  static im::ConversationAddress roomAddress(const std::string& id, const std::string& type = im::kChatRoom) {
    return {room(id), type};
  }
  // The user's own text stored in the conversation `to` (li's by default),
  // as its sender does.
  void storeOwn(const std::string& text, const std::string& time,
                const im::ConversationAddress& to = singleAddress("li")) {
    ASSERT_TRUE(chat->changeToShowText(
        im::OutgoingMessage{.kind = im::MessageKind::Text, .text = text, .to = to, .sendTime = time}));
  }
  // The conversation `to` holds `records` in place of what it held, stored
  // as the engine stores them.
  void storeOnly(const im::ConversationAddress& to, std::vector<im::MessageRecord> records) {
    chat->clearChatRecord(to.loginId(), to.chatType);
    for (auto& r : records) {
      r.loginid = to.loginId();
      r.chatType = to.chatType;
    }
    chat->newMessageInsert(records);
    settle();
  }
  // Every row of the conversation `s` shows, as a long pull of its history
  // brings them.
  void showAll(const MessageView::Ptr& s) {
    bool read = false;
    s->conversation()->readHistory(1000, [&](platform::Result<void> done) {
      EXPECT_TRUE(done.ok());
      read = true;
    });
    ASSERT_TRUE(nimbra::test::waitFor([&] { return read; }));
    settle();
  }
  void receive(const std::string& from, const std::string& text, const std::string& time) {
    chat->receive(im::ReceivedMessage{.from = from, .chatType = im::kChatSingle, .time = time, .text = text});
  }
  // The cell of row `row` as the table shows it now (null when not shown).
  std::shared_ptr<chat::MessageCell> cellAt(const MessageView::Ptr& s, int row) {
    return std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(platform::IndexPath(row, 0)));
  }
  // A finger held on row `row`'s bubble for longer than a long press takes.
  void longPressRow(const MessageView::Ptr& s, int row) {
    auto cell = cellAt(s, row);
    ASSERT_TRUE(cell) << "row " << row << " is not shown";
    driver.longPress(cell->bubble, 1.2);
    settle();
  }
  // The finger on the talk strip, as the touch dispatcher hands it over.
  struct Finger {
    platform::Touch touch;
    std::shared_ptr<platform::LongPressGestureRecognizer> press;
    double stripTop = 0;
  };
  Finger press(const MessageView::Ptr& s) {
    Finger f;
    const auto& strip = s->barView()->speechTextView();
    f.press = s->barView()->talkPress();
    f.touch.view = strip;
    f.touch.windowLocation = f.touch.previousWindowLocation = platform::TouchDriver::centerOf(strip);
    f.stripTop = strip->convertPoint(platform::Point(0, 0), nullptr).y;
    f.touch.phase = platform::Touch::Phase::Began;
    f.press->touchBegan(f.touch);
    platform::Clock::advance(f.press->minimumPressDuration);  // recognised: recording begins
    return f;
  }
  // Moves the finger to `y` in the strip's coordinates.
  void moveTo(Finger& f, double y) {
    f.touch.previousWindowLocation = f.touch.windowLocation;
    f.touch.windowLocation = platform::Point(f.touch.windowLocation.x, f.stripTop + y);
    f.touch.phase = platform::Touch::Phase::Moved;
    f.press->touchMoved(f.touch);
  }
  void lift(Finger& f, double y) {
    moveTo(f, y);
    f.touch.phase = platform::Touch::Phase::Ended;
    f.press->touchEnded(f.touch);
    f.press->reset();
  }
  // Every clip of the screen's holds converted and handled (also those of
  // holds in a screen gone meanwhile: they are sent all the same).
  void waitDone(const MessageView::Ptr& s) {
    ASSERT_TRUE(waitFor(
        [&] {
          platform::MainLoop::shared().drainMain();
          return s->voice().finishing() == 0;
        },
        120));
    platform::MainLoop::shared().drainMain();
  }
  // An album of the photo pickers in the sandbox (empty); its folder.
  std::string useAlbum() {
    const std::string folder = platform::fs::join(sandboxRoot(), "photos");
    EXPECT_TRUE(platform::fs::makeDir(folder));
    platform::ImagePickerController::setLibraryFolder(folder);
    return folder;
  }
  // Writes the window's picture (into NIMBRA_RENDER_DIR when set).
  void render(const std::string& name) {
    settle();
    const char* dir = std::getenv("NIMBRA_RENDER_DIR");
    const std::string path = platform::fs::join(dir ? dir : sandboxRoot(), name + ".png");
    EXPECT_TRUE(platform::render(*window, path, 2)) << path;
  }

  std::shared_ptr<platform::DatabaseQueue> directory;
  std::shared_ptr<RecordingStanzaSink> sink = std::make_shared<RecordingStanzaSink>();
  std::shared_ptr<im::MessageData> chat;
  platform::Window::Ptr window;
  platform::TouchDriver driver;
  platform::ViewController::Ptr home;
  platform::NavigationController::Ptr stack;
  // The conversation screen pushed last.
  MessageView::Ptr lastPushed;
};

}  // namespace nimbra::test
