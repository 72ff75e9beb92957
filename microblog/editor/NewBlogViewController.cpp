/*
 * Builds the entry editor's screen around an EntryDraft and carries touches and platform answers
 * to it. The draft decides what a tap means, and the screen then redraws the part concerned:
 * layStrip for the picture tiles, placeBarAndStrip for the layout of the lower bar,
 * showPositionButton for the position. Typed text stays in the text view and is copied to the
 * draft on a bar tap or when dictated words arrive. A save reports through onSavingChanged and
 * onOutcome; a successful one starts a timer whose close() tells the host, posts the notification
 * and pops the screen.
 */
#include "microblog/editor/NewBlogViewController.h"

#include "content/PicturesViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/device/PhotoPicker.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Photo.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog {

using platform::Button;
using platform::Color;
using platform::Image;
using platform::ImageView;
using platform::Label;
using platform::Point;
using platform::Rect;
using platform::View;

namespace {

constexpr const char* kFont = "MicrosoftYaHei";
const Color kLine(0.81, 0.82, 0.82);

std::string L(const char* key) { return platform::localizedString(key); }

void border(const View::Ptr& view, double width, const Color& colour) {
  view->layer().borderWidth = width;
  view->layer().borderColor = colour;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

void NewBlogViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, NewBlogViewController>(kClassName);
}

// The navigation stack and the caller share the new editor, while the host is held weakly and may
// be gone by the time of the save.
std::shared_ptr<platform::ViewController> openEntryEditor(
    const std::shared_ptr<platform::NavigationController>& navigation, EntryKind kind, const Status& status,
    std::weak_ptr<EntryEditorHost> host) {
  if (!navigation) return nullptr;
  auto editor = std::make_shared<NewBlogViewController>(kind, status, std::move(host));
  navigation->pushViewController(editor, true);
  return editor;
}

// The draft is made here, but its callbacks are set in viewDidLoad: they need self(), which does
// not work until a shared_ptr owns the object.
NewBlogViewController::NewBlogViewController(EntryKind kind, Status status, std::weak_ptr<EntryEditorHost> host)
    : draft_(std::make_unique<EntryDraft>(kind, std::move(status))), host_(std::move(host)) {}

NewBlogViewController::~NewBlogViewController() {
  // The timer, the position updates and the dictation may still be running when the screen goes,
  // so each is stopped if it was started; a zero timer means none is pending.
  if (closeTimer_) platform::cancelDispatch(closeTimer_);
  if (locationManager_) locationManager_->stopUpdatingLocation();
  if (voiceView_) voiceView_->serviceStop();
}

std::shared_ptr<NewBlogViewController> NewBlogViewController::self() {
  return std::static_pointer_cast<NewBlogViewController>(shared_from_this());
}

// ---------------------------------------------------------------------------
// Building

void NewBlogViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  const View::Ptr root = view();
  root->setBackgroundColor(Color::white());
  const double width = platform::Screen::width();
  const double height = root->bounds().height();
  std::weak_ptr<NewBlogViewController> weak = self();

  MyNavBar::createStatusBarForView(root);
  bar_ = MyNavBar::initWithBackBarFrame(Rect(0, 20, width, 44), L("Write Weibo"),
                                        [weak](platform::Control& sender) {
                                          if (auto s = weak.lock()) s->barClick(static_cast<int>(sender.tag()));
                                        },
                                        true);
  root->addSubview(bar_);

  // From the bar's bottom edge at 20 + 44 = 64 down to 70 above the end of the root: with a height
  // of 568 the text is 434 high and ends at 498.
  textView_ = std::make_shared<platform::TextView>(Rect(0, bar_->frame().maxY(), width, height - 70 - 64));
  textView_->setFont(platform::Font::named(kFont, 14));
  textView_->setText(draft_->text);
  // A recogniser is made for each of the four directions, so a swipe either way puts the keyboard
  // down. It holds the text view weakly, since the text view holds it.
  for (unsigned direction : {platform::SwipeDirection::Up, platform::SwipeDirection::Down,
                             platform::SwipeDirection::Right, platform::SwipeDirection::Left}) {
    std::weak_ptr<platform::TextView> text = textView_;
    platform::addGestureRecognizer(textView_, platform::SwipeGestureRecognizer::make(direction, [text](auto&) {
                                     if (auto t = text.lock()) t->resignFirstResponder();
                                   }));
  }
  root->addSubview(textView_);

  // The order matters: the bar and the strip are laid from barTop_, and placeBarAndStrip, which
  // showPositionButton also calls, moves both and so needs them built. It is called once more
  // because showPositionButton returns early when the draft has no position button.
  barTop_ = height - kBarHeight;
  buildFunctionBar();
  buildStrip();
  showPositionButton();
  placeBarAndStrip();

  // Set after the views exist, as both handlers work on them; weak, since the screen owns the
  // draft.
  draft_->onSavingChanged = [weak] {
    if (auto s = weak.lock()) s->savingChanged();
  };
  draft_->onOutcome = [weak](const EntryDraft::Outcome& o) {
    if (auto s = weak.lock()) s->outcome(o);
  };
  if (draft_->startedFromEntry()) AlertView::alertHUDWithMessage(L("Note: editing Weibo will lost text format"), root);
}

void NewBlogViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The screen draws its own bar.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void NewBlogViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // An edit that brought pictures opens with the strip showing. This also runs on the way back
  // from the picture viewer, so a strip closed earlier opens again if it has pictures.
  if (!draft_->stripShown() && draft_->count() > 0) {
    draft_->setStripShown(true);
    placeBarAndStrip();
  }
}

void NewBlogViewController::buildFunctionBar() {
  const double width = platform::Screen::width();
  funcView_ = std::make_shared<View>(Rect(0, barTop_, width, kBarHeight));
  funcView_->setBackgroundColor(Color::white(250.0 / 255));
  border(funcView_, 0.5, kLine);
  // Three buttons of 50 leave four equal gaps: at width 320 the gap is 42.5, and the buttons start
  // at 42.5, 135 and 227.5.
  const double gap = (width - 150) / 4;
  const char* pictures[] = {"voice_input", "图片", "blog_kaixin_big"};
  const char* words[] = {"Voice", "Album", "Happy"};
  std::weak_ptr<NewBlogViewController> weak = self();
  for (int i = 0; i < 3; ++i) {
    auto button = std::make_shared<Button>(Rect(gap + i * (gap + 50), 8, 50, 50));
    button->setTag(i + 1);
    button->setImage(Image::named(pictures[i]));
    button->setBackgroundColor(Color::white(243.0 / 255));
    button->layer().cornerRadius = 4;
    border(button, 0.5, Color::white(168.0 / 255));
    actions_.push_back(button->addTarget(
        [weak, tag = i + 1](platform::Control&) {
          if (auto s = weak.lock()) s->functionClick(tag);
        },
        platform::ControlEvent::TouchUpInside));
    funcView_->addSubview(button);
    auto label = std::make_shared<Label>(Rect(button->frame().x() - 10, button->frame().maxY() + 5, 74, 30));
    label->setTag(21 + i);
    label->setText(L(words[i]));
    label->setFont(platform::Font::boldSystemFont(13.5));
    label->setTextColor(Color::white(0.5));
    label->setTextAlignment(platform::TextAlignment::Center);
    funcView_->addSubview(label);
    if (i == 2) {
      moodButton_ = button;
      moodLabel_ = label;
    }
  }
  view()->addSubview(funcView_);
}

void NewBlogViewController::buildStrip() {
  // Starts right under the bar, at the bottom edge of the root, until placeBarAndStrip moves it.
  strip_ = std::make_shared<View>(Rect(0, barTop_ + kBarHeight, platform::Screen::width(), kStripHeight));
  strip_->setBackgroundColor(Color::white());
  plus_ = std::make_shared<Button>(Rect(10, 10, 44, 44));
  plus_->setTag(kPlusTag);
  plus_->setImage(Image::named("blog_addpic_unfocused"));
  border(plus_, 0.5, kLine);
  std::weak_ptr<NewBlogViewController> weak = self();
  actions_.push_back(plus_->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->plusClick();
      },
      platform::ControlEvent::TouchUpInside));
  strip_->addSubview(plus_);
  view()->addSubview(strip_);
  layStrip();
}

// Every tile anew from the draft: a deletion lays the rest from the first
// place, an edit's pictures show their server picture as it arrives.
void NewBlogViewController::layStrip() {
  // Handlers hold a tile's index, so tiles cannot just move up: after deleting picture 1 of 0, 1
  // and 2, the old tile 2 would still ask for index 2, which no longer exists. The old handlers
  // and loads are dropped along with the tiles.
  for (const auto& tile : tiles_) tile->removeFromSuperview();
  tiles_.clear();
  tileActions_.clear();
  loads_.clear();
  std::weak_ptr<NewBlogViewController> weak = self();
  const auto& pictures = draft_->pictures();
  for (size_t i = 0; i < pictures.size(); ++i) {
    auto tile = std::make_shared<ImageView>(StripPlaces::tileFrame(pictures[i].place));
    // Places past the shown ones get a hidden tile rather than none, so that tiles_ keeps the same
    // indices as the draft's pictures.
    tile->setHidden(pictures[i].place >= StripPlaces::kShownPlaces);
    border(tile, 0.5, kLine);
    tile->setContentMode(platform::ContentMode::ScaleAspectFill);
    tile->setClipsToBounds(true);
    tile->setUserInteractionEnabled(true);
    // A picture held in memory shows at once; one known by its address loads into the tile, and
    // the handle stays in loads_ until the strip is laid again.
    if (pictures[i].image) tile->setImage(pictures[i].image);
    else loads_.push_back(loadImageWithURL(tile, draft_->pictureURL(i), nullptr, false));
    platform::addGestureRecognizer(tile, platform::TapGestureRecognizer::make([weak, i](auto&) {
                                     if (auto s = weak.lock()) s->tileTapped(i);
                                   }));
    platform::addGestureRecognizer(tile, platform::LongPressGestureRecognizer::make([weak](auto& g) {
                                     // A long press reports more than one state; acting on its
                                     // start alone counts it once.
                                     if (g.state() != platform::GestureState::Began) return;
                                     if (auto s = weak.lock()) s->tileLongPressed();
                                   }));
    auto badge = std::make_shared<Button>(Rect(44, 0, 20, 20));
    badge->setTag(kBadgeTag);
    badge->setImage(Image::named("blog_photo_delete"));
    badge->setHidden(!draft_->badgesShown());
    tileActions_.push_back(badge->addTarget(
        [weak, i](platform::Control&) {
          if (auto s = weak.lock()) s->deleteTile(i);
        },
        platform::ControlEvent::TouchUpInside));
    tile->addSubview(badge);
    strip_->addSubview(tile);
    tiles_.push_back(tile);
  }
  const auto last = pictures.empty() ? std::nullopt : std::optional<size_t>(pictures.back().place);
  const Point plus = StripPlaces::plusOrigin(last);
  plus_->setFrame(Rect(plus.x, plus.y, 44, 44));
}

void NewBlogViewController::showBadges() {
  // Changes the badges in place instead of laying the strip anew, so the tiles and their running
  // loads stay.
  for (const auto& tile : tiles_)
    if (auto badge = tile->viewWithTag(kBadgeTag)) badge->setHidden(!draft_->badgesShown());
}

// The bar, the strip below it and the position button above, by whether
// the strip shows.
void NewBlogViewController::placeBarAndStrip() {
  const double width = platform::Screen::width();
  // The bar moves up by just the strip's height: shown, the strip ends at the root's bottom edge;
  // hidden, the bar rests there.
  const double top = draft_->stripShown() ? barTop_ - kStripHeight : barTop_;
  funcView_->setFrame(Rect(0, top, width, kBarHeight));
  strip_->setFrame(Rect(0, top + kBarHeight, width, kStripHeight));
  // Hidden, the strip waits below the screen.
  strip_->setHidden(!draft_->stripShown());
  if (positionButton_) {
    // The button sits above whichever is in use, the dictation panel or the bar. It is 35 high and
    // placed 45 up, which leaves 10 free: over a top of 400 it runs from 355 to 390.
    const double above = voiceView_ && !voiceView_->isHidden() ? voiceView_->frame().y() : top;
    Rect frame = positionButton_->frame();
    positionButton_->setFrame(Rect(10, above - 45, frame.width(), 35));
  }
}

// The position button in the draft's state: the icon, the words measured
// in full, rounded.
void NewBlogViewController::showPositionButton() {
  // Made new each time, because its width follows from the words. When the draft wants no button,
  // the old one is still removed.
  if (positionButton_) positionButton_->removeFromSuperview();
  positionButton_.reset();
  if (!draft_->hasPositionButton()) return;
  const bool found = draft_->positionState() == PositionState::Found;
  const std::string words = draft_->positionWords();
  const platform::Font font = platform::Font::named(kFont, 12);
  const double textWidth = platform::measureText(words, font).width;
  const double height = 35;
  // 38 before the words for the icon and its margins, 20 after them: a text of 100 gives a button
  // of 158, with the label from 38 to 138.
  auto button = std::make_shared<Button>(Rect(10, 0, textWidth + 38 + 20, height));
  button->setTag(static_cast<int>(draft_->positionState()));
  button->setBackgroundColor(Color::white());
  button->layer().cornerRadius = 10;
  border(button, 0.5, Color::white(0.82));
  auto icon = std::make_shared<ImageView>(Rect(10, (height - 20) / 2, 20, 20));
  icon->setImage(Image::named(found ? "blog_loaction_ok" : "blog_location"));
  button->addSubview(icon);
  auto label = std::make_shared<Label>(Rect(38, 0, textWidth, height));
  label->setTag(11);
  label->setText(words);
  label->setFont(font);
  label->setTextColor(found ? Color(0, 0.35, 1) : Color::white(24.0 / 255));
  label->setBackgroundColor(Color::clear());
  button->addSubview(label);
  std::weak_ptr<NewBlogViewController> weak = self();
  actions_.push_back(button->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->positionClick();
      },
      platform::ControlEvent::TouchUpInside));
  positionButton_ = button;
  view()->addSubview(button);
  placeBarAndStrip();
}

// Null until viewDidLoad has made the bar, so callers test it.
std::shared_ptr<Button> NewBlogViewController::confirmButton() const { return bar_ ? bar_->rightControl : nullptr; }

// ---------------------------------------------------------------------------
// Touches

void NewBlogViewController::barClick(int tag) {
  // Typing does not reach the draft by itself, so the text is copied before leavingAsks() and
  // save() judge it.
  draft_->text = textView_->text();
  if (tag == MyNavBar::kLeftTag) {
    if (!draft_->leavingAsks()) {
      if (auto nav = navigationController()) nav->popViewController(false);
      return;
    }
    auto alert = platform::AlertView::make(L("Hints"), L("Give up the editor content?"), {}, L("Cancel"), {L("OK")});
    std::weak_ptr<NewBlogViewController> weak = self();
    alert->onClick = [weak](platform::AlertView&, int index) {
      auto s = weak.lock();
      // Index 1 is OK; another answer leaves the editor as it is.
      if (index != 1 || !s) return;
      if (auto nav = s->navigationController()) nav->popViewController(true);
    };
    alert->show();
    return;
  }
  if (tag != MyNavBar::kRightTag) return;
  // Empty text is the one refusal told here; the progress and result of a started save come
  // through onSavingChanged and onOutcome.
  if (draft_->save() == EntryDraft::SaveStart::EmptyText) AlertView::alertWithMessage(L("Please keyin content"));
}

void NewBlogViewController::functionClick(int tag) {
  if (tag == kVoiceTag) {
    // Each tap makes a new panel, so one left hidden by closeVoice is removed first.
    if (voiceView_) voiceView_->removeFromSuperview();
    const View::Ptr root = view();
    voiceView_ = VoiceImageView::make(Rect(0, root->bounds().height() - 150, root->bounds().width(), 150));
    border(voiceView_, 0.5, Color::white(212.0 / 255));
    voiceView_->setUserInteractionEnabled(true);
    voiceView_->setTarget(std::weak_ptr<NewBlogViewController>(self()), &NewBlogViewController::showText);
    voiceClose_ = std::make_shared<Button>(Rect(platform::Screen::width() - 50, 90, 40, 40));
    voiceClose_->setImage(Image::named("blog_back"));
    std::weak_ptr<NewBlogViewController> weak = self();
    actions_.push_back(voiceClose_->addTarget(
        [weak](platform::Control&) {
          if (auto s = weak.lock()) s->closeVoice();
        },
        platform::ControlEvent::TouchUpInside));
    voiceView_->addSubview(voiceClose_);
    root->addSubview(voiceView_);
    voiceView_->voiceClick();
    // The panel covers the bottom 150, where the strip would be; placeBarAndStrip then also lifts
    // the position button above the panel.
    draft_->setStripShown(false);
    placeBarAndStrip();
  } else if (tag == kAlbumTag) {
    // The draft flips the strip and says whether to ask for a source; the bar moves before the
    // sheet comes up over it.
    const bool openSheet = draft_->toggleStrip();
    placeBarAndStrip();
    if (openSheet) showSourceSheet();
  } else if (tag == kMoodTag) {
    draft_->toggleMood();
    moodLabel_->setText(L(draft_->happy() ? "Happy" : "UnHappy"));
    moodButton_->setImage(Image::named(draft_->happy() ? "blog_kaixin_big" : "blog_bukaixin_big"));
  }
}

void NewBlogViewController::closeVoice() {
  if (!voiceView_) return;
  voiceView_->serviceStop();
  // Hidden but kept, so that placeBarAndStrip sees isHidden() and brings the position button back
  // down to the bar.
  voiceView_->setHidden(true);
  placeBarAndStrip();
}

void NewBlogViewController::showText(const std::string& words) {
  // Built on the view's text, not the draft's: the draft may lack what was typed since the last
  // bar tap, and that would be lost.
  draft_->text = textView_->text() + words;
  textView_->setText(draft_->text);
}

void NewBlogViewController::tileTapped(size_t index) {
  // When the draft answers HideBadges, the tap just puts the delete badges away and opens nothing.
  if (draft_->tapTile() == TileAction::HideBadges) return showBadges();
  std::vector<platform::Photo::Ptr> photos;
  for (size_t i = 0; i < draft_->count(); ++i) {
    // The picture in memory comes first, then one the tile has already loaded, and the address
    // last, which saves loading it twice. A photo is added for each picture, so index still names
    // the tapped one.
    Image::Ptr image = draft_->pictures()[i].image;
    if (!image && i < tiles_.size()) image = tiles_[i]->image();
    photos.push_back(image ? platform::Photo::photoWithImage(image)
                           : platform::Photo::photoWithURL(draft_->pictureURL(i)));
  }
  auto viewer = PicturesViewController::initWithPhotos(std::move(photos), index);
  viewer->setIsFormWeiBoView(true);
  if (auto nav = navigationController()) nav->pushViewController(viewer, true);
}

void NewBlogViewController::deleteTile(size_t index) {
  draft_->removePicture(index);
  layStrip();
}

// ---------------------------------------------------------------------------
// Pictures

void NewBlogViewController::showSourceSheet() {
  std::weak_ptr<NewBlogViewController> weak = self();
  auto sheet = platform::ActionSheet::make("", {}, L("Cancel"), std::nullopt, {L("Select from Album"), L("Photo")});
  sheet->setTag(2);
  sheet->onClick = [weak](platform::ActionSheet&, int index) {
    if (auto s = weak.lock()) s->sourceAnswer(index);
  };
  sheet->showInView(view());
}

void NewBlogViewController::sourceAnswer(int index) {
  using Source = platform::ImagePickerSourceType;
  // Whether there is a camera is asked at each answer, and the draft weighs it together with the
  // index.
  const bool camera = platform::ImagePickerController::isSourceTypeAvailable(Source::Camera);
  switch (draft_->sourceAnswer(index, camera)) {
    case SourceAction::LimitReached:
      AlertView::alertHUDWithMessage(L("Only") + std::to_string(EntryDraft::kMaxPictures) + L("is permitted"), view());
      return;
    case SourceAction::NoCamera:
      // Said as every camera road says it, with how to give the computer
      // one: a self-closing note would be gone before that is read.
      platform::ImagePickerController::showNoCameraAlert();
      return;
    case SourceAction::None: return;
    case SourceAction::Library: {
      // The computer's own file chooser, where the desktop has one: the
      // one chooser the user meets (the library's grid would only ask it).
      std::weak_ptr<NewBlogViewController> weak = self();
      // True means the desktop's chooser took over, and the path comes through the callback, empty
      // if nothing was chosen.
      if (platform::ImageFileChooser::choose([weak](std::optional<std::string> path) {
            auto s = weak.lock();
            if (s && path) s->addPicked(Image::fromFile(*path));
          }))
        return;
      // Several at once, as many as the strip still takes; in picking order.
      auto library = std::make_shared<platform::PhotoPickerController>(draft_->libraryAllowance());
      library->onFinish = [weak](platform::PhotoPickerController& picker, std::vector<platform::PickedPhoto> photos) {
        // addPicked may show a note on this screen, so the library is dismissed first.
        picker.dismissViewController(true);
        if (auto s = weak.lock())
          for (const auto& photo : photos) s->addPicked(photo.image);
      };
      library->onCancel = [](platform::PhotoPickerController& picker) { picker.dismissViewController(true); };
      (void)presentViewController(library, true);
      return;
    }
    case SourceAction::Camera: break;
  }
  auto picker = std::make_shared<platform::ImagePickerController>(Source::Camera);
  picker->allowsEditing = true;
  picker->setDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(self()));
  (void)presentViewController(picker, true);
}

void NewBlogViewController::didFinishPickingMedia(platform::ImagePickerController& picker,
                                                  const platform::PickedMedia& media) {
  picker.dismissViewController(true);
  // The edited picture wins; the original stands in when there was no edit.
  addPicked(media.editedImage ? media.editedImage : media.originalImage);
}

void NewBlogViewController::didCancel(platform::ImagePickerController& picker) { picker.dismissViewController(true); }

void NewBlogViewController::addPicked(const Image::Ptr& image) {
  // The draft may refuse a picture and give the reason; the strip is laid again when it took it.
  if (auto added = draft_->addPicture(image); !added) {
    AlertView::alertHUDWithMessage(added.error().message(), view());
    return;
  }
  layStrip();
}

// ---------------------------------------------------------------------------
// Position

void NewBlogViewController::positionClick() {
  // Meant for services that are on but cannot find a position, and just from Idle: with services
  // off, tapPosition answers below, and in other states a tap still reaches it.
  if (draft_->positionState() == PositionState::Idle && platform::LocationManager::locationServicesEnabled() &&
      !platform::LocationManager::canDeterminePosition()) {
    // A desktop knows its position only when told: say how, at once, as
    // signing in does, rather than wait for a fix that never comes.
    platform::AlertView::make(L("No position"), L("No position on this computer"), {}, L("OK"))->show();
    return;
  }
  switch (draft_->tapPosition(platform::LocationManager::locationServicesEnabled())) {
    case PositionAction::ServicesOff: AlertView::alertWithMessage(L("Turn on location services")); return;
    // Breaking out leads to showPositionButton, so the button follows the draft's new state; the
    // sheet redraws it after its own answer instead.
    case PositionAction::Start: startPositioning(); break;
    case PositionAction::OpenSheet: {
      std::weak_ptr<NewBlogViewController> weak = self();
      auto sheet = platform::ActionSheet::make("", {}, L("Cancel"), L("Retrieve location information"),
                                               {L("Clear location information")});
      sheet->setTag(1);
      sheet->onClick = [weak](platform::ActionSheet&, int index) {
        auto s = weak.lock();
        if (!s) return;
        const PositionAction action = s->draft_->sheetAnswer(index);
        if (action == PositionAction::Start) s->startPositioning();
        // Updates would otherwise go on after the user cleared the position.
        if (action == PositionAction::Stop && s->locationManager_) s->locationManager_->stopUpdatingLocation();
        s->showPositionButton();
      };
      sheet->showInView(view());
      return;
    }
    default: return;
  }
  showPositionButton();
}

void NewBlogViewController::startPositioning() {
  // A retry stops the old manager, so that two do not report at once; the geocoder is made the
  // first time and used again.
  if (locationManager_) locationManager_->stopUpdatingLocation();
  locationManager_ = platform::LocationManager::make();
  locationManager_->setDelegate(std::weak_ptr<platform::LocationManagerDelegate>(self()));
  locationManager_->desiredAccuracy = platform::kLocationAccuracyBest;
  locationManager_->requestAlwaysAuthorization();
  locationManager_->startUpdatingLocation();
  if (!search_) {
    search_ = platform::ReverseGeocoder::make();
    search_->setDelegate(std::weak_ptr<platform::ReverseGeocoderDelegate>(self()));
  }
}

void NewBlogViewController::didUpdateToLocation(platform::LocationManager&, const platform::Location& location,
                                                const std::optional<platform::Location>&) {
  const auto asked = draft_->fix(Coordinate{location.coordinate.latitude, location.coordinate.longitude});
  // The lookup uses the coordinate that fix() returns, not the raw one from the location service.
  if (search_) search_->reverseGeoCode(asked, true);
}

void NewBlogViewController::didFailWithError(platform::LocationManager&, const platform::Error&) {
  draft_->positionFailed();
  showPositionButton();
}

void NewBlogViewController::onGetReverseGeoCodeResult(platform::ReverseGeocoder&,
                                                      const std::optional<platform::ReverseGeoCodeResult>& result) {
  // An answer without an address is as little use as none, so both count as failed.
  if (result && !result->address.empty()) draft_->addressFound(result->address);
  else draft_->positionFailed();
  showPositionButton();
}

void NewBlogViewController::onGetReverseGeoCodeFailed(platform::ReverseGeocoder&, const platform::Error&) {
  draft_->positionFailed();
  showPositionButton();
}

// ---------------------------------------------------------------------------
// Saving

void NewBlogViewController::savingChanged() {
  // With the button off, a second tap cannot start another save while one runs.
  if (auto confirm = confirmButton()) confirm->setEnabled(!draft_->isSaving());
  if (draft_->isSaving()) {
    // hide(true) is animated, so an old indicator may still be on screen when the next save
    // starts.
    if (hud_) hud_->removeFromSuperview();
    hud_ = platform::ProgressHUD::showHUDAddedTo(view(), true);
    hud_->labelText = L("Saving");
    // Takes no touches, so the editor under it can still be used, the back button included.
    hud_->setUserInteractionEnabled(false);
  } else if (hud_) {
    hud_->hide(true);
  }
}

void NewBlogViewController::outcome(const EntryDraft::Outcome& outcome) {
  if (outcome.kind == EntryDraft::Outcome::Kind::AnswerLost) {
    // What the server may have done and what the next confirm does is
    // more than a passing notice holds: it stays until it is read.
    platform::AlertView::make(outcome.message, outcome.reason, {}, L("OK"))->show();
    return;
  }
  if (outcome.kind != EntryDraft::Outcome::Kind::Saved) {
    // The reason is added when it says something new: "Not saved" with "Timeout" gives "Not saved:
    // Timeout", while a reason equal to the message shows once.
    const std::string words = outcome.reason.empty() || outcome.reason == outcome.message
                                  ? outcome.message
                                  : outcome.message + ": " + outcome.reason;
    AlertView::alertHUDWithMessage(words, view());
    return;
  }
  // A save found on the server after a lost answer says it was kept once.
  AlertView::alertHUDWithMessage(outcome.message, view(), outcome.reason);
  // Nothing more to save: the bar's confirm stays off until the editor goes.
  if (auto confirm = confirmButton()) confirm->setEnabled(false);
  std::weak_ptr<NewBlogViewController> weak = self();
  closeTimer_ = platform::dispatchAfter(kCloseDelay, [weak] {
    if (auto s = weak.lock()) s->close();
  });
}

void NewBlogViewController::close() {
  closeTimer_ = 0;
  if (auto host = host_.lock()) host->entrySaved();
  // Posted even when the host is gone; both hear before the pop.
  platform::NotificationCenter::defaultCenter().post(kEntrySavedNotification, nullptr);
  if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace nimbra::microblog
