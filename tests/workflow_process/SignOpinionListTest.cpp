// The earlier opinions under a form, from the demo server: the first page
// after the form's load, the next ones by scrolling, a failure that leaves
// paging alive, a request without opinions, the cards and their links.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/Registry.h"
#include "core/ServerCall.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Crypto.h"
#include "platform/device/Mp3Encoder.h"
#include "platform/graphics/Context.h"
#include "server/ServerTypes.h"
#include "core/text/CommonFunc.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/WaitScale.h"
#include "workflow/opinions/SignOpinionCell.h"
#include "widgets/ServerImage.h"
#include "workflow/WorkflowServer.h"
#include "workflow/opinions/SignOpinionList.h"

namespace workflowtest {
namespace {

using nimbra::workflow::opinions::SignOpinionCell;
using nimbra::workflow::opinions::SignOpinionList;
using nimbra::workflow::opinions::SignOpinionRecord;
using platform::Value;

class SignOpinionListTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
  }
  bool settled() {
    return nimbra::test::waitFor([] {
      advance(0.1);
      return nimbra::ServerCall::shared().pending() == 0;
    });
  }
  std::vector<std::string> pagesAsked() const {
    std::vector<std::string> out;
    for (const auto& r : server.requestsTo("client.do", "getwfremark")) out.push_back(r.paramOr("pageindex"));
    return out;
  }
  static size_t countIn(const std::vector<std::string>& scripts, const std::string& script) {
    return static_cast<size_t>(std::count(scripts.begin(), scripts.end(), script));
  }
  // A scroll that ends at the list's end (a list that is at its end
  // already hears the scroll there).
  static void scrollToEnd(SignOpinionList& list) {
    auto table = list.opinionTableView;
    const double end = std::max(table->contentSize().height, table->frame().height()) - table->frame().height();
    if (table->contentOffset().y == end) list.scrollViewDidScroll(*table);
    else table->setContentOffset(platform::Point(0, end));
  }
};

TEST_F(SignOpinionListTest, TheFirstPageAfterTheLoadAndTheNextByScrolling) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  auto list = screen->menuVC->opinionList;
  ASSERT_TRUE(list);
  EXPECT_EQ(countIn(scripts(screen), "getRemarkUrl();"), 1u);
  ASSERT_EQ(pagesAsked(), std::vector<std::string>{"1"});
  EXPECT_EQ(server.requestsTo("client.do", "getwfremark")[0].paramOr("sessionkey"),
            data().login().resultServerSessionKey());
  EXPECT_EQ(list->opinionTableView->numberOfRows(0), 5);
  EXPECT_EQ(list->opinionTableView->tableFooterView(), list->footView) << "a further page exists";

  // Open the area: the cards with their signature pictures.
  screen->menuVC->menuWebView->clearScriptLog();
  driver.swipe(screen->menuVC->sectionView, platform::SwipeDirection::Up);
  advance();
  EXPECT_TRUE(list->opinionTableView->scrollEnabled);
  ASSERT_TRUE(settled());
  bool signature = false;
  for (const auto& r : server.requestsTo("downloadpic.do")) signature = signature || r.paramOr("url") == "/avatars/2.png";
  EXPECT_TRUE(signature) << "the electronic signature was fetched";

  // A workflow link of the first card, with a finger: a next-step screen.
  auto cell = std::dynamic_pointer_cast<SignOpinionCell>(list->opinionTableView->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->linkButtons.size(), 4u);
  driver.tap(cell->linkButtons[2]);
  advance();
  auto next = std::dynamic_pointer_cast<nimbra::workflow::NextProcessViewController>(screen->presentedViewController());
  ASSERT_TRUE(next);
  answerFormScripts(next);
  ASSERT_TRUE(waitLoaded(next));
  const auto linked = server.requestsTo("client.jsp");
  ASSERT_FALSE(linked.empty());
  EXPECT_EQ(linked.back().paramOr("detailid"), "5033") << "the linked request's page";
  next->goMainView();
  ASSERT_TRUE(settled());
  screen->menuVC->menuWebView->clearScriptLog();

  // Scroll to the end: page 2, with the last page index.
  scrollToEnd(*list);
  EXPECT_TRUE(list->paging.isLoading);
  EXPECT_TRUE(list->activityView->isAnimating());
  ASSERT_TRUE(settled());
  EXPECT_EQ(scripts(screen).front(), "getRemarkUrl('1');");
  EXPECT_EQ(list->opinionTableView->numberOfRows(0), 10);
  EXPECT_FALSE(list->activityView->isAnimating());

  scrollToEnd(*list);
  ASSERT_TRUE(settled());
  EXPECT_EQ(list->opinionTableView->numberOfRows(0), 12);
  EXPECT_EQ(list->opinionTableView->tableFooterView(), nullptr) << "the last page";
  scrollToEnd(*list);
  ASSERT_TRUE(settled());
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"})) << "paging ended";
}

// The open list closes when pulled down beyond its top and let go, as its
// strip does when swiped down; a scroll through it or a short pull does not.
TEST_F(SignOpinionListTest, TheOpenListClosesWhenPulledDownPastItsTop) {
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  auto menu = screen->menuVC;
  auto table = menu->opinionList->opinionTableView;
  driver.swipe(menu->sectionView, platform::SwipeDirection::Up);
  advance();
  ASSERT_TRUE(menu->opinionsOpen());
  const platform::Rect openFrame = menu->actionView->frame();
  const platform::Rect t = table->convertRect(table->bounds(), nullptr);
  const double x = t.midX(), y = t.minY() + 40;
  struct Case {
    const char* what;
    double by;
    bool closes;
  } cases[] = {
      {"a scroll up through the opinions", -120, false},
      {"a short pull", 30, false},
      {"a pull past the top", 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver.drag(platform::Point(x, y), platform::Point(x, y + c.by));
    advance();
    ASSERT_TRUE(settled());
    EXPECT_EQ(menu->opinionsOpen(), !c.closes);
    if (!c.closes) {
      EXPECT_EQ(menu->actionView->frame(), openFrame);
      table->setContentOffset(table->minimumContentOffset());
    }
  }
  EXPECT_GT(menu->actionView->frame().minY(), openFrame.minY()) << "the area slid back down";
  EXPECT_FALSE(table->scrollEnabled);
}

TEST_F(SignOpinionListTest, AShortPageAsksAtOnceAndAFailureLeavesPagingAlive) {
  std::atomic<int> served{0};
  server.onMethod("getwfremark", [&](const nimbra::server::Request& r) {
    const int n = ++served;
    if (r.paramOr("pageindex") == "2" && n == 2) return nimbra::server::Reply::error("忙", "001");
    if (r.paramOr("pageindex") == "1")
      return nimbra::server::Reply::json(Value{{"logs", Value::array({Value{{"remark", "短"}}})},
                                               {"ishavenext", "1"}, {"pageindex", "1"}});
    return server.demo().handle(r);
  });
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  auto list = screen->menuVC->opinionList;
  // One short row does not fill the list: page 2 at once, which fails.
  ASSERT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(list->opinionTableView->numberOfRows(0), 1);
  EXPECT_FALSE(list->activityView->isAnimating()) << "the spinner stopped";
  EXPECT_FALSE(list->paging.isLoading);
  // The next scroll to the end asks again.
  scrollToEnd(*list);
  ASSERT_TRUE(settled());
  EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "2"}));
  EXPECT_EQ(list->opinionTableView->numberOfRows(0), 6);
}

TEST_F(SignOpinionListTest, AFormNamingNoPathAsksNothing) {
  auto screen = open(addressOf("5034"));
  screen->menuVC->menuWebView->setScriptAnswer("getRemarkUrl();", "");
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  EXPECT_EQ(countIn(scripts(screen), "getRemarkUrl();"), 1u);
  EXPECT_TRUE(server.requestsTo("client.do", "getwfremark").empty());
  EXPECT_EQ(screen->menuVC->opinionList->opinionTableView->numberOfRows(0), 0);
}

TEST_F(SignOpinionListTest, ARequestWithoutOpinions) {
  auto screen = open(addressOf("5033"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  auto list = screen->menuVC->opinionList;
  EXPECT_EQ(list->opinionTableView->numberOfRows(0), 0);
  EXPECT_EQ(list->opinionTableView->tableFooterView(), list->noOpinionLab);
  EXPECT_FALSE(list->noOpinionLab->isHidden());
  EXPECT_EQ(list->noOpinionLab->text(), platform::localizedString("NO Signature opinion"));
}

TEST_F(SignOpinionListTest, TheCardsBlocksAndLinks) {
  NotificationLog links({"loadDocuments"});
  auto screen = open(addressOf("5034"));
  links.watch(screen->channel());
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  auto list = screen->menuVC->opinionList;
  driver.swipe(screen->menuVC->sectionView, platform::SwipeDirection::Up);
  advance();
  auto cell = std::dynamic_pointer_cast<SignOpinionCell>(list->opinionTableView->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  const double H = cell->textHeight;
  const std::vector<std::pair<std::string, double>> tops = {
      {"documents", 40 + H},          {"workflows", 40 + H + 40},      {"attachments", 40 + H + 60},
      {"handwriting", 40 + H + 80},   {"electronic", 40 + H + 160},    {"custom", 40 + H + 237}};
  EXPECT_EQ(cell->blockTops, tops);
  EXPECT_DOUBLE_EQ(cell->backView->frame().height(), 42 + H + 297);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return cell->signatureView->image() && cell->customSignatureView->image();
  })) << "the signature pictures";
  EXPECT_TRUE(cell->handView->image()) << "the handwriting from its Base64";
  EXPECT_GE(server.requestsTo("downloadpic.do").size(), 2u);

  // The signature full screen, over the window; a single tap closes it
  // and the small picture grows back.
  cell->checkPicture(cell->signatureView, "signature");
  ASSERT_TRUE(cell->zoomView);
  EXPECT_EQ(cell->zoomView->superview(), window);
  // The page fades in from half to full in 0.3 s of the clock.
  EXPECT_DOUBLE_EQ(cell->zoomView->alpha(), 0.5);
  EXPECT_TRUE(platform::Animation::isAnimating(cell->zoomView.get()));
  platform::Clock::advance(0.29);
  EXPECT_DOUBLE_EQ(cell->zoomView->alpha(), 0.5) << "still fading";
  platform::Clock::advance(0.02);
  EXPECT_DOUBLE_EQ(cell->zoomView->alpha(), 1);
  EXPECT_FALSE(platform::Animation::isAnimating(cell->zoomView.get()));
  auto zoom = cell->zoomView;
  const double tapped = platform::Clock::now();
  driver.tapAt(platform::Point(160, 300));
  // The tap's own time (the double-tap window) runs on the clock too: step
  // until the page goes.
  for (int i = 0; i < 100 && zoom->superview(); ++i) platform::Clock::advance(0.01);
  EXPECT_EQ(zoom->superview(), nullptr);
  EXPECT_GE(platform::Clock::now() - tapped, 0.3) << "a single tap closes after 0.3 s";
  EXPECT_EQ(cell->zoomView, nullptr);
  // The small picture grows back from double size in 0.5 s.
  EXPECT_EQ(cell->signatureView->transform(), platform::AffineTransform::scale(2, 2));
  EXPECT_TRUE(platform::Animation::isAnimating(cell->signatureView.get()));
  platform::Clock::advance(0.47);
  EXPECT_EQ(cell->signatureView->transform(), platform::AffineTransform::scale(2, 2));
  platform::Clock::advance(0.04);
  EXPECT_EQ(cell->signatureView->transform(), platform::AffineTransform::identity());

  // Expanded: the panel under the blocks, the card 70 taller.
  list->opinionTableView->userSelectRow(platform::IndexPath(0, 0));
  cell = std::dynamic_pointer_cast<SignOpinionCell>(list->opinionTableView->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->moreView->isHidden());
  EXPECT_DOUBLE_EQ(cell->moreView->frame().origin.y, 45 + H + 297);
  EXPECT_DOUBLE_EQ(cell->backView->frame().height(), 40 + H + 297 + 72);
  EXPECT_EQ(cell->moreArr[1]->text(), "批准");

  // A document link: its page with the key; a workflow link: a next step.
  cell->checkDocuments(0);
  ASSERT_EQ(links.count("loadDocuments"), 1u);
  const std::string key = data().login().resultServerSessionKey();
  const std::string webURL = platform::stringOf(links.named("loadDocuments")[0].info, "webURL");
  EXPECT_EQ(webURL.substr(webURL.size() - key.size() - 1), "=" + key);
  advance();
  ASSERT_TRUE(screen->presentedViewController()) << "the document page";
  screen->dismissViewController(false);
  advance();
  NotificationLog nexts({"showNextProcess"});
  nexts.watch(screen->channel());
  cell->checkProcess(0);
  advance();
  ASSERT_EQ(nexts.count("showNextProcess"), 1u);
  EXPECT_EQ(nexts.named("showNextProcess")[0].sender, screen->channel().get()) << "to the list's own screen";
  auto next = std::dynamic_pointer_cast<nimbra::workflow::NextProcessViewController>(screen->presentedViewController());
  ASSERT_TRUE(next) << "the linked request opens over the form";
  EXPECT_NE(next->model.webURL().find("client.jsp?detailid=5033"), std::string::npos);
  next->goMainView();
  advance();

  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(*window, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(),
                                                           "workflow-opinion-cards.png"), 2));
}

// The author's avatar loads as every server picture does (widgets/ServerImage):
// from the directory's address through the server's picture page, with its
// waiting indicator, cached without the session key in its name.
TEST_F(SignOpinionListTest, TheAvatarLoadsAsAServerPicture) {
  auto directory = std::make_shared<nimbra::test::RecordingDirectoryAvatars>();
  directory->last = std::make_shared<nimbra::services::AvatarDictionary>(
      nimbra::services::AvatarDictionary{{"1", "/avatars/1.png"}});
  nimbra::services::Registry::set<nimbra::services::DirectoryAvatars>(directory);
  auto screen = open(addressOf("5034"));
  ASSERT_TRUE(waitLoaded(screen));
  ASSERT_TRUE(settled());
  auto list = screen->menuVC->opinionList;
  driver.swipe(screen->menuVC->sectionView, platform::SwipeDirection::Up);
  advance();
  auto cell = std::dynamic_pointer_cast<SignOpinionCell>(list->opinionTableView->cellForRow(platform::IndexPath(0, 0)));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->itemData().imageUrl, "/avatars/1.png") << "the first opinion's author (id 1) has an avatar";
  EXPECT_EQ(directory->built, 0) << "the last build's dictionary had the author";
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return nimbra::ServerCall::shared().pending() == 0 && nimbra::ServerImageManager::waitForBackground(1.0) &&
           cell->manView->image() && cell->manView->subviews().empty();
  }));
  std::vector<nimbra::test::RecordedRequest> avatars;
  for (const auto& r : server.requestsTo("downloadpic.do"))
    if (r.paramOr("url") == "/avatars/1.png") avatars.push_back(r);
  ASSERT_FALSE(avatars.empty());
  for (const auto& r : avatars) EXPECT_EQ(r.paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_NE(cell->manView->image(), platform::Image::named(nimbra::kDefaultAvatarImage)) << "the author's own picture";
  // Cached without the session key in its name, so a new login finds it.
  const auto cached = nimbra::serverImageAddress(data().textOf(nimbra::workflow::WorkflowServer::avatarUrl("/avatars/1.png")));
  EXPECT_EQ(cached.cacheKey.find(data().login().resultServerSessionKey()), std::string::npos) << cached.cacheKey;
  EXPECT_NE(cached.cacheKey.find("url=%2Favatars%2F1.png"), std::string::npos) << cached.cacheKey;
  nimbra::services::Registry::set<nimbra::services::DirectoryAvatars>(nullptr);

  // While a picture not had yet is on its way, the waiting indicator turns.
  auto fresh = std::make_shared<SignOpinionCell>();
  window->addSubview(fresh);
  SignOpinionRecord record;
  record.name = "B";
  record.imageUrl = "/avatars/2.png";
  fresh->setItemData(record);
  bool waiting = false;
  for (const auto& sub : fresh->manView->subviews())
    waiting = waiting || std::dynamic_pointer_cast<platform::ActivityIndicator>(sub) != nullptr;
  EXPECT_TRUE(waiting);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return fresh->manView->subviews().empty();
  }));
  EXPECT_TRUE(fresh->manView->image());
}

TEST_F(SignOpinionListTest, APictureAnswerForARecordNoLongerShownIsDropped) {
  auto cell = std::make_shared<SignOpinionCell>();
  window->addSubview(cell);
  SignOpinionRecord a;
  a.name = "A";
  a.eletriSignature = "/downloadpic.do?url=/avatars/2.png";
  server.setDelay(0.3);
  cell->setItemData(a);
  SignOpinionRecord b;
  b.name = "B";
  cell->setItemData(b);
  server.setDelay(0);
  advance(1);
  ASSERT_TRUE(settled());
  EXPECT_EQ(cell->signatureView->image(), nullptr) << "A's signature never shows on B";
}

// The handwriting that came with a record is decoded on the pictures'
// queue, within bounds, not on the main thread while the list scrolls.
TEST_F(SignOpinionListTest, TheHandwritingDecodesOffTheMainThread) {
  auto c = platform::Context::bitmap(platform::Size(400, 160), 1.0, true);
  c->setFillColor(platform::Color::rgb255(20, 20, 20));
  c->fillRect(platform::Rect(0, 0, 400, 160));
  SignOpinionRecord record;
  record.name = "H";
  record.handWrittenSign = "1," + platform::base64Encode(c->makeImage()->pngData()) + ",x";
  auto cell = std::make_shared<SignOpinionCell>();
  window->addSubview(cell);
  // What else the main thread decodes is not this test's: the home behind
  // the screen finishing its own loads, and the bundled default avatar any
  // card shows (a small file of the client's own, read where it is shown).
  ASSERT_TRUE(settled());
  cell->setItemData(SignOpinionRecord{});
  const long long before = platform::Image::decodesOnMainThread();
  cell->setItemData(record);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return cell->handView->image() != nullptr;
  }));
  EXPECT_EQ(platform::Image::decodesOnMainThread(), before);
  EXPECT_EQ(cell->blockTops.size(), 1u);
  EXPECT_EQ(cell->handView->frame().size, platform::Size(200, 80));
}

// An avatar on its way when the cell shows another person's opinion never
// shows on it: the load ends with the record it was made for.
TEST_F(SignOpinionListTest, AnAvatarOnItsWayEndsWithItsRecord) {
  auto cell = std::make_shared<SignOpinionCell>();
  window->addSubview(cell);
  SignOpinionRecord a;
  a.name = "A";
  a.imageUrl = "/avatars/1.png";
  server.setDelay(0.3);
  cell->setItemData(a);
  SignOpinionRecord b;
  b.name = "B";
  cell->setItemData(b);
  server.setDelay(0);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(nimbra::ServerImageManager::waitForBackground(nimbra::test::scaledWait(5.0)));
  advance(1);
  EXPECT_EQ(cell->manView->image(), platform::Image::named(nimbra::kDefaultAvatarImage)) << "B has no avatar";
  EXPECT_TRUE(cell->manView->subviews().empty()) << "no indicator left turning";
}

// A clip of our own: `seconds` of a quiet tone, MP3, as Base64.
std::string clipBase64(double seconds) {
  const int rate = 44100;
  const int frames = static_cast<int>(seconds * rate);
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(3000 * std::sin(i * 2 * 3.14159265 * 440 / rate));
  auto encoder = platform::Mp3Encoder::create(rate);
  if (!encoder.ok()) return "";
  std::string out(platform::Mp3Encoder::outputBound(frames) + 7200, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  auto used = encoder.value()->encodeInterleaved(pcm.data(), frames, bytes, out.size());
  if (!used.ok()) return "";
  auto rest = encoder.value()->flush(bytes + used.value(), out.size() - used.value());
  if (!rest.ok()) return "";
  out.resize(used.value() + rest.value());
  return platform::base64Encode(out);
}

TEST_F(SignOpinionListTest, CardsLayOutFromTheirRecordAlone) {
  auto cell = std::make_shared<SignOpinionCell>();
  cell->setFrame(platform::Rect(0, 0, 320, 300));
  SignOpinionRecord text;
  text.name = "T";
  text.detail = "同意，请按规定办理。";
  cell->setItemData(text);
  const double H = cell->textHeight;
  EXPECT_GT(H, 0);
  EXPECT_DOUBLE_EQ(cell->backView->frame().height(), 42 + H);
  EXPECT_DOUBLE_EQ(cell->hintView->frame().origin.y, (40 + H) / 2 - 7);
  EXPECT_TRUE(cell->blockTops.empty());

  // A link text wider than the card: the button keeps to W − 60, at x 30
  // for documents and attachments, 25 for workflows.
  SignOpinionRecord links;
  links.name = "L";
  const std::string wide(60, 'W');
  links.signDocHtmls = Value::array({Value{{"name", wide}, {"url", "/d"}}, Value{{"name", "短"}, {"url", ""}}});
  links.signWorkFlowHtmls = Value::array({Value{{"name", wide}, {"url", "/mobile/plugin/1/view.jsp?detailid=9"}}});
  links.annexDocHtmls = Value::array({Value{{"name", "附件 一"}, {"url", "/download.do?filename=发票 1.pdf"}}});
  cell->setItemData(links);
  ASSERT_EQ(cell->linkButtons.size(), 4u);
  EXPECT_EQ(cell->linkButtons[0]->frame(), platform::Rect(30, 40 + cell->textHeight, 260, 20));
  EXPECT_LT(cell->linkButtons[1]->frame().width(), 260);
  EXPECT_EQ(cell->linkButtons[2]->frame().origin.x, 25);
  EXPECT_EQ(cell->linkButtons[2]->frame().width(), 260);

  NotificationLog posts({"loadDocuments", "showNextProcess", "downloadAnnex"});
  const std::string base = server.baseUrl().substr(0, server.baseUrl().size() - 1);
  const std::string key = data().login().resultServerSessionKey();
  // Without the channel of a screen a link posts nothing, not on the bus
  // either; the list hands each cell its screen's.
  cell->checkDocuments(0);
  EXPECT_EQ(posts.count("loadDocuments"), 0u);
  auto channel = std::make_shared<nimbra::workflow::ProcessChannel>();
  cell->channel = channel;
  posts.watch(channel);
  cell->checkDocuments(0);
  cell->checkDocuments(1);
  cell->checkProcess(0);
  cell->checkAffixs(0);
  ASSERT_EQ(posts.count("loadDocuments"), 2u);
  EXPECT_EQ(posts.named("loadDocuments")[0].info, (Value{{"webURL", base + "/d=" + key}, {"name", wide}}));
  EXPECT_EQ(posts.named("loadDocuments")[1].info, (Value{{"name", "短"}})) << "no url, no webURL";
  ASSERT_EQ(posts.count("showNextProcess"), 1u);
  EXPECT_EQ(platform::stringOf(posts.named("showNextProcess")[0].info, "webURL"),
            base + "/mobile/plugin/1/client.jsp?detailid=9");
  ASSERT_EQ(posts.count("downloadAnnex"), 1u);
  EXPECT_EQ(platform::stringOf(posts.named("downloadAnnex")[0].info, "url"),
            base + "/download.do?filename=%E5%8F%91%E7%A5%A8%201.pdf") << "escaped once";
}

TEST_F(SignOpinionListTest, VoiceClipsPlayOnTheClock) {
  SignOpinionRecord record;
  record.name = "A";
  record.speechAttachment = clipBase64(2.0);
  ASSERT_FALSE(record.speechAttachment.empty());
  auto first = std::make_shared<SignOpinionCell>();
  auto second = std::make_shared<SignOpinionCell>();
  double y = 0;
  for (auto& cell : {first, second}) {
    cell->setFrame(platform::Rect(0, y, 320, 200));
    y += 250;
    window->addSubview(cell);
    cell->setItemData(record);
  }
  driver.tap(first->palyBtn);
  ASSERT_TRUE(first->isPlay);
  ASSERT_TRUE(first->timer);
  EXPECT_NEAR(first->duration, 2.0, 0.1);
  EXPECT_NEAR(first->timer->interval(), 0.05, 0.003);
  platform::Clock::advance(first->timer->interval() + 1e-6);
  EXPECT_NEAR(first->view2->frame().width(), 6, 1) << "about 6 points a tick";
  // A second cell plays along.
  driver.tap(second->palyBtn);
  EXPECT_TRUE(first->isPlay);
  EXPECT_TRUE(second->isPlay);
  // A tap on a playing clip stops every cell's.
  first->playSpeech();
  EXPECT_FALSE(first->isPlay);
  EXPECT_FALSE(second->isPlay);
  EXPECT_EQ(first->timer, nullptr);
  EXPECT_EQ(second->view2->frame().width(), 0);

  // Played to its end by the timer alone.
  second->playSpeech();
  platform::Clock::advance(2.5);
  EXPECT_FALSE(second->isPlay);
  EXPECT_EQ(second->timer, nullptr);
  EXPECT_EQ(second->view2->frame().width(), 0);

  // A clip that does not decode: the button is back at once, no timer.
  SignOpinionRecord broken;
  broken.name = "B";
  broken.speechAttachment = "AAAAAAAA";
  first->setItemData(broken);
  first->playSpeech();
  EXPECT_FALSE(first->isPlay);
  EXPECT_EQ(first->timer, nullptr);
  EXPECT_EQ(first->palyBtn->backgroundImageForState(platform::ControlState::Normal),
            platform::Image::named("pause2.png"));
}

}  // namespace
}  // namespace workflowtest
