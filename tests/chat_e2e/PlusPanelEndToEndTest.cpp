// The bar's plus panel end to end, against Prosody: in a colleague's chat,
// "Open photo album" and a photo of the album send the picture (the own
// bubble drawn, the colleague's engine stores it), and "Location" with the
// map's confirm sends the place (the colleague's engine stores it as a
// position).
#include "chat/conversation/MessageCell.h"
#include "home/MapViewController.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Location.h"
#include "platform/graphics/Context.h"
#include "tests/support/ChatOnProsodyFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

// Both helpers lean on the fixture's two engines: openHisChat() drives the user's screens, while
// colleagueGot() reads what the colleague's engine stored. A test must have run loginAndChat()
// before either one, and must stop on a null screen.
class PlusPanelEndToEnd : public ChatOnProsody {
 protected:
  // The colleague's chat opened from his row of the recent chats.
  std::shared_ptr<chat::MessageView> openHisChat() {
    // This text gives him a row in the recent chats to tap, and it is also the first row of the
    // conversation, so whatever a test sends comes after it.
    colleagueSays("hello");
    // ASSERT macros return void and can't be used in a function with a result, hence ADD_FAILURE
    // and a null return, which the caller's ASSERT_TRUE(screen) turns into a stop.
    if (!waitFor([&] { return recentRow(kColleague) >= 0; }, 20)) {
      ADD_FAILURE() << "his text never arrived";
      return nullptr;
    }
    openChatHome();
    // A fatal assertion inside openChatHome() leaves only that function, so it has to be asked for
    // here before the table is touched.
    if (HasFatalFailure()) return nullptr;
    home->latelyTable->reloadData();
    settle();
    driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
    settle();
    return shownConversation();
  }
  // The colleague's newest received record of `msgType` (null while none).
  const im::MessageRecord* colleagueGot(const std::string& msgType) const {
    // Walks from the back so the newest match wins; "0" in isfromme marks a record his engine
    // received. The result points into the records themselves, not a copy, so fetch it again after
    // a wait.
    for (auto it = colleagueRecords().rbegin(); it != colleagueRecords().rend(); ++it)
      if (it->isfromme == "0" && it->msgType.value_or("") == msgType) return &*it;
    return nullptr;
  }
};

TEST_F(PlusPanelEndToEnd, AnAlbumPhotoReachesTheColleagueAndShowsAsTheOwnBubble) {
  // The album: one photo, a landscape in two colours.
  const std::string folder = platform::fs::join(sandboxRoot(), "album");
  ASSERT_TRUE(platform::fs::makeDir(folder));
  auto photo = platform::Context::bitmap(platform::Size(900, 600), 1.0, true);
  photo->setFillColor(platform::Color::rgb255(90, 160, 220));
  photo->fillRect(platform::Rect(0, 0, 900, 600));
  photo->setFillColor(platform::Color::rgb255(70, 150, 60));
  // Starts at 380 and is 220 high, so it ends at 600, the bitmap's edge. It must follow the full
  // fill, which would otherwise cover it.
  photo->fillRect(platform::Rect(0, 380, 900, 220));
  ASSERT_TRUE(photo->makeImage()->writePng(platform::fs::join(folder, "meadow.png")));
  // Set before the picker is opened, so that its thumbnails come from this folder with its single
  // photo.
  platform::ImagePickerController::setLibraryFolder(folder);

  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  auto bar = screen->barView();
  driver.tap(bar->plusButton());
  settle();
  driver.tap(bar->itemButtons().at(chat::FaceToolBar::kAlbumItem));
  settle();
  auto album = std::dynamic_pointer_cast<platform::ImagePickerController>(screen->presentedViewController());
  ASSERT_TRUE(album);
  ASSERT_EQ(album->thumbnails().size(), 1u);
  driver.tap(album->thumbnails().front());
  // The picked photo is compressed in the background, and the row checked below exists only after
  // that, so the wait comes before any look at the rows.
  ASSERT_TRUE(chat::ConversationPictures::waitForPhotos());
  settle();
  EXPECT_FALSE(screen->presentedViewController()) << "the picker closed";

  ASSERT_FALSE(shownRows().empty());
  const im::MessageRecord& own = shownRows().back();
  EXPECT_EQ(own.msgType.value_or(""), "image");
  EXPECT_EQ(own.isfromme, "1");
  ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
  // The picture is the last row: with his "hello" at 0 and the picture at 1, the count is 2 and
  // the index 1.
  const int row = screen->theTable()->numberOfRows(0) - 1;
  auto cell = std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(row, 0)));
  ASSERT_TRUE(cell && cell->pictureButton);
  EXPECT_FALSE(cell->pictureButton->isHidden());
  render("chat_sent_picture");

  ASSERT_TRUE(waitFor([&] { return colleagueGot("image") != nullptr; })) << "the colleague never got the picture";
  const im::MessageRecord* got = colleagueGot("image");
  ASSERT_TRUE(got->imageData);
  auto picture = platform::Image::fromData(*got->imageData);
  ASSERT_TRUE(picture) << "what he got decodes";
  EXPECT_EQ(*got->imageData, own.imageData.value_or("")) << "the bytes sent are the bytes shown";
}

TEST_F(PlusPanelEndToEnd, TheMapsChosenPlaceReachesTheColleagueAsAPosition) {
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{31.2304, 121.4737});
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  auto bar = screen->barView();
  driver.tap(bar->plusButton());
  settle();
  driver.tap(bar->itemButtons().at(chat::FaceToolBar::kPositionItem));
  settle(2);
  auto map = std::dynamic_pointer_cast<MapViewController>(screen->presentedViewController());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->type(), MapViewController::kChatPosition);
  render("chat_map_picker");
  // Taken before the confirm tap, while the map is still up, to compare with the text of the sent
  // row.
  const platform::Value record = map->mapRecord();
  driver.tap(map->navView()->selectView);
  settle();
  EXPECT_FALSE(screen->presentedViewController()) << "the picker closed itself";

  ASSERT_FALSE(shownRows().empty());
  const im::MessageRecord& own = shownRows().back();
  EXPECT_EQ(own.msgType.value_or(""), "location");
  EXPECT_EQ(own.msg.value_or(""), chat::ConversationModel::positionText(record));
  ASSERT_TRUE(waitFor([&] { return colleagueGot("location") != nullptr; })) << "the colleague never got the place";
  const auto place = chat::ConversationModel::placeOf(colleagueGot("location")->msg.value_or(""));
  ASSERT_TRUE(place) << colleagueGot("location")->msg.value_or("");
  // The place has been through text and back, so it is compared with a tolerance: 0.001 degrees of
  // latitude is about 111 metres, and 31.2300 would pass where 31.2330 would not.
  EXPECT_NEAR(place->latitude, 31.2304, 1e-3);
  EXPECT_NEAR(place->longitude, 121.4737, 1e-3);
}

// A photo picked in his chat whose compression ends after another
// colleague's chat came on top: it went to the chat on top. It reaches
// him, and only him, whatever is on screen.
TEST_F(PlusPanelEndToEnd, APhotoPickedInHisChatReachesHimAfterAnotherChatOpened) {
  static constexpr const char* kOther = "dynamic";
  const std::string folder = platform::fs::join(sandboxRoot(), "album");
  ASSERT_TRUE(platform::fs::makeDir(folder));
  auto photo = platform::Context::bitmap(platform::Size(600, 400), 1.0, true);
  photo->setFillColor(platform::Color::rgb255(200, 120, 40));
  photo->fillRect(platform::Rect(0, 0, 600, 400));
  ASSERT_TRUE(photo->makeImage()->writePng(platform::fs::join(folder, "sunset.png")));
  platform::ImagePickerController::setLibraryFolder(folder);

  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_TRUE(directoryKnows(kOther));
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  screen->showPhotothPickerController();
  settle();
  auto album = std::dynamic_pointer_cast<platform::ImagePickerController>(screen->presentedViewController());
  ASSERT_TRUE(album);
  ASSERT_EQ(album->thumbnails().size(), 1u);
  // No settle() after this tap: it could let the compression finish while his chat is still on
  // top, and the case under test would not arise.
  driver.tap(album->thumbnails().front());
  // The other colleague's chat on top before the picture is compressed.
  home->chatWithPerosn(kOther);
  auto other = shownConversation();
  // Without the second condition the test could go on in his own chat and prove nothing about the
  // switch.
  ASSERT_TRUE(other && other != screen);
  ASSERT_TRUE(chat::ConversationPictures::waitForPhotos());
  settle();

  ASSERT_TRUE(waitFor([&] { return colleagueGot("image") != nullptr; })) << "he never got the picture";
  // The store is read straight from its file below, so pending writes must have reached it first.
  ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
  // Gives each stored row as kind and direction: his "hello" becomes "text:0", the user's picture
  // "image:1". A chat with nothing to read gives an empty list.
  auto stored = [&](const std::string& login) {
    auto read = im::MessageRecordStore::readNewest(chat->messageSqlitePath(),
                                                   im::ChatStores::tableId(login, im::kChatSingle), login,
                                                   im::kChatSingle, 100);
    std::vector<std::string> kinds;
    if (read)
      for (const auto& r : *read) kinds.push_back(r.msgType.value_or("") + ":" + r.isfromme);
    return kinds;
  };
  // The comparison is exact and ordered, so a second copy of the picture would fail it as well as
  // a missing one.
  EXPECT_EQ(stored(kColleague), (std::vector<std::string>{"text:0", "image:1"}));
  EXPECT_TRUE(stored(kOther).empty()) << "nothing in the other chat";
  EXPECT_TRUE(other->rows().empty());
  EXPECT_EQ(chat->recents().latelyArr[static_cast<size_t>(recentRow(kColleague))].msg, "[图片]");
  // recentRow() is negative when a login has no row among the recent chats.
  EXPECT_LT(recentRow(kOther), 0) << "the other chat has no recent row";
}

}  // namespace
}  // namespace nimbra::test
