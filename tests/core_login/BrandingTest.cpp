// Show-content codes, the push badge, the colour swatch and the branding
// setters with their fallbacks.
#include <memory>
#include <vector>

#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/core_login/LoginFixture.h"

namespace logintest {
namespace {

using platform::Image;
using platform::ImageView;

TEST(ShowContent, CodeTable) {
  MobileData& data = MobileData::sharedInstance();
  struct Case {
    const char* module;
    const char* detail;
    int code;
  };
  const Case cases[] = {
      {"1", "", 2},    {"1", "0", 3},   {"7", "-1", 3},  {"1", "25", 4},  {"10", "3", 4},
      {"2", "", 6},    {"3", "0", 7},   {"2", "9", 7},   {"4", "", 9},    {"4", "12", 9},
      {"5", "", 10},   {"6", "", 11},   {"6", "abc", 12}, {"6", "0", 12}, {"6", "7", 13},
      {"11", "4", 14}, {"12", "", 15},  {"12", "0", 15}, {"12", "8", 16}, {"13", "", 17},
      {"14", "1", 18}, {"15", "", 20},  {"16", "2", 20}, {"-1", "", 19},  {"-2", "5", 20},
      {"99", "", 1},   {"", "", 1},     {"01", "", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(data.getShowContent(c.module, "scope", c.detail), c.code)
        << "module " << c.module << " detail " << c.detail;

  // The view settings switch two of the codes.
  data.viewSettings().setResultConfigWorkflowView("1");
  data.viewSettings().setResultConfigScheduleView("0");
  EXPECT_EQ(data.getShowContent("1", "", "25"), 5);
  EXPECT_EQ(data.getShowContent("4", "", ""), 8);
}

struct Badge : nimbra::services::IconBadge {
  int number = 5;
  void setApplicationIconBadgeNumber(int n) override { number = n; }
};

class PushBadgeTest : public LoginFixture {};

TEST_F(PushBadgeTest, ServerBadgeAlwaysClearedIconBadgeFromVersionFourFiftyNine) {
  loginToDemo();
  struct Case {
    const char* version;
    bool clearsIcon;
  };
  const Case cases[] = {{"4.59", true}, {"4.6", true},  {"10", true},
                        {"4.58", false}, {"4.5", false}, {"", false}};
  auto badge = std::make_shared<Badge>();
  nimbra::services::Registry::set<nimbra::services::IconBadge>(badge);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    badge->number = 5;
    server.clearLog();
    data().config().setResultServerVersion(c.version);
    data().clearPushBadge();
    EXPECT_EQ(badge->number, c.clearsIcon ? 0 : 5);
    ASSERT_TRUE(server.waitForRequests(1));
    auto sent = server.requestsTo("client.do", "clearPush");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].paramOr("sessionkey"), data().login().resultServerSessionKey());
  }
  ASSERT_TRUE(platform::waitGlobalIdle(10.0));
}

TEST(Swatch, BorderFrameAroundTheFill) {
  const auto red = platform::Color::rgb255(255, 0, 0);
  const auto blue = platform::Color::rgb255(0, 0, 255);
  auto image = MobileData::getImageFromColor(red, platform::Rect(0, 0, 20, 20), 2, blue);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 20);
  EXPECT_EQ(image->pixelHeight(), 20);
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {19, 19}, {10, 0}, {0, 10}, {18, 10}, {10, 19}}) {
    auto p = image->pixel(x, y);
    EXPECT_EQ(p.b, 255) << x << "," << y;
    EXPECT_EQ(p.r, 0) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{2, 2}, {17, 17}, {10, 10}, {2, 17}}) {
    auto p = image->pixel(x, y);
    EXPECT_EQ(p.r, 255) << x << "," << y;
    EXPECT_EQ(p.b, 0) << x << "," << y;
  }
}

// Records what the branding asks of the picture loader.
struct RecordingLoader : nimbra::services::ServerImageLoading {
  struct Load {
    std::string url;
    Image::Ptr placeholder;
    bool showBoard, showWaiting;
  };
  std::vector<Load> loads;
  void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url,
                       const Image::Ptr& placeholder, bool showBoard, bool showWaiting) override {
    loads.push_back({url, placeholder, showBoard, showWaiting});
    view->setImage(placeholder);
  }
};

class BrandingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nimbra::services::Registry::set<nimbra::services::ServerImageLoading>(loader);
    data().settings().setClientBackgroundImageName("");
    data().config().setResultServerBgUrl("");
    data().config().setResultServerLogoUrl("");
  }
  static MobileData& data() { return MobileData::sharedInstance(); }
  std::shared_ptr<RecordingLoader> loader = std::make_shared<RecordingLoader>();
  std::shared_ptr<ImageView> view = std::make_shared<ImageView>(platform::Rect(0, 0, 320, 568));
};

TEST_F(BrandingTest, BuiltInPicturesExist) {
  for (const char* name : {"bg_1.png", "bg_3.png", "logo.png", "main_user_avatar.png"})
    EXPECT_TRUE(Image::named(name)) << name;
}

TEST_F(BrandingTest, BackgroundAndLogoComeFromTheServerElseTheBundle) {
  data().setBackground(view);
  EXPECT_TRUE(loader->loads.empty());
  EXPECT_EQ(view->image(), Image::named("bg_1.png"));
  auto fade = platform::LayerAnimations::get(view.get(), "animation");
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->kind(), "transition");
  EXPECT_DOUBLE_EQ(fade->duration, 0.3);

  data().config().setResultServerLogoUrl("http://h/downloadpic.do?fileid=1");
  auto logo = std::make_shared<ImageView>();
  data().setLogo(logo);
  ASSERT_EQ(loader->loads.size(), 1u);
  EXPECT_EQ(loader->loads[0].url, "http://h/downloadpic.do?fileid=1");
  EXPECT_EQ(loader->loads[0].placeholder, Image::named("logo.png"));
  EXPECT_FALSE(loader->loads[0].showBoard);
  EXPECT_FALSE(loader->loads[0].showWaiting);

  data().setBackground(nullptr);  // nothing happens
  EXPECT_EQ(loader->loads.size(), 1u);
}

// Without a picture loader registered (a process without the UI layer) the
// built-in pictures show, even where the server names its own.
TEST_F(BrandingTest, WithoutALoaderTheBuiltInPicturesShow) {
  nimbra::services::Registry::set<nimbra::services::ServerImageLoading>(nullptr);
  data().config().setResultServerLogoUrl("http://h/downloadpic.do?fileid=1");
  data().config().setResultServerBgUrl("http://h/downloadpic.do?fileid=2");
  data().setLogo(view);
  EXPECT_EQ(view->image(), Image::named("logo.png"));
  data().setBackground(view);
  EXPECT_EQ(view->image(), Image::named("bg_1.png"));
  EXPECT_TRUE(loader->loads.empty());
}

TEST_F(BrandingTest, UpdateBgOrdersTheUsersChoiceAndTheServersPicture) {
  const std::string serverBg = "http://h/downloadpic.do?fileid=2";
  struct Case {
    std::string skin;
    std::string serverUrl;
    bool allow;
    std::string loadedUrl;  // "" = no load
    std::string shown;      // built-in picture shown (or placeholder)
  };
  const Case cases[] = {
      {"bg_3.png", serverBg, true, "", "bg_3.png"},
      {"bg_3.png", serverBg, false, serverBg, "bg_3.png"},
      {"bg_3.png", "", false, "", "bg_3.png"},
      {"", serverBg, true, serverBg, "bg_1.png"},
      {"", "", true, "", "bg_1.png"},
      {"", "", false, "", "bg_1.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin + " / " + c.serverUrl + (c.allow ? " / allow" : ""));
    loader->loads.clear();
    view->setHidden(true);
    view->setImage(nullptr);
    data().settings().setClientBackgroundImageName(c.skin);
    data().config().setResultServerBgUrl(c.serverUrl);
    data().updateBg(view, false, c.allow);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->image(), Image::named(c.shown));
    if (c.loadedUrl.empty()) {
      EXPECT_TRUE(loader->loads.empty());
    } else {
      ASSERT_EQ(loader->loads.size(), 1u);
      EXPECT_EQ(loader->loads[0].url, c.loadedUrl);
    }
    EXPECT_FALSE(platform::LayerAnimations::get(view.get(), "animation"));
  }
  data().updateBg(view, true, true);
  EXPECT_TRUE(platform::LayerAnimations::get(view.get(), "animation"));
}

TEST_F(BrandingTest, TextsFallBackToTheBuiltInOnes) {
  auto label = std::make_shared<platform::Label>();
  data().setHeaderText(label);
  EXPECT_EQ(label->text(), "Nimbra " + data().clientVersion);
  data().setFooterText(label);
  EXPECT_EQ(label->text(), MobileData::builtInFooterText());
  data().setWelcomeText(label);
  EXPECT_EQ(label->text(), platform::localizedString("Welcome"));

  data().viewSettings().setResultConfigHeadText("H");
  data().viewSettings().setResultConfigFootText("F");
  data().viewSettings().setResultConfigWelcomeText("W");
  data().setHeaderText(label);
  EXPECT_EQ(label->text(), "H");
  data().setFooterText(label);
  EXPECT_EQ(label->text(), "F");
  data().setWelcomeText(label);
  EXPECT_EQ(label->text(), "W");
  data().setHeaderText(nullptr);
}

}  // namespace
}  // namespace logintest
