// The server's branding in views: the colour swatch, background and logo
// with their built-in fallbacks, the user's skin, the texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "widgets/Branding.h"

namespace {

using nimbra::Branding;
using nimbra::Session;
using platform::Image;
using platform::ImageView;

// The frame is drawn inside the rect, so the image stays 20 × 20. With a width of 2, columns and
// rows 0–1 and 18–19 are blue and 2–17 are red.
TEST(Swatch, BorderFrameAroundTheFill) {
  const auto red = platform::Color::rgb255(255, 0, 0);
  const auto blue = platform::Color::rgb255(0, 0, 255);
  auto image = Branding::getImageFromColor(red, platform::Rect(0, 0, 20, 20), 2, blue);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 20);
  EXPECT_EQ(image->pixelHeight(), 20);
  // Includes the innermost frame pixels, (1, 1) and x = 18, where a frame one pixel too thin would
  // show.
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {19, 19}, {10, 0}, {0, 10}, {18, 10}, {10, 19}}) {
    auto p = image->pixel(x, y);
    EXPECT_EQ(p.b, 255) << x << "," << y;
    EXPECT_EQ(p.r, 0) << x << "," << y;
  }
  // The corners of the fill: it starts at 2 and ends at 20 - 2 - 1 = 17.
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
  // Shows the placeholder at once and downloads nothing, so a test can read the built-in picture
  // from the view and the requested address from `loads`.
  void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url,
                       const Image::Ptr& placeholder, bool showBoard, bool showWaiting) override {
    loads.push_back({url, placeholder, showBoard, showWaiting});
    view->setImage(placeholder);
  }
};

class BrandingTest : public ::testing::Test {
 protected:
  // The session and the registry outlive a single test, so the skin and both picture addresses are
  // emptied here. Registering the new loader also replaces the null that
  // WithoutALoaderTheBuiltInPicturesShow leaves behind.
  void SetUp() override {
    nimbra::services::Registry::set<nimbra::services::ServerImageLoading>(loader);
    data().settings().setClientBackgroundImageName("");
    data().config().setResultServerBgUrl("");
    data().config().setResultServerLogoUrl("");
  }
  static Session& data() { return Session::current(); }
  std::shared_ptr<RecordingLoader> loader = std::make_shared<RecordingLoader>();
  std::shared_ptr<ImageView> view = std::make_shared<ImageView>(platform::Rect(0, 0, 320, 568));
};

// The other tests compare a view's image with Image::named; if a bundled picture were missing, two
// nulls would compare equal and hide it.
TEST_F(BrandingTest, BuiltInPicturesExist) {
  for (const char* name : {"bg_1.png", "bg_3.png", "logo.png", "main_user_avatar.png"})
    EXPECT_TRUE(Image::named(name)) << name;
}

TEST_F(BrandingTest, BackgroundAndLogoComeFromTheServerElseTheBundle) {
  // With no server address the loader is bypassed: the bundled picture is set directly and fades
  // in under the layer key "animation".
  Branding::setBackground(view);
  EXPECT_TRUE(loader->loads.empty());
  EXPECT_EQ(view->image(), Image::named("bg_1.png"));
  auto fade = platform::LayerAnimations::get(view.get(), "animation");
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->kind(), "transition");
  EXPECT_DOUBLE_EQ(fade->duration, 0.3);

  data().config().setResultServerLogoUrl("http://h/downloadpic.do?fileid=1");
  auto logo = std::make_shared<ImageView>();
  Branding::setLogo(logo);
  ASSERT_EQ(loader->loads.size(), 1u);
  EXPECT_EQ(loader->loads[0].url, "http://h/downloadpic.do?fileid=1");
  EXPECT_EQ(loader->loads[0].placeholder, Image::named("logo.png"));
  EXPECT_FALSE(loader->loads[0].showBoard);
  EXPECT_FALSE(loader->loads[0].showWaiting);

  Branding::setBackground(nullptr);  // nothing happens
  // The one load is still the logo's from above.
  EXPECT_EQ(loader->loads.size(), 1u);
}

// Without a picture loader registered (a process without the UI layer) the
// built-in pictures show, even where the server names its own.
TEST_F(BrandingTest, WithoutALoaderTheBuiltInPicturesShow) {
  // Only the registry entry goes; the fixture still holds its loader, so the last check can show
  // that nothing reached it.
  nimbra::services::Registry::set<nimbra::services::ServerImageLoading>(nullptr);
  data().config().setResultServerLogoUrl("http://h/downloadpic.do?fileid=1");
  data().config().setResultServerBgUrl("http://h/downloadpic.do?fileid=2");
  Branding::setLogo(view);
  EXPECT_EQ(view->image(), Image::named("logo.png"));
  Branding::setBackground(view);
  EXPECT_EQ(view->image(), Image::named("bg_1.png"));
  EXPECT_TRUE(loader->loads.empty());
}

TEST_F(BrandingTest, UpdateBgOrdersTheUsersChoiceAndTheServersPicture) {
  const std::string serverBg = "http://h/downloadpic.do?fileid=2";
  struct Case {
    std::string skin;
    std::string serverUrl;
    // Passed as updateBg's third argument. It matters only when there is both a skin and a server
    // address: true shows the skin without a load, false loads the server's picture with the skin
    // as placeholder.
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
    // The rows share one loader and one view. Without this, the third row, which expects no load,
    // would still find the second row's.
    loader->loads.clear();
    // Hidden and empty beforehand, so the checks below prove that updateBg itself shows the view
    // and sets its picture; the last three rows all end on bg_1.png.
    view->setHidden(true);
    view->setImage(nullptr);
    data().settings().setClientBackgroundImageName(c.skin);
    data().config().setResultServerBgUrl(c.serverUrl);
    Branding::updateBg(view, false, c.allow);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->image(), Image::named(c.shown));
    if (c.loadedUrl.empty()) {
      EXPECT_TRUE(loader->loads.empty());
    } else {
      // Stops the test before loads[0] is read from an empty list.
      ASSERT_EQ(loader->loads.size(), 1u);
      EXPECT_EQ(loader->loads[0].url, c.loadedUrl);
    }
    // The second argument was false, so no fade may be attached. This has to be checked before the
    // call after the loop, which adds one.
    EXPECT_FALSE(platform::LayerAnimations::get(view.get(), "animation"));
  }
  Branding::updateBg(view, true, true);
  EXPECT_TRUE(platform::LayerAnimations::get(view.get(), "animation"));
}

// The built-in texts are checked first, because a configured text takes precedence once it is set.
TEST_F(BrandingTest, TextsFallBackToTheBuiltInOnes) {
  auto label = std::make_shared<platform::Label>();
  Branding::setHeaderText(label);
  EXPECT_EQ(label->text(), "Nimbra " + data().identity().clientVersion());
  Branding::setFooterText(label);
  EXPECT_EQ(label->text(), Session::builtInFooterText());
  Branding::setWelcomeText(label);
  EXPECT_EQ(label->text(), platform::localizedString("Welcome"));

  // Three different letters, so a setter that read another one's field would be noticed.
  data().viewSettings().setResultConfigHeadText("H");
  data().viewSettings().setResultConfigFootText("F");
  data().viewSettings().setResultConfigWelcomeText("W");
  Branding::setHeaderText(label);
  EXPECT_EQ(label->text(), "H");
  Branding::setFooterText(label);
  EXPECT_EQ(label->text(), "F");
  Branding::setWelcomeText(label);
  EXPECT_EQ(label->text(), "W");
  // A null label is accepted; the test passes by getting past this call.
  Branding::setHeaderText(nullptr);
}

}  // namespace
