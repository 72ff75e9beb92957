// Positions in the conversation: the stored text of a chosen place and how
// it reads back, the recent row it writes in a one-to-one chat and in a
// room, the map picker of the plus panel sending its choice, and a tap on
// a position bubble opening its place (a text that cannot be read opens
// nothing).
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "chat/conversation/MessageCell.h"
#include "content/PicturesViewController.h"
#include "home/InMapViewController.h"
#include "home/MapViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "tests/support/Fakes.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Location.h"
#include "platform/ui/Screen.h"
#include "im/MessageBody.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using chat::ConversationModel;
using platform::Value;

TEST(ChatPlaces, APlaceIsStoredAsTitleAndCoordinatesAndReadBack) {
  // The coordinates are handed over as text with six decimals, and that text goes into the stored
  // form unchanged.
  const Value place{{"title", "Main Street 1"}, {"latitude", "31.200000"}, {"longitude", "121.500000"}};
  EXPECT_EQ(ConversationModel::positionText(place), "Main Street 1||31.200000,121.500000");
  // Two bars end the title and a comma parts latitude from longitude. Reading back needs all three
  // pieces, with numbers for the coordinates; otherwise there is no place.
  const auto read = ConversationModel::placeOf("Main Street 1||31.200000,121.500000");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "Main Street 1");
  EXPECT_FLOAT_EQ(read->latitude, 31.2f);
  EXPECT_FLOAT_EQ(read->longitude, 121.5f);
  // What the text cannot carry reads back as no place.
  for (const char* bad : {"Main Street 1", "Main Street 1||31.2", "x||north,east", "x||,"})
    EXPECT_FALSE(ConversationModel::placeOf(bad)) << bad;
}

TEST(ChatPlaces, APositionsRecentRowCarriesTheRoomsFactsOnlyInARoom) {
  ConversationModel single;
  // The address carries a domain and a device part. The recent row has to be filed under the bare
  // "li", or one person could appear under several ids.
  single.toJID = "li@oa.example.cn/mobile";
  single.chatType = im::kChatSingle;
  single.currentlyUser = "wang";
  single.setUp();
  EXPECT_EQ(single.recentRow(ConversationModel::kPositionPreview, "T"),
            (im::OwnRecentRow{.loginId = "li", .chatType = "single", .message = "[位置]", .msgTime = "T"}));
  // The copy keeps "wang" as the current user, and he becomes the writer in the room's row.
  ConversationModel room = single;
  room.toJID = "r1@conference.oa.example.cn";
  room.chatType = im::kChatRoom;
  room.creator = "zhao";
  room.groupName = "评审";
  room.membersArr = {"wang", "zhao", "li"};
  // setUp() is run again because the address and the chat type have changed since the copy was
  // made.
  room.setUp();
  EXPECT_EQ(room.recentRow(ConversationModel::kPositionPreview, "T"),
            (im::OwnRecentRow{.loginId = "r1", .chatType = "room", .message = "[位置]", .msgTime = "T",
                              .room = im::OwnRecentRow::Room{.writer = "wang", .creator = "zhao", .groupName = "评审",
                                                             .members = {"wang", "zhao", "li"}}}));
}

// Sending with the chat online: offline a place or picture is only stored,
// not sent.
class ChatPlacesScreen : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    // The flag is set directly, as there is no server to log in to. It follows the base SetUp(),
    // which has to have prepared the engine first.
    im::EngineParts::session(*chat).isLogined = true;
  }
};

TEST_F(ChatPlacesScreen, TheMapsChoiceIsSentAndItsBubbleOpensThePlace) {
  // The position has to be there before the map is asked for: without one, showMap() puts up an
  // alert and opens no map.
  platform::LocationSimulator::setPosition(platform::LocationCoordinate{30.2741, 120.1551});
  auto s = openSingle("li");
  s->showMap();
  settle();
  auto map = std::dynamic_pointer_cast<MapViewController>(s->mapPicker());
  ASSERT_TRUE(map);
  // The map screen has more than one use; this type marks it as the chat's picker.
  EXPECT_EQ(map->type(), MapViewController::kChatPosition);
  // The count is taken just before the choice is confirmed, so a later rise comes from the place
  // and not from opening the chat.
  const size_t sent = sink->sent.size();
  map->navClick();
  settle();
  // Stored as the map delivered it, shown as a position bubble, sent.
  ASSERT_FALSE(s->rows().empty());
  // A copy, not a reference: the rows change further down, and this record is still needed there
  // as a pattern for two others.
  const im::MessageRecord stored = s->rows().back();
  EXPECT_EQ(stored.msgType.value_or(""), "location");
  EXPECT_EQ(stored.isfromme, "1");
  const auto place = ConversationModel::placeOf(stored.msg.value_or(""));
  ASSERT_TRUE(place) << stored.msg.value_or("");
  // The coordinates have gone through text and a float, so they are compared with a tolerance and
  // not exactly.
  EXPECT_NEAR(place->latitude, 30.2741, 1e-3);
  EXPECT_GT(sink->sent.size(), sent);
  // The recent list shows the fixed preview, not the stored text with its bars and numbers.
  EXPECT_EQ(chat->recents().latelyArr.front().msg, "[位置]");

  const int row = static_cast<int>(s->rows().size()) - 1;
  auto cell = std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(platform::IndexPath(row, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->address->text(), place->title);
  driver.tap(cell->mapButton);
  settle();
  auto shown = std::dynamic_pointer_cast<InMapViewController>(s->presentedViewController());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->bubbleTitle(), place->title);
  EXPECT_FLOAT_EQ(shown->latitude(), place->latitude);
  EXPECT_FLOAT_EQ(shown->longitude(), place->longitude);
  // The map is closed so that the last check of this test can notice a newly opened one.
  s->dismissViewController(false);
  settle();

  // A stored position without its coordinates, and a text: nothing opens.
  im::MessageRecord broken = stored;
  broken.msg = "somewhere";
  im::MessageRecord text = stored;
  // This record still holds a place that could be read. Nothing may open all the same, because its
  // type says text.
  text.msgType = "text";
  // These two become rows 0 and 1, the ones tapped below.
  storeOnly(singleAddress("li"), {broken, text});
  s->placeTapped(0);
  s->placeTapped(1);
  settle();
  EXPECT_FALSE(s->presentedViewController());
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

TEST(ChatPictures, TheViewerOpensOnTheTappedPictureOrTheFirst) {
  struct Case {
    std::vector<std::string> stored;
    std::string tapped;
    size_t index;
  };
  // When the same picture is stored twice the later one is chosen: "b" in a, b, b gives 2. A
  // picture that is not found gives 0, so the viewer still opens on the first.
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, "b", 1}, {{"a", "b", "b"}, "b", 2}, {{"a", "b", "c"}, "x", 0}, {{"a"}, "", 0}};
  for (const Case& c : cases) EXPECT_EQ(chat::PictureViewer::viewerIndex(c.stored, c.tapped), c.index) << c.tapped;
}

// A computer without a position: the map opened and waited for a fix that
// never came, and its confirm sent a place with no address. Now the user
// reads at once how to give one, and nothing is stored or sent.
TEST_F(ChatPlacesScreen, WithoutAPositionLocationSaysHowToGiveOneAndSendsNothing) {
  platform::LocationSimulator::setPosition(std::nullopt);
  auto s = openSingle("li");
  // Counted beforehand so that the check asks for exactly one new alert, whatever was already on
  // screen.
  const size_t alerts = platform::AlertView::visibleAlerts().size();
  s->showMap();
  settle();
  EXPECT_FALSE(s->presentedViewController()) << "no map";
  EXPECT_FALSE(s->mapPicker());
  const auto shown = platform::AlertView::visibleAlerts();
  ASSERT_EQ(shown.size(), alerts + 1);
  EXPECT_EQ(shown.back()->title, platform::localizedString("No position"));
  EXPECT_EQ(shown.back()->message, platform::localizedString("No position on this computer"));
  // The comparison above looks the text up in the same table as the screen does, so it would pass
  // even with poor wording. This line makes sure the text names the setting the user needs.
  EXPECT_NE(shown.back()->message.find("NIMBRA_LOCATION"), std::string::npos) << "says how to give one";
  // The alert is closed so that it does not stay visible beyond this test.
  shown.back()->pressButton(0);
  settle();
  EXPECT_TRUE(s->rows().empty());
  EXPECT_TRUE(sink->sent.empty());
  EXPECT_TRUE(chat->recents().latelyArr.empty());
}

// The login flag is left alone here: the pictures are put into the record directly, and the test
// is about viewing them.
class ChatPicturesScreen : public ChatScreenFixture {};

TEST_F(ChatPicturesScreen, APictureBubbleOpensTheStoredPicturesAtItDecodedAside) {
  std::vector<std::string> pictures;
  // Each picture differs in colour and width, the second being 41 by 30, so their bytes differ as
  // well. That matters because the viewer finds its start by comparing stored pictures.
  for (int i = 0; i < 3; ++i) {
    pictures.push_back(
        platform::Image::withColor(platform::Color::rgb255(60 * i, 100, 200), platform::Size(40 + i, 30))->jpegData(0.8));
    // The pictures are stored a minute apart, from 08:00 to 08:02, before the chat is opened.
    // Their order in the table therefore matches the loop.
    ASSERT_TRUE(chat->changeToShowText(im::OutgoingMessage{.kind = im::MessageKind::Picture, .bytes = pictures.back(),
                                                           .to = singleAddress("li"),
                                                           .sendTime = "2026-03-02 08:0" + std::to_string(i) + ":00"}));
  }
  auto s = openSingle("li");
  // Pictures are prepared in the background. The cell's picture button is looked for after that
  // work is done.
  ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
  ASSERT_EQ(s->theTable()->numberOfRows(0), 3);
  auto cell = std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(platform::IndexPath(1, 0)));
  ASSERT_TRUE(cell && cell->pictureButton);
  // The counter is read before the tap and again at the end. An equal value means that opening the
  // viewer decoded nothing on the main thread.
  const long long onMain = platform::Image::decodesOnMainThread();
  driver.tap(cell->pictureButton);
  ASSERT_TRUE(chat::PictureViewer::waitForViewer());
  settle();
  auto viewer = std::dynamic_pointer_cast<PicturesViewController>(stack->topViewController());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->photos().size(), 3u);
  // The second row was tapped, and pages count from 0, so the viewer has to stand on page 1 of
  // three.
  EXPECT_EQ(viewer->currentPageIndex(), 1u);
  EXPECT_EQ(platform::Image::decodesOnMainThread(), onMain);
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

TEST(ChatPictures, EveryPictureGetsANameOfItsOwn) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = im::voiceFileName(".jpg");
    // Ten characters and the four of ".jpg" make 14. The length is asserted first because substr()
    // throws when it starts beyond the end of a shorter name.
    ASSERT_EQ(name.size(), 14u) << name;
    EXPECT_EQ(name.substr(10), ".jpg");
    for (char c : name.substr(0, 10)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << name;
    names.insert(name);
  }
  // A set drops repeats, so a single name given twice would leave fewer than 1000.
  EXPECT_EQ(names.size(), 1000u);
}

class ChatPhotosScreen : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    im::EngineParts::session(*chat).isLogined = true;
    // Keeps the path of the album folder, where the tests write the files they then pick.
    folder = useAlbum();
  }
  // Gives the picker now on screen, or null when nothing or another kind of screen is presented.
  // Callers check it before using it.
  std::shared_ptr<platform::ImagePickerController> picker(const MessageView::Ptr& s) {
    return std::dynamic_pointer_cast<platform::ImagePickerController>(s->presentedViewController());
  }
  std::string folder;
};

TEST_F(ChatPhotosScreen, AnAlbumPhotoIsScaledToTheScreenAndSent) {
  // The picture is wider than high, so its width is the side that has to be brought to the
  // screen's height in pixels.
  auto big = platform::Image::withColor(platform::Color::rgb255(200, 90, 40), platform::Size(1200, 800));
  ASSERT_TRUE(big->writePng(platform::fs::join(folder, "big.png")));
  auto s = openSingle("li");
  // No camera: "Take photos" opens nothing.
  platform::ImagePickerController::setCameraAvailable(false);
  s->showCameraPickerController();
  settle();
  EXPECT_FALSE(s->presentedViewController());

  s->showPhotothPickerController();
  settle();
  auto album = picker(s);
  ASSERT_TRUE(album);
  // The conversation knows its own picker by this tag; a later test changes it to show that the
  // pick is then ignored.
  EXPECT_EQ(album->view()->tag(), chat::ConversationPictures::kAlbumPickerTag);
  const size_t sent = sink->sent.size();
  ASSERT_TRUE(album->pickImageAtPath(platform::fs::join(folder, "big.png")));
  // Scaling and encoding go on in the background, so the row is looked for after that work has
  // ended.
  ASSERT_TRUE(chat::ConversationPictures::waitForPhotos());
  settle();
  EXPECT_FALSE(s->presentedViewController());
  ASSERT_FALSE(s->rows().empty());
  const im::MessageRecord& stored = s->rows().back();
  EXPECT_EQ(stored.msgType.value_or(""), "image");
  ASSERT_TRUE(stored.imageData);
  auto jpeg = platform::Image::fromData(*stored.imageData);
  ASSERT_TRUE(jpeg);
  // Its longer side is the screen's height (drawn at the screen's scale).
  EXPECT_EQ(std::max(jpeg->pixelWidth(), jpeg->pixelHeight()),
            static_cast<int>(platform::Screen::height() * platform::Screen::scale()));
  EXPECT_GT(sink->sent.size(), sent);
  EXPECT_EQ(chat->recents().latelyArr.front().msg, "[图片]");

  // A cancelled picker sends nothing.
  const size_t rows = s->rows().size();
  s->showPhotothPickerController();
  settle();
  ASSERT_TRUE(picker(s));
  picker(s)->cancel();
  settle();
  EXPECT_FALSE(s->presentedViewController());
  EXPECT_EQ(s->rows().size(), rows);
}


// A computer without a camera: "Take photos" did nothing and said
// nothing. Now the user reads at once that there is none and how to give
// one; nothing opens, nothing is stored or sent, and a second tap says it
// again rather than nothing.
TEST_F(ChatPhotosScreen, WithoutACameraTakePhotosSaysHowToGiveOneAndSendsNothing) {
  platform::ImagePickerController::setCameraAvailable(false);
  auto s = openSingle("li");
  for (int tap = 1; tap <= 2; ++tap) {
    SCOPED_TRACE(tap);
    // Counted afresh in each round, so the second tap has to bring an alert of its own.
    const size_t alerts = platform::AlertView::visibleAlerts().size();
    // The panel stays up after the first.
    if (!s->barView()->state().faceboadrdshow) driver.tap(s->barView()->plusButton());
    settle();
    // The tap goes through the panel's real button, unlike the other photo tests, which call the
    // screen's method directly.
    driver.tap(s->barView()->itemButtons()[chat::FaceToolBar::kCameraItem]);
    settle();
    EXPECT_FALSE(s->presentedViewController()) << "no picker";
    const auto shown = platform::AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), alerts + 1);
    EXPECT_EQ(shown.back()->title, platform::localizedString("No camera"));
    EXPECT_EQ(shown.back()->message, platform::localizedString("No camera on this computer"));
    EXPECT_NE(shown.back()->message.find("NIMBRA_CAMERA=on"), std::string::npos) << "says how to give one";
    // Closed within the round, so that the next tap meets a screen without this alert.
    shown.back()->pressButton(0);
    settle();
  }
  EXPECT_TRUE(s->rows().empty());
  EXPECT_TRUE(sink->sent.empty());
  EXPECT_TRUE(chat->recents().latelyArr.empty());
}

TEST_F(ChatPhotosScreen, APickThatCannotBeSentIsRefusedAndAnotherPickersIgnored) {
  // A sound picture, so nothing but the changed tag can be the reason it is turned away.
  auto photo = platform::Image::withColor(platform::Color::rgb255(20, 90, 140), platform::Size(300, 200));
  ASSERT_TRUE(photo->writePng(platform::fs::join(folder, "photo.png")));
  // The file has a picture's ending but holds plain text, so it is its content that gets it
  // refused.
  ASSERT_TRUE(platform::fs::writeFileAtomic(platform::fs::join(folder, "broken.jpg"), "not a picture at all"));
  auto s = openSingle("li");
  const size_t rows = s->rows().size(), sent = sink->sent.size();

  // A picker this screen did not open (another tag) reports to it: nothing.
  s->showPhotothPickerController();
  settle();
  ASSERT_TRUE(picker(s));
  picker(s)->view()->setTag(77);
  // The picker itself accepts the file and reports it. The refusal comes afterwards, from the
  // conversation, which closes the picker and stores nothing.
  ASSERT_TRUE(picker(s)->pickImageAtPath(platform::fs::join(folder, "photo.png")));
  ASSERT_TRUE(chat::ConversationPictures::waitForPhotos());
  settle();
  EXPECT_FALSE(s->presentedViewController());
  EXPECT_EQ(s->rows().size(), rows);

  // A file that is no picture is not picked at all.
  s->showPhotothPickerController();
  settle();
  ASSERT_TRUE(picker(s));
  // A refused file leaves the picker open, and the same picker is used for the next step.
  EXPECT_FALSE(picker(s)->pickImageAtPath(platform::fs::join(folder, "broken.jpg")));
  // A pick whose picture cannot be read: the reason in words, nothing stored or sent.
  const size_t alerts = platform::AlertView::visibleAlerts().size();
  // The picker would not deliver an unreadable picture by itself, so an empty result is handed
  // straight to the method that receives picks.
  s->pictures().didFinishPickingMedia(*picker(s), platform::PickedMedia{});
  ASSERT_TRUE(chat::ConversationPictures::waitForPhotos());
  settle();
  EXPECT_FALSE(s->presentedViewController());
  const auto shown = platform::AlertView::visibleAlerts();
  ASSERT_EQ(shown.size(), alerts + 1);
  EXPECT_EQ(shown.back()->message, platform::localizedString("ChatPictureUnreadable"));
  shown.back()->pressButton(0);
  EXPECT_EQ(s->rows().size(), rows);
  EXPECT_EQ(sink->sent.size(), sent);
}

// Builds on the photo tests for the login and the album folder, and adds the clearing up of the
// palette's registration.
class ChatDrawingScreen : public ChatPhotosScreen {
 protected:
  void TearDown() override {
    // The registry is shared by the whole process, and the factory registered below refers to a
    // local variable of its test. Left in place, it would point to a variable that no longer
    // exists.
    platform::ClassRegistry::shared().unregister(services::classname::kDYPaletteViewController);
    ChatPhotosScreen::TearDown();
  }
};

TEST_F(ChatDrawingScreen, WithoutAPaletteTheDrawingBoardDoesNothing) {
  // Makes sure there is no palette whatever ran before, as the registry outlives a single test.
  platform::ClassRegistry::shared().unregister(services::classname::kDYPaletteViewController);
  auto s = openSingle("li");
  s->showPintPan();
  settle();
  EXPECT_FALSE(s->presentedViewController());
  EXPECT_FALSE(s->palette());
}

TEST_F(ChatDrawingScreen, TheBoardsDrawingIsSentAsOnePictureAndTheUploadReplyChangesNothing) {
  // Filled by the factory when the screen asks for a palette. It stays null until then, which is
  // how the test sees that one was made.
  std::shared_ptr<RecordingPalette> palette;
  platform::ClassRegistry::shared().registerFactory<services::Palette>(
      services::classname::kDYPaletteViewController, [&palette] {
        palette = std::make_shared<RecordingPalette>();
        return std::static_pointer_cast<services::Palette>(palette);
      });
  // The setting is put to "0" first, so that the "1" found later must have been written by opening
  // the board.
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString("0", services::kStyleDefaultsKey);
  auto s = openSingle("li");
  s->showPintPan();
  settle();
  ASSERT_TRUE(palette);
  EXPECT_EQ(s->presentedViewController(), palette->viewController());
  EXPECT_EQ(palette->showPaletteView, std::optional<bool>(true));
  EXPECT_EQ(defaults.stringForKey(services::kStyleDefaultsKey).value_or(""), "1");
  auto delegate = palette->delegate.lock();
  // The palette has to report to the conversation's picture helper and not to the screen. The cast
  // gives both sides the same base type, so the addresses can be compared.
  ASSERT_EQ(delegate.get(), static_cast<services::PaletteDelegate*>(&s->pictures()));
  EXPECT_EQ(delegate->paletteOpener(), services::PaletteOpener::Conversation);

  const size_t rows = s->rows().size(), sent = sink->sent.size();
  // The board is closed before it hands over its drawing, so the drawing has to be taken in with
  // no palette on screen.
  s->dismissViewController(false);
  delegate->show(platform::Image::withColor(platform::Color::rgb255(250, 250, 240), platform::Size(320, 480)));
  ASSERT_TRUE(chat::ConversationPictures::waitForPhotos());
  settle();
  // Exactly one row more: a drawing must not be stored twice.
  ASSERT_EQ(s->rows().size(), rows + 1);
  const im::MessageRecord& stored = s->rows().back();
  EXPECT_EQ(stored.msgType.value_or(""), "image");
  ASSERT_TRUE(stored.imageData);
  auto jpeg = platform::Image::fromData(*stored.imageData);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->size(), platform::Size(320, 480));
  // A new count after the picture has gone out; the upload reply below must leave it as it is.
  const size_t sentWithPicture = sink->sent.size();
  EXPECT_GT(sentWithPicture, sent);
  EXPECT_EQ(chat->recents().latelyArr.front().msg, "[图片]");

  // The palette's own upload finishing is no message of the chat's.
  delegate->processDataFinished(R"({"status": "1"})");
  settle();
  EXPECT_EQ(s->rows().size(), rows + 1);
  EXPECT_EQ(sink->sent.size(), sentWithPicture);
  EXPECT_FALSE(s->presentedViewController());
}

}  // namespace
}  // namespace nimbra::test
