#pragma once
// The client in the desktop window with its chat online: a Prosody of the
// test's own on loopback, named to the client as the program's wiring and
// the demo read it (the demo's configuration enables chat on its host, the
// client trusts its CA and finds its port), the demo server saved under the
// chat host's name so the user's address has its domain, the login by
// mouse, and, for the tests that need someone to talk to, the colleague
// "token" online with an engine of his own; and the keys' walk through
// the window (Tab, the arrows, Return) as a person without a mouse uses it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "chat/conversation/MessageView.h"
#include "contacts/parts/PersonListTab.h"
#include "contacts/picker/BrowserView.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "home/LeftViewController.h"
#include "home/SliderViewController.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "tests/host/ClientOnDesktop.h"
#include "tests/support/ProsodyServer.h"
#include "tests/support/LoginPages.h"
#include "tests/support/RecordLog.h"
#include "widgets/MyNavBar.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {

class ChatWindowFixture : public ClientOnDesktop {
 protected:
  // The colleague the chat tests talk to, known to the demo's directory.
  static constexpr const char* kColleague = "token";

  void SetUp() override {
    ASSERT_TRUE(ProsodyServer::installed()) << "prosody is not installed (scripts/install-deps)";
    prosody = std::make_unique<ProsodyServer>(prosodyOptions());
    ASSERT_TRUE(prosody->running());
    ::setenv("NIMBRA_DEMO_CHAT_HOST", prosody->domain().c_str(), 1);
    ::setenv("NIMBRA_CHAT_CA_FILE", prosody->caFile().c_str(), 1);
    ::setenv("NIMBRA_CHAT_PORT", std::to_string(prosody->port()).c_str(), 1);
    ClientOnDesktop::SetUp();
  }

  // The chat server's settings (a test that floods the user with more
  // texts than it keeps by default raises what it keeps).
  virtual ProsodyServer::Options prosodyOptions() const { return {}; }

  // A test that sets up more before the client starts calls this first.
  void beforeClientStarts() override {
    auto& data = Session::current();
    data.settings().setServerIP(prosody->domain());
    ASSERT_TRUE(data.saveClientData());
  }

  void TearDown() override {
    if (colleague) colleague->disconnect();
    if (auto engine = im::MessageData::sharedInstance()) engine->disconnect();
    ClientOnDesktop::TearDown();
    // The next demo run finds no server of this test's.
    auto& data = Session::current();
    data.settings().setServerIP("");
    (void)data.saveClientData();
    ::unsetenv("NIMBRA_DEMO_CHAT_HOST");
    ::unsetenv("NIMBRA_CHAT_CA_FILE");
    ::unsetenv("NIMBRA_CHAT_PORT");
    prosody.reset();
  }

  // The window as the X server shows it, into NIMBRA_RENDER_DIR when set.
  void shoot(const std::string& name) {
    if (const char* dir = std::getenv("NIMBRA_RENDER_DIR")) screenshot()->writePng(std::string(dir) + "/" + name);
  }

  // Logs in by mouse and waits until the chat is online and the directory
  // knows `knownId` (and, with `organisation`, the organisation is read).
  void logInWithChat(const std::string& knownId, bool organisation = false) {
    logInByMouse();
    if (HasFatalFailure()) return;
    chat = im::MessageData::sharedInstance();
    ASSERT_TRUE(waitUntil([&] { return chat->session().isLogined; })) << chat->session().lastFailure;
    ASSERT_TRUE(waitUntil([&] {
      return ServerCall::shared().pending() == 0 && !QuelorDBUtils::queryNameHrmResourceByloginid(knownId).empty() &&
             (!organisation || !nimbra::PersonLists::sharedInstance()->orgArray()->root().empty());
    }, 60)) << "the directory never knew " << knownId;
  }

  // The colleague online on the same chat server, with an engine of his own.
  void bringColleagueOnline() {
    colleague = std::make_shared<im::MessageData>();
    colleagueLog = std::make_unique<RecordLog>(*colleague);
    im::EngineParts::session(*colleague).streamOptions.port = prosody->port();
    im::EngineParts::session(*colleague).streamOptions.caFile = prosody->caFile();
    auto& data = Session::current();
    data.login().setLoginID(kColleague);
    colleague->loginMessgeServicer();
    data.login().setLoginID("demo");
    ASSERT_TRUE(waitUntil([&] { return colleague->session().isLogined; })) << colleague->session().lastFailure;
  }

  // Opens the chat home by the menu's chat entry, as a person does.
  void openChatHomeByMenu() {
    const platform::Value modules = Session::current().login().resultServerModules();
    int entry = -1;
    for (size_t i = 0; i < modules.size(); ++i)
      if (entry < 0 && platform::stringOf(modules[i], "module") == "12") entry = static_cast<int>(i);
    ASSERT_GE(entry, 0) << "the demo login has no chat module";
    clickMenuEntry(entry, "the chat entry");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] {
      home = std::dynamic_pointer_cast<im::PersonListViewController>(
          loginChatHome());
      return home && home->isViewLoaded() && home->view()->superview() != nullptr;
    })) << "the chat entry showed no chat home";
    waitForStillScreen("the chat home coming in");
  }

  // The usual start: logged in with the chat online, the colleague online
  // too, and the chat home open.
  void openChatHome() {
    logInWithChat(kColleague);
    if (HasFatalFailure()) return;
    bringColleagueOnline();
    if (HasFatalFailure()) return;
    waitForStillScreen("the home coming in");
    openChatHomeByMenu();
  }

  // The colleague writes to the user, one to one.
  void colleagueSays(const std::string& text) {
    const im::ConversationAddress colleagueTo{im::MessageData::sharedInstance()->session().myJID, im::kChatSingle};
    colleague->sendWordContent(colleagueTo, text, im::getSendTime(), im::newMessageId());
  }

  // Clicks the row of `who` (a colleague's login or a room's name) in the
  // chat home's recent chats, the row that shows `lastText` when given, and
  // waits until its conversation is on top and still.
  void openConversationByRow(const std::string& who, std::shared_ptr<chat::MessageView>& screen,
                             const std::string& lastText = "") {
    auto engine = im::MessageData::sharedInstance();
    platform::TableViewCell::Ptr row;
    ASSERT_TRUE(waitUntil([&] {
      for (size_t i = 0; i < engine->recents().latelyArr.size(); ++i)
        if (engine->recents().latelyArr[i].loginid == who && (lastText.empty() || engine->recents().latelyArr[i].msg == lastText))
          row = home->latelyTable->cellForRow(platform::IndexPath(static_cast<int>(i), 0));
      return row != nullptr;
    })) << "the row of " << who << " never showed";
    waitForStillScreen("the row coming in");
    clickWhenReachable(row, "the conversation's row");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return (screen = shown()) != nullptr; })) << "no conversation opened";
    waitForStillScreen("the conversation coming in");
  }

  // Every record the colleague's engine stored.
  const std::vector<im::MessageRecord>& colleagueRecords() const { return colleagueLog->records(); }
  // The people tab of `picker` shown now, once it lists people and stands
  // still (null before).
  std::shared_ptr<contacts::PersonListTab> shownPersonTab(const contacts::BrowserView& picker) const {
    const std::shared_ptr<contacts::PersonListTab> tabs[] = {
        std::static_pointer_cast<contacts::PersonListTab>(picker.contactsCtrl),
        std::static_pointer_cast<contacts::PersonListTab>(picker.contactsGroupsCtrl)};
    for (const auto& tab : tabs)
      if (tab && tab->isViewLoaded() && tab->view()->rootView() == delegate->window() &&
          reachable(tab->personTableView) && !tab->dividedArray.empty() && screenStill())
        return tab;
    return nullptr;
  }

  // The rows the conversation on top shows (none without one).
  const im::MessageRows& shownRows() const {
    static const im::MessageRows none;
    auto screen = shown();
    return screen ? screen->rows() : none;
  }

  // Resends a failed text as a person does: a click on its mark, then on
  // "OK" in the confirmation that comes up (`shot` names a picture of the
  // confirmation, when one is wanted).
  void resendByMouse(const std::shared_ptr<chat::MessageView>& screen, const platform::View::Ptr& mark,
                     const std::string& shot = "") {
    clickWhenReachable(mark, "the mark");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return screen->resend().alert() && screen->resend().alert()->isVisible(); }));
    waitForStillScreen("the confirmation coming up");
    if (!shot.empty()) shoot(shot);
    // The confirmation's "OK", where its words are.
    std::shared_ptr<platform::Label> ok;
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (auto label = std::dynamic_pointer_cast<platform::Label>(v); label && label->text() == "OK") ok = label;
      for (const auto& child : v->subviews()) find(child);
    };
    find(screen->resend().alert());
    ASSERT_TRUE(ok) << "the confirmation has no OK";
    click(centreOf(*ok));
  }

  // The conversation on top of the chat home's stack, if one is.
  std::shared_ptr<chat::MessageView> shown() const {
    auto nav = home ? home->navigationController() : nullptr;
    return nav ? std::dynamic_pointer_cast<chat::MessageView>(nav->topViewController()) : nullptr;
  }

  // ---- by keys ----
  // What Tab reached (a button, a row, a tab label), while no field is
  // being edited.
  std::shared_ptr<platform::View> ring() { return desktop->window().focusedView(); }
  bool canvasHasKeys() { return gtk_widget_has_focus(desktop->window().canvas()); }

  // Presses `key` until `wanted` holds, at most `most` times; each press is
  // waited for until the ring or the field being edited moved.
  bool pressUntil(const std::function<bool()>& wanted, unsigned long key = XK_Tab, int most = 60) {
    for (int i = 0; i < most && !wanted(); ++i) {
      const auto before = std::make_pair(ring(), platform::View::currentFirstResponder());
      pressKey(key);
      if (!waitUntil([&] { return std::make_pair(ring(), platform::View::currentFirstResponder()) != before; }))
        return false;
    }
    return wanted();
  }

  static bool within(const platform::View::Ptr& view, const platform::View::Ptr& ancestor) {
    for (auto v = view; v; v = v->superview())
      if (v == ancestor) return true;
    return false;
  }

  // The centre screen's menu button (its title bar's left button).
  std::shared_ptr<platform::Control> menuButton() {
    auto drawer = top<SliderViewController>();
    std::shared_ptr<MyNavBar> bar;
    std::function<void(const platform::View::Ptr&)> find = [&](const platform::View::Ptr& v) {
      if (!v || v->isHidden() || bar) return;
      if ((bar = std::dynamic_pointer_cast<MyNavBar>(v)) && bar->leftControl) return;
      bar.reset();
      for (const auto& sub : v->subviews()) find(sub);
    };
    if (drawer && drawer->MainVC()) find(drawer->MainVC()->view());
    return bar ? bar->leftControl : nullptr;
  }

  // The menu's entry of the module `code` ("module" of the login's list).
  std::shared_ptr<platform::Button> menuEntry(const std::string& code) {
    auto drawer = top<SliderViewController>();
    auto menu = drawer ? std::dynamic_pointer_cast<LeftViewController>(drawer->LeftVC()) : nullptr;
    const platform::Value modules = Session::current().login().resultServerModules();
    for (size_t i = 0; menu && i < modules.size(); ++i)
      if (platform::stringOf(modules[i], "module") == code)
        return menu->entryButton(LeftViewController::kFirstEntryTag + static_cast<int>(i));
    return nullptr;
  }

  // From the centre screen: Tab to its menu button, Return or Space opens
  // the drawer, Tab walks the drawer's entries to the module `code`, and
  // `press` chooses it; ends when the drawer has closed.
  void openModuleByKeys(const std::string& code, unsigned long press, const char* what) {
    SCOPED_TRACE(what);
    auto drawer = top<SliderViewController>();
    ASSERT_TRUE(drawer);
    waitForStillScreen("the screen coming in");
    auto button = menuButton();
    ASSERT_TRUE(button) << "the centre screen shows no menu button";
    ASSERT_TRUE(pressUntil([&] { return ring() == button; })) << "Tab never reached the menu button";
    pressKey(press);
    ASSERT_TRUE(waitUntil([&] { return drawer->isNavClick(); })) << "the key did not open the drawer";
    waitForStillScreen("the drawer opening");
    auto entry = menuEntry(code);
    ASSERT_TRUE(entry) << "the menu has no such entry";
    // Tab walks the drawer's entries only, scrolling the menu as it goes.
    // The ring leaves the menu button once the window has seen the drawer
    // come to the front.
    auto panel = drawer->LeftVC()->view();
    ASSERT_TRUE(waitUntil([&] { return !ring() || within(ring(), panel); })) << "the ring stayed behind the drawer";
    ASSERT_TRUE(pressUntil([&] {
      EXPECT_TRUE(!ring() || within(ring(), panel)) << "Tab reached " << ring()->className() << " behind the drawer";
      return ring() == entry;
    })) << "Tab never reached the entry";
    EXPECT_TRUE(canvasHasKeys());
    pressKey(press);
    ASSERT_TRUE(waitUntil([&] { return !drawer->isNavClick(); })) << "the entry did not close the drawer";
  }

  std::unique_ptr<ProsodyServer> prosody;
  std::shared_ptr<im::MessageData> chat;       // the client's engine, once logged in
  std::shared_ptr<im::MessageData> colleague;  // once online
  std::unique_ptr<RecordLog> colleagueLog;
  std::shared_ptr<im::PersonListViewController> home;
};

}  // namespace nimbra::test
