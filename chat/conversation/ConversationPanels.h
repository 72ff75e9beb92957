#pragma once
// The conversation screen's panels that send something later: the
// hold-to-talk strip (VoiceStrip) and the plus panel's pictures and places
// (ConversationPictures: camera, album, drawing board, map). Each holds the
// conversation it belongs to (im::Conversation) and reaches the screen only
// through PanelHost.
//
// What they start finishes later (a clip converted, a picture compressed
// on a worker, a place chosen on a map); each such piece of work keeps the
// conversation and the conversation's model as they were when it began,
// and stores and sends its message there, whatever conversation is on
// screen when it ends, also when its screen has closed meanwhile.
//
// Main thread only (the workers hand their results back to it).
#include <functional>
#include <memory>
#include <string>

#include "chat/conversation/models/ConversationModel.h"
#include "chat/conversation/RecordingOverlay.h"
#include "chat/conversation/models/VoiceClip.h"
#include "home/services/Handwriting.h"
#include "im/Conversation.h"
#include "platform/base/Value.h"
#include "platform/device/ImagePicker.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace nimbra::chat {

// What the panels ask of the conversation screen that holds them.
class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Presents `screen` over the conversation.
  virtual void presentPanel(const std::shared_ptr<platform::ViewController>& screen) = 0;
  // The conversation's model as it stands now (a send's recent row).
  virtual ConversationModel panelModel() const = 0;
  // A finger holds the talk strip (the list takes no touches, playback
  // stops), or no longer does.
  virtual void holdBegan() = 0;
  virtual void holdEnded() = 0;
};

// The hold-to-talk strip: every hold is a recording of its own. A second
// hold while the first clip still converts starts a second recording,
// and each clip that lasts long enough is its own bubble and its own send.
class VoiceStrip : public std::enable_shared_from_this<VoiceStrip> {
 public:
  VoiceStrip(std::shared_ptr<im::Conversation> conversation, std::weak_ptr<PanelHost> host,
             const platform::View::Ptr& overlayParent);
  ~VoiceStrip();

  // Every state change of the strip's long press, its location in the
  // strip's coordinates: a hold records while held; a lift more than 20
  // points above the strip drops the clip, any other lift sends it; a
  // cancelled or failed hold ends as a drop.
  void gesture(platform::GestureState state, platform::Point inStrip);
  // The screen goes away: a recording stops and is dropped (a clip
  // already converting is still sent).
  void cancel();
  bool isRecording() const;

  RecordingOverlay& overlay() { return *overlay_; }
  // The clip of the latest hold (null before the first).
  std::shared_ptr<VoiceClip> clip() const;
  // Holds whose clips are still converting.
  int finishing() const { return finishing_; }

 private:
  class Hold;
  void endHold();

  std::shared_ptr<im::Conversation> conversation_;
  std::weak_ptr<PanelHost> host_;
  std::unique_ptr<RecordingOverlay> overlay_;
  std::shared_ptr<Hold> current_;
  int finishing_ = 0;
};

// The plus panel's pictures and places. A picked picture is scaled to the
// screen's height and compressed on a worker, a drawing compressed as
// drawn; both are then stored and sent under a unique name. A place chosen
// on the map is stored and sent at once; without a position on this
// computer the map does not open and the user reads how to give one.
class ConversationPictures : public std::enable_shared_from_this<ConversationPictures>,
                             public platform::ImagePickerControllerDelegate,
                             public services::PaletteDelegate {
 public:
  // The pickers' views carry these tags.
  static constexpr int kCameraPickerTag = 1000;
  static constexpr int kAlbumPickerTag = 2000;

  ConversationPictures(std::shared_ptr<im::Conversation> conversation, std::weak_ptr<PanelHost> host);

  // "Take photos" (without a camera the user reads how to give one) and
  // "Open photo album".
  void showCameraPickerController();
  void showPhotothPickerController();
  // "Drawing board": the handwriting palette on its free-drawing board
  // (nothing when no palette is registered); the user default "style" is
  // "1" while it is open.
  void showPintPan();
  // "Location": the map picker, whose choice is sent.
  void showMap();

  // ImagePickerControllerDelegate
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;
  // services::PaletteDelegate: the finished drawing is sent as a picture;
  // the palette's own upload that follows is not the chat's business.
  void show(const std::shared_ptr<platform::Image>& drawing) override;
  void processDataFinished(const std::string&) override {}
  services::PaletteOpener paletteOpener() const override { return services::PaletteOpener::Conversation; }

  // A picked picture: scaled and compressed on a worker, then sent.
  void sendPhotoInfomation(const platform::PickedMedia& media);
  // JPEG bytes under `fileName`: stored and sent now, or the reason shown.
  void sendImgeData(const std::string& jpeg, const std::string& fileName);
  // The map picker's choice {"title", "latitude", "longitude"}.
  void sendPa(const platform::Value& place);
  // Waits until the pictures handed to the worker are compressed (tests).
  static bool waitForPhotos(double timeout = 10.0);

  // The map picker and the palette opened last (null before).
  const std::shared_ptr<platform::ViewController>& mapPicker() const { return mapPicker_; }
  const std::shared_ptr<services::Palette>& palette() const { return palette_; }

 private:
  void showPicker(platform::ImagePickerSourceType source, int tag);
  // Compresses on the worker, then stores and sends in the conversation
  // and with the model of now.
  void compressAndSend(std::function<std::string()> compress);
  void present(const std::shared_ptr<platform::ViewController>& screen);

  std::shared_ptr<im::Conversation> conversation_;
  std::weak_ptr<PanelHost> host_;
  std::shared_ptr<platform::ViewController> mapPicker_;
  std::shared_ptr<services::Palette> palette_;
};

}  // namespace nimbra::chat
