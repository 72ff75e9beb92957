#include "chat/conversation/ConversationPanels.h"

#include "home/MapViewController.h"
#include "home/services/Home.h"
#include "im/MessageBody.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/Location.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Screen.h"
#include "widgets/PhotoUpload.h"

namespace nimbra::chat {

namespace {

std::string panelText(const char* key) { return platform::localizedString(key); }

void tell(const std::string& title, const std::string& message) {
  platform::AlertView::make(title, message, {}, panelText("Dismiss"))->show();
}

platform::SerialQueue& photoQueue() {
  static auto* queue = new platform::SerialQueue("chat photos");
  return *queue;
}

}  // namespace

// ---- voice clips -------------------------------------------------------------------------

// One hold of the strip: its own recording, and the conversation and model
// it was started in. While its clip converts it keeps itself, so that the
// clip is sent even when the screen (and the strip) went away meanwhile.
class VoiceStrip::Hold : public VoiceClip::Host, public std::enable_shared_from_this<Hold> {
 public:
  Hold(std::weak_ptr<VoiceStrip> strip, std::shared_ptr<im::Conversation> conversation, ConversationModel model)
      : strip_(std::move(strip)), conversation_(std::move(conversation)), model_(std::move(model)) {}

  void start() {
    clip_ = std::make_shared<VoiceClip>(std::weak_ptr<VoiceClip::Host>(shared_from_this()));
    clip_->began();
  }
  void lifted(double liftY) {
    clip_->ended(liftY);
    if (clip_->state() != VoiceClip::State::Finishing) return;
    keep_ = shared_from_this();
    if (auto strip = strip_.lock()) ++strip->finishing_;
  }
  const std::shared_ptr<VoiceClip>& clip() const { return clip_; }

  // VoiceClip::Host
  void voiceLevel(const std::string& picture) override {
    if (auto strip = strip_.lock(); strip && strip->current_.get() == this) strip->overlay_->setLevel(picture);
  }
  void voiceOvertime() override {
    auto alert = platform::AlertView::make(panelText("Message"), panelText("Record overtime"), {}, panelText("Dismiss"));
    alert->setTag(1000);
    alert->show();
  }
  void voiceRefused(const std::string& reason) override { tell(panelText(VoiceClip::kSystemError), reason); }
  void voiceTooShort() override {
    if (auto strip = strip_.lock()) strip->overlay_->showTooShort();
    done();
  }
  void voiceFailed(const std::string&) override {
    // The converter's own reason ("not a WAV file") tells a user nothing.
    tell(panelText(VoiceClip::kSystemError), panelText("VoiceClipUnreadable"));
    done();
  }
  void voiceReady(const std::string& mp3, double) override {
    // Into the conversation the hold began in, whatever is shown now.
    if (auto sent = model_.sendVoice(*conversation_, mp3, im::getSendTime()); !sent)
      tell(panelText("Message"), sent.error().message());
    done();
  }

 private:
  void done() {
    if (!keep_) return;
    if (auto strip = strip_.lock()) --strip->finishing_;
    // The clip's own reply is still on the stack: let it go afterwards.
    platform::dispatchMain([keep = std::move(keep_)] {});
  }

  std::weak_ptr<VoiceStrip> strip_;
  std::shared_ptr<im::Conversation> conversation_;
  ConversationModel model_;
  std::shared_ptr<VoiceClip> clip_;
  std::shared_ptr<Hold> keep_;
};

VoiceStrip::VoiceStrip(std::shared_ptr<im::Conversation> conversation, std::weak_ptr<PanelHost> host,
                       const platform::View::Ptr& overlayParent)
    : conversation_(std::move(conversation)),
      host_(std::move(host)),
      overlay_(std::make_unique<RecordingOverlay>(overlayParent)) {}

VoiceStrip::~VoiceStrip() { cancel(); }

std::shared_ptr<VoiceClip> VoiceStrip::clip() const { return current_ ? current_->clip() : nullptr; }

bool VoiceStrip::isRecording() const { return current_ && current_->clip()->isRecording(); }

void VoiceStrip::gesture(platform::GestureState state, platform::Point inStrip) {
  overlay_->setCancelLook(VoiceClip::cancels(inStrip.y));
  switch (state) {
    case platform::GestureState::Began: {
      if (!conversation_) break;  // an address that names no conversation records nothing
      if (auto host = host_.lock()) {
        host->holdBegan();
        overlay_->showRecording();
        // A hold still recording is dropped; one converting goes on.
        if (current_) current_->clip()->cancel();
        current_ = std::make_shared<Hold>(weak_from_this(), conversation_, host->panelModel());
        current_->start();
      }
      break;
    }
    case platform::GestureState::Ended:
      endHold();
      if (current_) current_->lifted(inStrip.y);
      break;
    case platform::GestureState::Cancelled:
    case platform::GestureState::Failed:
      // A call or the system took the touch: the clip is dropped, and the
      // microphone goes off with it.
      endHold();
      if (current_) current_->clip()->cancel();
      break;
    default:
      break;
  }
}

void VoiceStrip::cancel() {
  if (!isRecording()) return;
  current_->clip()->cancel();
  endHold();
}

void VoiceStrip::endHold() {
  overlay_->hide();
  if (auto host = host_.lock()) host->holdEnded();
}

// ---- pictures and places -------------------------------------------------------------------

ConversationPictures::ConversationPictures(std::shared_ptr<im::Conversation> conversation,
                                           std::weak_ptr<PanelHost> host)
    : conversation_(std::move(conversation)), host_(std::move(host)) {}

void ConversationPictures::present(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto host = host_.lock()) host->presentPanel(screen);
}

void ConversationPictures::showPicker(platform::ImagePickerSourceType source, int tag) {
  auto picker = std::make_shared<platform::ImagePickerController>(source);
  picker->setDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(shared_from_this()));
  picker->allowsEditing = true;
  picker->view()->setTag(tag);
  present(picker);
}

void ConversationPictures::showCameraPickerController() {
  if (!platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera)) {
    // A desktop has a camera only when told: say how, at once, rather
    // than leave the tap unanswered.
    platform::ImagePickerController::showNoCameraAlert();
    return;
  }
  showPicker(platform::ImagePickerSourceType::Camera, kCameraPickerTag);
}

void ConversationPictures::showPhotothPickerController() {
  showPicker(platform::ImagePickerSourceType::PhotoLibrary, kAlbumPickerTag);
}

void ConversationPictures::didFinishPickingMedia(platform::ImagePickerController& picker,
                                                 const platform::PickedMedia& media) {
  const int tag = picker.view()->tag();
  picker.dismissViewController(true);
  if (tag != kCameraPickerTag && tag != kAlbumPickerTag) return;
  sendPhotoInfomation(media);
}

void ConversationPictures::didCancel(platform::ImagePickerController& picker) { picker.dismissViewController(true); }

void ConversationPictures::compressAndSend(std::function<std::string()> compress) {
  auto host = host_.lock();
  if (!host || !conversation_) return;
  // What the picture is sent with is taken now: the conversation it was
  // picked in, its model (the recent row's facts) and a unique name.
  const ConversationModel model = host->panelModel();
  const std::string name = im::voiceFileName(".jpg");
  platform::postTaskAndReply(&photoQueue(), std::move(compress),
                             [conversation = conversation_, model, name](std::string jpeg) {
                               if (auto sent = model.sendPicture(*conversation, jpeg, name, im::getSendTime()); !sent)
                                 tell(panelText("Message"), sent.error().message());
                             });
}

void ConversationPictures::sendPhotoInfomation(const platform::PickedMedia& media) {
  // No edited picture: the original goes.
  platform::Image::Ptr picture = media.editedImage ? media.editedImage : media.originalImage;
  const double screenHeight = platform::Screen::height();
  compressAndSend([picture, screenHeight] { return photo_upload::jpegData(picture, screenHeight); });
}

void ConversationPictures::show(const std::shared_ptr<platform::Image>& drawing) {
  // The drawing is sent as drawn (no scaling), compressed on the worker
  // like a photo; a drawing that cannot be encoded is refused with its
  // reason.
  compressAndSend([drawing] { return drawing ? drawing->jpegData(0.5) : std::string(); });
}

void ConversationPictures::sendImgeData(const std::string& jpeg, const std::string& fileName) {
  auto host = host_.lock();
  if (!host || !conversation_) return;
  if (auto sent = host->panelModel().sendPicture(*conversation_, jpeg, fileName, im::getSendTime()); !sent)
    tell(panelText("Message"), sent.error().message());
}

bool ConversationPictures::waitForPhotos(double timeout) { return photoQueue().waitIdle(timeout); }

void ConversationPictures::showPintPan() {
  // The palette comes with the handwriting subsystem; without it the item
  // does nothing.
  auto palette =
      platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette) return;
  auto controller = palette->viewController();
  if (!controller) return;
  palette->setDelegate(std::weak_ptr<services::PaletteDelegate>(shared_from_this()));
  palette->setIsShowPaletteView(true);
  // The palette reads it when it opens: "1" is a conversation's board.
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setString("1", services::kStyleDefaultsKey);
  defaults.synchronize();
  palette_ = palette;
  present(controller);
}

void ConversationPictures::showMap() {
  if (!platform::LocationManager::canDeterminePosition()) {
    // A desktop knows its position only when told: say how, at once,
    // rather than send a place nobody chose.
    platform::AlertView::make(panelText("No position"), panelText("No position on this computer"), {}, panelText("OK"))->show();
    return;
  }
  auto map = std::make_shared<MapViewController>();
  map->setType(MapViewController::kChatPosition);
  std::weak_ptr<ConversationPictures> weak = weak_from_this();
  map->setDelegate(weak);
  map->setMethod([weak](const platform::Value& place) {
    if (auto s = weak.lock()) s->sendPa(place);
  });
  mapPicker_ = map;
  present(map);
}

void ConversationPictures::sendPa(const platform::Value& place) {
  auto host = host_.lock();
  if (!host || !conversation_) return;
  (void)host->panelModel().sendPosition(*conversation_, place, im::getSendTime());
}

}  // namespace nimbra::chat
