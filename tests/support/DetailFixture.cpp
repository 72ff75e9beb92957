/*
 * Drives item pages against the demo server and records what they do. SetUp logs in, builds a
 * window with a container and registers factories whose screens are kept in the fixture's vectors,
 * so a test can read what a page opened. A page is made and placed by newEmbeddedPage, shown by
 * embeddedPage, and waited for by waitLoaded, which first makes the page's scripts answer from its
 * own HTML through answerFromPage. Notifications gather in the log from the fixture's construction
 * on, so settlePage is called to drop the noise of loading before the step under test.
 */
#include "tests/support/DetailFixture.h"

#include <regex>

#include "core/ServerCall.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "tests/support/ProcessScreensClosed.h"

namespace detailtest {

namespace services = nimbra::services;

namespace {

// A post under a name that is not listed here is never recorded: count() gives 0 for it even when
// the page posted it.
const char* const kObserved[] = {
    services::notification::kRefreshViewByList,   services::notification::kRefreshListByWeb,
    services::notification::kRefreshViewByDetail, services::notification::kRefreshTitleBtnByDetail,
    services::notification::kShowAttachmentByWeb, services::notification::kShowPalette,
    services::notification::kShowSpeech,          services::notification::kPlaySpeech,
    services::notification::kShowGetGps,          services::notification::kShowMapView,
    services::notification::kShowGetQRCode,       services::notification::kHideSpeech,
    services::notification::kHideLoading,
};

// TearDown unregisters by this list, so it has to name each class that SetUp registers; a factory
// left behind would keep a pointer to a fixture that is gone.
const char* const kRecordedClasses[] = {
    services::classname::kBrowserView,          services::classname::kQuelorCommonCtrl,
    services::classname::kDYPaletteViewController, services::classname::kParentViewController,
    services::classname::kDocumentsViewController,
};

std::string htmlUnescape(std::string text) {
  // The ampersand comes last, so that text escaped twice loses one level only: "&amp;lt;" becomes
  // "&lt;", not "<".
  for (auto [from, to] : {std::pair{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    // The search resumes after the character just put in, so a new "&" is not read again as the
    // start of an entity.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, std::string_view(from).size(), to);
  }
  return text;
}

}  // namespace

// The handlers capture this, so the log must stay where it was built while its subscriptions live.
NotificationLog::NotificationLog() {
  for (const char* name : kObserved) {
    subscriptions_.push_back(platform::NotificationCenter::defaultCenter().observe(
        name, [this](const platform::Notification& n) { posts_.push_back({n.name, n.sender, n.userInfo}); }));
  }
}

std::vector<Posted> NotificationLog::named(const std::string& name) const {
  std::vector<Posted> out;
  for (const auto& p : posts_)
    if (p.name == name) out.push_back(p);
  return out;
}

std::vector<std::string> NotificationLog::names() const {
  std::vector<std::string> out;
  for (const auto& p : posts_) out.push_back(p.name);
  return out;
}

std::optional<std::string> answerFromPage(const std::string& html, const std::string& script) {
  std::smatch m;
  static const std::regex call(R"(^([A-Za-z_$][A-Za-z0-9_$]*)\(\);$)");
  if (std::regex_match(script, m, call)) {
    // Group 2 is a single-quoted text, taken as it stands; group 3 is a double-quoted one with its
    // quotes, parsed as JSON so that its escapes are resolved. The spacing must match the page's
    // source exactly.
    const std::regex body("function " + m[1].str() + R"(\(\) \{ return ('([^']*)'|("(?:[^"\\]|\\.)*"));)");
    std::smatch f;
    if (!std::regex_search(html, f, body)) return std::nullopt;
    if (f[2].matched) return f[2].str();
    Value text = platform::parseJson(f[3].str());
    return text.is_string() ? text.get<std::string>() : std::string();
  }
  static const std::regex value(R"(^\$\('#([A-Za-z0-9_]+)'\)\.val\(\);$)");
  if (std::regex_match(script, m, value)) {
    // The value attribute must follow the id directly, one space apart, or the element is not
    // found.
    const std::regex element("id=\"" + m[1].str() + "\" value=\"([^\"]*)\"");
    std::smatch e;
    if (!std::regex_search(html, e, element)) return std::nullopt;
    return htmlUnescape(e[1].str());
  }
  if (script == "document.body.innerHTML;") {
    const auto open = html.find("<body");
    if (open == std::string::npos) return std::nullopt;
    const auto start = html.find('>', open);
    const auto end = html.rfind("</body>");
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    // For <body class="x">Hi</body>, start is 15 and end is 18, so two characters from 16 give
    // "Hi".
    return html.substr(start + 1, end - start - 1);
  }
  return std::nullopt;
}

void DetailFixture::SetUp() {
  DemoServerFixture::SetUp();
  window = platform::Window::make();
  window->setBackgroundColor(platform::Color::white());
  root = std::make_shared<platform::ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  container = std::make_shared<platform::View>(root->view()->bounds());
  root->view()->addSubview(container);
  driver = platform::TouchDriver(window);
  loginToDemo();

  auto& classes = platform::ClassRegistry::shared();
  classes.registerFactory<services::PersonPicker>(services::classname::kBrowserView, [this] {
    auto made = std::make_shared<RecordingPicker>();
    pickers.push_back(made);
    return made;
  });
  classes.registerFactory<services::BrowseList>(services::classname::kQuelorCommonCtrl, [this] {
    auto made = std::make_shared<RecordingBrowseList>();
    browseLists.push_back(made);
    return made;
  });
  classes.registerFactory<services::Palette>(services::classname::kDYPaletteViewController, [this] {
    auto made = std::make_shared<RecordingPalette>();
    palettes.push_back(made);
    return made;
  });
  classes.registerFactory<services::ProcessScreen>(services::classname::kParentViewController, [this] {
    auto made = std::make_shared<RecordingProcessScreen>();
    processScreens.push_back(made);
    return made;
  });
  classes.registerFactory<services::DocumentViewer>(services::classname::kDocumentsViewController, [this] {
    auto made = std::make_shared<RecordingViewer>();
    viewers.push_back(made);
    return made;
  });
}

// The factories go first, while the vectors they fill still exist. The base comes last because it
// stops the server, whose handlers may use the fixture's members.
void DetailFixture::TearDown() {
  for (const char* name : kRecordedClasses) platform::ClassRegistry::shared().unregister(name);
  platform::Animation::finishAll();
  nimbra::test::closeProcessScreens();
  DemoServerFixture::TearDown();
}

std::shared_ptr<DetailView> DetailFixture::newEmbeddedPage(const std::string& module, const std::string& scope,
                                                           const std::string& detail, const std::string& type) {
  auto page = std::make_shared<DetailView>();
  // The address takes the type before the detail, the reverse of this method's parameters.
  page->setAddress(nimbra::ModuleAddress{"g1", module, scope, type, detail, "subject " + detail});
  page->setMainDelegate(hub);
  page->placeInContainer(container, pageArea());
  return page;
}

std::shared_ptr<DetailView> DetailFixture::embeddedPage(const std::string& module, const std::string& scope,
                                                        const std::string& detail, const std::string& type) {
  auto page = newEmbeddedPage(module, scope, detail, type);
  page->showView(true);
  EXPECT_TRUE(waitLoaded(page));
  return page;
}

void DetailFixture::answerFromHTML(const std::shared_ptr<DetailView>& page) {
  // The web view holds this handler, so a strong pointer in it would keep the view alive for good.
  // The HTML is read when a script runs, so later loads in the same view are answered too.
  std::weak_ptr<platform::WebView> web = page->detailView;
  page->detailView->setScriptHandler([web](const std::string& script) -> std::optional<std::string> {
    auto w = web.lock();
    return w ? answerFromPage(w->html(), script) : std::nullopt;
  });
}

bool DetailFixture::waitLoaded(const std::shared_ptr<DetailView>& page) {
  if (!page->detailView) return false;
  answerFromHTML(page);
  // The page request first, then the web view's load of the text.
  return nimbra::test::waitFor([&] {
    // The pending count is shared, so another request still out also holds this back. The URL
    // check keeps an idle view that has loaded nothing from passing as loaded.
    return nimbra::ServerCall::shared().pending() == 0 && !page->detailView->isLoading() &&
           !page->detailView->currentURL().empty();
  });
}

void DetailFixture::settlePage(const std::shared_ptr<DetailView>& page) {
  // The clock moves before the clearing, so that whatever the timers post or run on the way is
  // forgotten too.
  platform::Clock::advance(1.5);
  log.clear();
  if (page->detailView) page->detailView->clearScriptLog();
}

std::vector<std::string> DetailFixture::scripts(const std::shared_ptr<DetailView>& page) {
  return page->detailView ? page->detailView->scriptLog() : std::vector<std::string>{};
}

}  // namespace detailtest
