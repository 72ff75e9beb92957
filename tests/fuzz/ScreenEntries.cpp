// Entry functions of the screens that read server replies: the module
// list, the item page, the module-item conversation and the user details
// of the personal centre. Each screen runs as it does for a person, against
// the demo server on the loopback, which answers the screen's own request
// with the input; then it is drawn.
#include "content/Classes.h"
#include "content/DetailView.h"
#include "content/ListView.h"
#include "content/MessageChatViewController.h"
#include "core/Session.h"
#include "core/Registry.h"
#include "core/ServerCall.h"
#include "home/Classes.h"
#include "home/RightViewController.h"
#include "home/centre/CentreServer.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/fuzz/Entries.h"
#include "tests/fuzz/FuzzSupport.h"
#include "widgets/ServerImage.h"

namespace nimbra::fuzz {

using platform::Value;

namespace {

// The client as the program wires it, logged in to the loopback demo, and
// a visible window of the phone's size.
platform::Window::Ptr prepareScreen() {
  prepareProcess();
  static const bool classes = [] {
    content::registerClasses();
    home::registerClasses();
    return true;
  }();
  (void)classes;
  services::Registry::set<services::ServerImageLoading>(std::make_shared<ServerImageLoader>());
  ReplyServer::shared().logIn();
  auto window = platform::Window::make();
  window->setBackgroundColor(platform::Color::white());
  window->makeKeyAndVisible();
  return window;
}

// Draws what the screen shows, lets the road end what is under way, and
// leaves nothing of this input to the next.
void finishScreen(const platform::Window::Ptr& window) {
  (void)platform::renderToImage(*window, 1.0);
  (void)runUntil([] { return ServerCall::shared().pending() == 0; }, 2.0);
  settle();
  window->setHidden(true);
  ReplyServer::shared().clear();
  platform::runResetHooks();
}

}  // namespace

int listReply(const uint8_t* data, size_t size) {
  auto window = prepareScreen();
  Fields fields(data, size);
  // The first byte picks the module (and with it the list's method).
  static const char* const kModules[] = {"1", "2", "3", "5", "6", "8", "11"};
  const std::string module = kModules[fields.selector() % std::size(kModules)];
  (void)fields.next();
  const std::string reply = fields.rest();
  // The input is the first page; the demo answers the pages after it.
  for (const char* method : {"getwfpages", "getwf", "getdocpages", "getdoc", "getadrpages", "getlist"})
    ReplyServer::shared().answerMethod(method, reply, "application/json", /*once=*/true);
  auto list = std::make_shared<ListView>();
  list->view()->setFrame(platform::Rect(0, 104, 320, 464));
  window->addSubview(list->view());
  list->setAddress(ModuleAddress{"1", module, "1", "1", "0", {}});
  list->setKeyword("");
  list->showView(true);
  (void)runUntil([&] { return !list->isLoading(); }, 2.0);
  platform::Clock::advance(0.5);
  NIMBRA_FUZZ_CHECK(list->data().is_array());
  // The next page, as scrolling to the end asks for it.
  if (list->isHasNext()) {
    list->loadData("2", "0");
    (void)runUntil([&] { return !list->isLoading(); }, 2.0);
  }
  list->view()->removeFromSuperview();
  list.reset();
  finishScreen(window);
  return 0;
}

int pageReply(const uint8_t* data, size_t size) {
  auto window = prepareScreen();
  const std::string reply(reinterpret_cast<const char*>(data), size);
  ReplyServer::shared().answerMethod("getpage", reply, "text/html; charset=utf-8");
  auto page = std::make_shared<DetailView>();
  page->setAddress(ModuleAddress{"1", "3", "1", "2", "8023", {}});
  page->placeInContainer(window, platform::Rect(0, 64, 320, 504));
  page->showView(true);
  (void)runUntil([&] {
    return ServerCall::shared().pending() == 0 && (!page->detailView || !page->detailView->isLoading());
  });
  platform::Clock::advance(1.0);
  // The page's links, followed as a person would tap them.
  if (page->detailView) {
    auto links = page->detailView->links();
    if (links.size() > 8) links.resize(8);
    for (const auto& link : links) (void)page->detailView->clickLink(link);
  }
  finishScreen(window);
  return 0;
}

int convoReply(const uint8_t* data, size_t size) {
  auto window = prepareScreen();
  const std::string reply(reinterpret_cast<const char*>(data), size);
  ReplyServer::shared().answerMethod("getjson", reply, "application/json", /*once=*/true);
  auto convo = std::make_shared<MessageChatViewController>();
  convo->setAddress(ModuleAddress{"1", "12", "1", {}, "7", "fuzz"});
  convo->view()->setFrame(platform::Rect(0, 64, 320, 504));
  window->addSubview(convo->view());
  convo->showView(true);
  // Two polls: the second reply repeats the first, as a server does.
  for (int poll = 0; poll < 2; ++poll) {
    // The reply's messages are kept on the store's queue before the next poll asks.
    (void)runUntil([] { return ServerCall::shared().pending() == 0 && nimbra::MessageChatStore::workOut() == 0; });
    platform::Clock::advance(5.0);
  }
  finishScreen(window);
  return 0;
}

int userDetails(const uint8_t* data, size_t size) {
  auto window = prepareScreen();
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto panel = std::make_shared<RightViewController>();
  panel->view()->setFrame(window->bounds());
  window->addSubview(panel->view());
  // What the panel does with a user-details answer as the server sent it.
  panel->centreModel().takeUser(centre::CentreServer::readUser(platform::parseJson(text)));
  finishScreen(window);
  return 0;
}

}  // namespace nimbra::fuzz
