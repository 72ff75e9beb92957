// The handwriting palette opened by the hub for a page: the state the last
// palette handed back goes to the next one as copies (nothing for an empty
// part), the title bar's left button empties it, and the palette's results
// answer the function of the page's request: empty texts after a
// clearing, the key and the picture's address after an upload.
#include <string>

#include "tests/home_native_main/NativeHubFixture.h"

namespace nimbra::test {
namespace {

using platform::Value;

class PaletteHandOverTest : public NativeHubFixture {
 protected:
  void SetUp() override {
    NativeHubFixture::SetUp();
    page = hostItemPage();
    platform::ClassRegistry::shared().registerFactory<services::Palette>(
        services::classname::kDYPaletteViewController, [this] {
          auto made = std::make_shared<RecordingPalette>();
          palettes.push_back(made);
          return made;
        });
  }

  std::shared_ptr<RecordingPalette> openFromPage() {
    followPageLink(page, "nimbra:palette:");
    settleAnimations();
    if (palettes.empty()) return nullptr;
    return palettes.back();
  }
  static void post(const char* name, const Value& info) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, info);
    platform::MainLoop::shared().drainMain();
  }
  std::vector<std::string> answers() const {
    std::vector<std::string> out;
    for (const auto& s : scripts(page))
      if (s.rfind("saveSign(", 0) == 0) out.push_back(s);
    return out;
  }

  std::shared_ptr<DetailView> page;
  std::vector<std::shared_ptr<RecordingPalette>> palettes;
};

// What a palette hands back on closing: a drawing with a stroke, pen
// settings and one written word (PNG bytes).
Value closingState() {
  return Value{{"isShowPaletteView", true},
               {"paletteDic", {{"strokes", Value::array({Value{{"x", 1.5}, {"y", 2}}})}}},
               {"setDic", {{"penWidth", "3"}, {"color", "#FF0000"}}},
               {"wordImgArray", Value::array({Value::binary({0x89, 'P', 'N', 'G', 0, 1, 2})})}};
}

TEST_F(PaletteHandOverTest, TheKeptStateGoesToTheNextPaletteAsCopies) {
  auto first = openFromPage();
  ASSERT_TRUE(first);
  EXPECT_EQ(nav->presentedViewController(), first);
  // The palette answers the hub's palette service, which answers the page.
  EXPECT_EQ(first->delegate.lock().get(),
            static_cast<services::PaletteDelegate*>(&hub->pageServices().palette()));
  EXPECT_EQ(first->showPaletteView, false);
  EXPECT_FALSE(first->paletteDic) << "nothing kept yet: nothing handed over";
  EXPECT_FALSE(first->setDic);
  EXPECT_FALSE(first->wordImgArray);
  first->dismissViewController(false);

  const Value state = closingState();
  post(services::notification::kPaletteVCForOld, state);
  auto second = openFromPage();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->showPaletteView, true);
  ASSERT_TRUE(second->paletteDic && second->setDic && second->wordImgArray);
  EXPECT_EQ(*second->paletteDic, state["paletteDic"]);
  EXPECT_EQ(*second->setDic, state["setDic"]);
  EXPECT_EQ(*second->wordImgArray, state["wordImgArray"]) << "the word pictures' bytes survive the copy";
  // The palette's edits stay its own.
  (*second->paletteDic)["strokes"].push_back(Value{{"x", 9}, {"y", 9}});
  EXPECT_EQ(hub->paletteDic(), state["paletteDic"]);
  second->dismissViewController(false);

  // The left title button empties the kept drawing; the flag stays.
  hub->pageServices().palette().emptyKeptState();
  auto third = openFromPage();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->showPaletteView, true);
  EXPECT_FALSE(third->paletteDic);
  EXPECT_FALSE(third->setDic);
  EXPECT_FALSE(third->wordImgArray);
}

TEST_F(PaletteHandOverTest, ThePalettesResultsAnswerThePagesFunction) {
  auto palette = openFromPage();
  ASSERT_TRUE(palette);
  auto delegate = palette->delegate.lock();
  ASSERT_TRUE(delegate);

  // The drawing was cleared: the page's function with empty arguments.
  post(services::notification::kProcessPalette, Value::object());
  EXPECT_EQ(answers(), std::vector<std::string>{"saveSign('','');"});

  // The upload finished: the page's function takes the key it went up
  // under and the picture's address, as texts (handed the reply object it
  // wrote "[object Object]" into the page).
  page->detailView->clearScriptLog();
  delegate->uploadFinished("A1-B2", R"({"result":"1","uploadKey":"A1-B2"})");
  platform::MainLoop::shared().drainMain();
  ASSERT_EQ(answers().size(), 1u);
  EXPECT_EQ(answers()[0].rfind("saveSign('nimbra:upload:A1-B2','", 0), 0u) << answers()[0];
  EXPECT_NE(answers()[0].find("method=getupload&uploadID=A1-B2"), std::string::npos) << answers()[0];
  EXPECT_EQ(answers()[0].find('{'), std::string::npos) << "no object is handed to the page";

  // show: of the palette's delegate protocol: nothing to do, nothing fails.
  delegate->show(nullptr);
}

TEST_F(PaletteHandOverTest, AFunctionThatIsNoPlainNameGetsNoAnswer) {
  post(services::notification::kShowPalette, Value{{"function", "alert(1)//"}});
  settleAnimations();
  ASSERT_FALSE(palettes.empty());
  palettes.back()->delegate.lock()->uploadFinished("K1", R"({"result":"1"})");
  post(services::notification::kProcessPalette, Value::object());
  EXPECT_TRUE(scripts(page).empty());
}

TEST_F(PaletteHandOverTest, WithoutAPaletteInTheClientNothingOpens) {
  platform::ClassRegistry::shared().unregister(services::classname::kDYPaletteViewController);
  followPageLink(page, "nimbra:palette:");
  settleAnimations();
  EXPECT_FALSE(nav->presentedViewController());
}

}  // namespace
}  // namespace nimbra::test
