// Server pictures in image views, loaded from the demo server on loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "app/Wiring.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitScale.h"
#include "widgets/Branding.h"
#include "tests/widgets_images/ServerImageFixture.h"
#include "widgets/ServerImage.h"

namespace {

using nimbra::Session;
using nimbra::ServerImageManager;
using nimbra::test::pngOf;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using nimbra::test::ServerImageTest;
using platform::Image;
using platform::ImageView;

// Mended: the request keeps its key; only the cache leaves it out.
TEST_F(ServerImageTest, RequestCarriesTheKeyAndTheCacheOutlivesIt) {
  auto view = makeView();
  nimbra::setImageWithURL(view, avatarUrl(1), placeholder, false, false);
  EXPECT_EQ(view->image(), placeholder);  // at once
  ASSERT_TRUE(waitForImage(view, placeholder));
  EXPECT_EQ(pngOf(view->image()), pngOf(avatar1));

  auto seen = server.requestsTo("downloadpic.do");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].paramOr("sessionkey"), "K1");
  EXPECT_EQ(seen[0].paramOr("url"), "/avatars/1.png");

  // After a new login the same picture is found under the new key's URL,
  // from memory and then from disk, without asking the server again.
  Session::current().login().setResultServerSessionKey("K2");
  auto again = makeView();
  nimbra::setImageWithURL(again, avatarUrl(1, "K2"), placeholder, false, false);
  EXPECT_EQ(pngOf(again->image()), pngOf(avatar1));
  ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));  // stored on disk
  ServerImageManager::shared().clearMemory();
  auto fromDisk = makeView();
  nimbra::setImageWithURL(fromDisk, avatarUrl(1, "K2"), placeholder, false, false);
  EXPECT_EQ(fromDisk->image(), placeholder) << "read and decoded in the background";
  ASSERT_TRUE(waitForImage(fromDisk, placeholder));
  EXPECT_EQ(pngOf(fromDisk->image()), pngOf(avatar1));
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);
}

TEST_F(ServerImageTest, CacheKeyDropsOnlyTheCurrentKey) {
  Session::current().login().setResultServerSessionKey("K1");
  struct Case {
    std::string url, key;
  };
  const Case cases[] = {
      {"http://h/downloadpic.do?sessionkey=K1&url=a", "http://h/downloadpic.do?&url=a"},
      {"http://h/d.do?url=a&sessionkey=K1", "http://h/d.do?url=a&"},
      {"http://h/d.do?sessionkey=OTHER&url=a", "http://h/d.do?sessionkey=OTHER&url=a"},
      {"http://h/d.do?sessionkey=K12&url=a", "http://h/d.do?sessionkey=K12&url=a"},
      {"http://h/d.do?sessionkey=K1&x=1&sessionkey=K1", "http://h/d.do?&x=1&"},
      {"http://h/d.do?url=a%20b", "http://h/d.do?url=a%20b"},
  };
  for (const Case& c : cases) EXPECT_EQ(nimbra::serverImageCacheKey(c.url), c.key) << c.url;

  // Mended: a key that is escaped in the URL is found too, so the entry of
  // a picture does not change at every login.
  for (const std::string key : {"a+b=", "x&y", "50%"}) {
    Session::current().login().setResultServerSessionKey(key);
    const std::string url =
        "http://h/d.do?sessionkey=" + nimbra::ServerUrl::escapeValue(key) + "&url=a";
    EXPECT_EQ(nimbra::serverImageCacheKey(url), "http://h/d.do?&url=a") << key;
  }
}

// A row's picture is stored without a session key; it is asked for with the
// key of the moment and cached under the URL as stored.
TEST_F(ServerImageTest, StoredPictureIsAskedWithTheCurrentKey) {
  server.on("downloadpic.do", [this](const RecordedRequest&) {
    return Reply::bytes(*server.demo().dataFile("images/avatar1.png"), "image/png");
  });
  Session& data = Session::current();
  data.settings().setServerProtocol("http");
  data.settings().setServerIP("127.0.0.1");
  data.settings().setServerPort(std::to_string(server.port()));
  data.settings().setServerContext("");
  data.login().setResultServerSessionKey("K+1");
  const std::string stored = data.getBaseServerURL() + "downloadpic.do?fileid=7&thumbnail=0";
  EXPECT_EQ(nimbra::serverImageRequestURL(stored), stored + "&sessionkey=K%2B1");
  // Another host's picture, or one that names its own key, goes as it is.
  EXPECT_EQ(nimbra::serverImageRequestURL("http://elsewhere/a.png"), "http://elsewhere/a.png");
  EXPECT_EQ(nimbra::serverImageRequestURL(stored + "&sessionkey=OLD"), stored + "&sessionkey=OLD");

  auto view = makeView();
  nimbra::setImageWithURL(view, stored, placeholder, false, false);
  ASSERT_TRUE(waitForImage(view, placeholder));
  auto seen = server.requestsTo("downloadpic.do");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].paramOr("sessionkey"), "K+1");
  EXPECT_EQ(seen[0].paramOr("fileid"), "7");

  // After a new login the picture is found without asking again.
  data.login().setResultServerSessionKey("K2");
  ASSERT_TRUE(ServerImageManager::waitForBackground(nimbra::test::scaledWait(120)));  // stored on disk
  ServerImageManager::shared().clearMemory();
  auto again = makeView();
  nimbra::setImageWithURL(again, stored, placeholder, false, false);
  ASSERT_TRUE(waitForImage(again, placeholder));
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);
}

// Mended: an escaped URL is sent as it is, not escaped a second time.
TEST_F(ServerImageTest, EscapedUrlIsNotEscapedAgain) {
  server.on("downloadpic.do", [this](const RecordedRequest&) {
    return Reply::bytes(*server.demo().dataFile("images/avatar1.png"), "image/png");
  });
  auto view = makeView();
  nimbra::setImageWithURL(view, server.url("downloadpic.do") + "?url=/pics/a%20b%26c.png",
                          false, false);
  ASSERT_TRUE(waitForImage(view, nullptr));
  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->paramOr("url"), "/pics/a b&c.png");
  EXPECT_NE(seen->target.find("a%20b%26c.png"), std::string::npos) << seen->target;
}

TEST_F(ServerImageTest, OnlyTheLastRequestedPictureIsShown) {
  // The first picture is slow; the second is asked for before it arrives.
  server.on("downloadpic.do", [this](const RecordedRequest& r) {
    const std::string file = r.paramOr("url") == "/avatars/1.png" ? "avatar1.png" : "avatar2.png";
    Reply reply = Reply::bytes(*server.demo().dataFile("images/" + file), "image/png");
    if (file == "avatar1.png") reply.delay = 0.3;
    return reply;
  });
  auto view = makeView();
  nimbra::setImageWithURL(view, avatarUrl(1), placeholder, false, false);
  nimbra::setImageWithURL(view, avatarUrl(2), placeholder, false, false);
  ASSERT_TRUE(waitForImage(view, placeholder));
  EXPECT_EQ(pngOf(view->image()), pngOf(avatar2));
  settle();
  settle();
  EXPECT_EQ(pngOf(view->image()), pngOf(avatar2));
}

TEST_F(ServerImageTest, FailedPictureShowsTheDefaultAvatarAndIsRemembered) {
  const Image::Ptr avatar = Image::named(nimbra::kDefaultAvatarImage);
  ASSERT_TRUE(avatar);
  const std::string missing = server.url("downloadpic.do") + "?fileid=404";
  auto logo = makeView();
  logo->setHidden(true);
  nimbra::setImageWithURL(logo, missing, placeholder, false, true);
  ASSERT_TRUE(waitForImage(logo, placeholder));
  EXPECT_EQ(logo->image(), avatar);  // also in a view that shows no avatar
  EXPECT_FALSE(logo->isHidden());
  EXPECT_TRUE(logo->subviews().empty());

  // The facility remembers: the next try answers at once, without a request.
  auto second = makeView();
  nimbra::setImageWithURL(second, missing, placeholder, false, false);
  EXPECT_EQ(second->image(), avatar);
  EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);

  // Bytes that are no picture fail the same way.
  server.on("downloadpic.do", [](const RecordedRequest&) { return Reply::text("<html>"); });
  auto third = makeView();
  nimbra::setImageWithURL(third, avatarUrl(3), placeholder, false, false);
  ASSERT_TRUE(waitForImage(third, placeholder));
  EXPECT_EQ(third->image(), avatar);
}

TEST_F(ServerImageTest, SpinnerOnlyWhenAskedAndEverySubviewGoesWithTheAnswer) {
  server.setDelay(0.2);
  auto view = makeView();
  nimbra::setImageWithURL(view, avatarUrl(1), placeholder, false, true);
  ASSERT_EQ(view->subviews().size(), 1u);
  auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicator>(view->subviews()[0]);
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->style(), platform::ActivityIndicatorStyle::WhiteLarge);
  EXPECT_DOUBLE_EQ(spinner->center().x, 30);
  EXPECT_DOUBLE_EQ(spinner->center().y, 20);
  ASSERT_TRUE(waitForImage(view, placeholder));
  EXPECT_TRUE(view->subviews().empty());

  // Without a spinner, an earlier subview still goes when the answer comes.
  auto other = makeView();
  other->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 5, 5)));
  nimbra::setImageWithURL(other, avatarUrl(2), placeholder, false, false);
  EXPECT_EQ(other->subviews().size(), 1u);
  ASSERT_TRUE(waitForImage(other, placeholder));
  EXPECT_TRUE(other->subviews().empty());
}

TEST_F(ServerImageTest, EmptyUrlLeavesThePlaceholder) {
  auto view = makeView();
  view->setImage(Image::withColor(platform::Color::rgb255(9, 9, 9)));
  nimbra::setImageWithURL(view, "", placeholder, false, true);
  EXPECT_EQ(view->image(), placeholder);
  EXPECT_TRUE(view->subviews().empty());
  nimbra::setImageWithURL(view, "", false, false);
  EXPECT_FALSE(view->image());
  settle();
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ServerImageTest, CancelledLoadNeverArrives) {
  server.setDelay(0.2);
  auto view = makeView();
  nimbra::setImageWithURL(view, avatarUrl(1), placeholder, false, true);
  nimbra::cancelCurrentImageLoad(view);
  settle();
  settle();
  EXPECT_EQ(view->image(), placeholder);
  EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
}

// A load whose subscription ends never sets its picture and takes its
// spinner along; a download nobody waits for any more is dropped, while
// another view waiting for the same picture still gets it.
TEST_F(ServerImageTest, LoadWhoseSubscriptionEndsNeverSetsThePicture) {
  server.setDelay(0.2);
  struct Case {
    const char* how;
    std::function<void(platform::Subscription&)> end;
  };
  const Case cases[] = {
      {"cancelled", [](platform::Subscription& s) { s.cancel(); }},
      {"replaced", [](platform::Subscription& s) { s = platform::Subscription([] {}); }},
      {"destroyed", [](platform::Subscription& s) { platform::Subscription gone = std::move(s); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto view = makeView();
    platform::Subscription load = nimbra::loadImageWithURL(view, avatarUrl(++n), placeholder, true);
    ASSERT_EQ(view->subviews().size(), 1u) << "the spinner";
    c.end(load);
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
    settle();
    settle();
    EXPECT_EQ(view->image(), placeholder);
  }

  auto ended = makeView();
  auto waiting = makeView();
  platform::Subscription endedLoad = nimbra::loadImageWithURL(ended, avatarUrl(4), placeholder, false);
  platform::Subscription waitingLoad = nimbra::loadImageWithURL(waiting, avatarUrl(4), placeholder, false);
  endedLoad.cancel();
  EXPECT_EQ(ServerImageManager::shared().loadingCount(), 1u);
  ASSERT_TRUE(waitForImage(waiting, placeholder));
  EXPECT_EQ(ended->image(), placeholder);

  // A view that goes away ends its load, whoever holds the subscription.
  auto gone = makeView();
  platform::Subscription goneLoad = nimbra::loadImageWithURL(gone, avatarUrl(1), placeholder, false);
  nimbra::setImageWithURL(makeView(), avatarUrl(2), placeholder, false, false);
  gone.reset();
  EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
  goneLoad.cancel();
}

// Views that ask for one picture before it has come share one download and
// each gets the picture; one view dropping its load leaves the others'.
TEST_F(ServerImageTest, ViewsAskingForOnePictureShareOneDownload) {
  server.setDelay(0.3);
  struct Case {
    const char* name;
    bool cancelFirst;
  };
  int n = 0;
  for (const Case& c : {Case{"both wait", false}, Case{"the first cancels", true}}) {
    SCOPED_TRACE(c.name);
    server.clearLog();
    const std::string url = avatarUrl(++n == 1 ? 1 : 2);
    const Image::Ptr expected = n == 1 ? avatar1 : avatar2;
    auto first = makeView();
    auto second = makeView();
    platform::Subscription firstLoad = nimbra::loadImageWithURL(first, url, placeholder, true);
    platform::Subscription secondLoad = nimbra::loadImageWithURL(second, url, placeholder, true);
    EXPECT_EQ(ServerImageManager::shared().loadingCount(), 1u);
    if (c.cancelFirst) firstLoad.cancel();
    ASSERT_TRUE(waitForImage(second, placeholder));
    EXPECT_EQ(pngOf(second->image()), pngOf(expected));
    if (c.cancelFirst) {
      settle();
      EXPECT_EQ(first->image(), placeholder);
      EXPECT_TRUE(first->subviews().empty()) << "its spinner went with the cancel";
    } else {
      ASSERT_TRUE(waitForImage(first, placeholder));
      EXPECT_EQ(pngOf(first->image()), pngOf(expected));
    }
    settle();
    EXPECT_EQ(server.requestsTo("downloadpic.do").size(), 1u);
    EXPECT_EQ(ServerImageManager::shared().loadingCount(), 0u);
  }
}

// A load that is cut off (cancelled, or replaced by one with no address)
// takes its spinner along: nothing else would ever stop it.
TEST_F(ServerImageTest, CutOffLoadStopsItsSpinner) {
  server.setDelay(0.2);
  auto countSpinners = [](const std::shared_ptr<ImageView>& view) {
    size_t n = 0;
    for (const auto& subview : view->subviews())
      if (auto spinner = std::dynamic_pointer_cast<platform::ActivityIndicator>(subview))
        n += spinner->isAnimating() ? 1 : 0;
    return n;
  };
  auto keep = std::make_shared<platform::View>(platform::Rect(0, 0, 5, 5));
  auto cancelled = makeView();
  cancelled->addSubview(keep);
  nimbra::setImageWithURL(cancelled, avatarUrl(1), placeholder, false, true);
  ASSERT_EQ(countSpinners(cancelled), 1u);
  nimbra::cancelCurrentImageLoad(cancelled);
  EXPECT_EQ(countSpinners(cancelled), 0u);
  EXPECT_EQ(cancelled->subviews().size(), 1u);  // the view's own subview stays

  auto replaced = makeView();
  nimbra::setImageWithURL(replaced, avatarUrl(2), placeholder, false, true);
  nimbra::setImageWithURL(replaced, "", placeholder, false, true);
  EXPECT_EQ(countSpinners(replaced), 0u);

  // Two loads in a row leave one spinner, gone with the answer.
  auto twice = makeView();
  nimbra::setImageWithURL(twice, avatarUrl(1), placeholder, false, true);
  nimbra::setImageWithURL(twice, avatarUrl(2), placeholder, false, true);
  EXPECT_EQ(twice->subviews().size(), 1u);
  ASSERT_TRUE(waitForImage(twice, placeholder));
  EXPECT_TRUE(twice->subviews().empty());
}

TEST_F(ServerImageTest, BrandingLoadsTheServersLogoThroughTheLoader) {
  Session& data = Session::current();
  nimbra::app::wireServices();
  nimbra::test::pointAt(data, server);
  data.analysisWithConfigJsonString(R"({"config": {"logo": "1001"}})");
  auto view = makeView();
  nimbra::Branding::setLogo(view);
  EXPECT_EQ(view->image(), Image::named("logo.png"));  // the built-in one first
  ASSERT_TRUE(waitForImage(view, Image::named("logo.png")));
  // The server's logo, decoded no larger than the view shows it.
  platform::DecodeLimits shown;
  const double scale = platform::Screen::scale();
  shown.fit = platform::Size(std::ceil(view->bounds().width() * scale), std::ceil(view->bounds().height() * scale));
  auto expected = Image::decode(*server.demo().dataFile("images/logo.png"), shown);
  ASSERT_TRUE(expected);
  EXPECT_EQ(pngOf(view->image()), pngOf(*expected));
  platform::waitGlobalIdle(nimbra::test::scaledWait(10.0));
}

}  // namespace
