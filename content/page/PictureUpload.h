#pragma once
// The picture a server page asks for with
// "nimbra:upload:<function>:<index>:<top>:<clear function>": the upload
// panel stands near the page position <top>, the person takes a photo,
// picks one from the album, clears the page's picture or cancels, and a
// picture goes to the server as a JPEG. The page is told the file name and
// the key text ("nimbra:upload:<key>") it keeps for its form.
//
// Every screen that shows such pages (the item page, the web page screen,
// the workflow form) owns one PictureUpload and tells it where the panel
// lies, who presents the picker and how an answer reaches its page
// (PictureUploadHost); the flow itself is this one.
//
// One command is served at a time; a second one while it is served is
// ignored. It ends when the page was answered, by Clear, Cancel or a
// cancelled picker, when there is no camera, and when the upload failed:
// a failure (no reply, an error the session recovery did not mend, a reply
// that does not name the picture's key) is said in the alert "Failed in
// upload data", and the panel goes so the page can ask again. The panel is
// hidden before the page hears the answer.
//
// The decisions without views (where the panel stands, the file name, what
// a reply says) are the free functions below; tests drive them with tables.
// The panel and the making of a picture ready to send (scaled, compressed:
// drawing work) are the screens', behind UploadPanel
// (content/PictureUploadPanel.h makes the standard one); the upload is the
// content's server object's (ContentServer), which the flow owns.
//
// Main thread only, except the picture's scaling and compression, which run
// on a background queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "content/ContentServer.h"
#include "content/page/PageCommand.h"
#include "core/ServerCall.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/device/ImagePicker.h"

namespace platform {
class Button;
class View;
class ViewController;
}  // namespace platform

namespace nimbra {
// The panel's view (widgets/DYPaletteToolView.h).
class DYPaletteToolView;
}  // namespace nimbra

namespace nimbra::page {

// ---- Decisions ----

inline constexpr double kUploadPanelWidth = 300;
inline constexpr double kUploadPanelHeight = 70;

// The panel's top for the page position `top` (an integer text; anything
// else reads 0) on a screen `screenHeight` points high: 20 above the
// position, no lower than 140 above the screen's bottom, no higher than 50.
double uploadPanelY(std::string_view top, double screenHeight);

// The name a picture is sent under: the last component of the picked
// file's path, else "<milliseconds since 1970>.jpg" at `now` (seconds).
std::string uploadFileName(std::string_view mediaPath, double now);

// What the server kept of a picture.
using UploadedPicture = ContentServer::UploadedFile;

// The reply to the upload of `key`: its entry in "upload", or why the
// upload failed in words (the reply's failure, or that the server did not
// keep the picture). A reply that names only other keys is a failure: the
// page must not get a key that names nothing.
platform::Result<UploadedPicture> readUploadReply(const ServerReply& reply, std::string_view key);

// ---- The flow ----

// The drawn parts of the flow: the panel (take a photo, the album, clear,
// cancel) in the host's view, and the picture made ready to send.
class UploadPanel {
 public:
  enum class Choice { TakePhoto, Album, Clear, Cancel, None };

  virtual ~UploadPanel() = default;
  // Makes the panel, hidden, in `parent` (once).
  virtual void build(const std::shared_ptr<platform::View>& parent) = 0;
  virtual bool isBuilt() const = 0;
  // Shows the panel with its top at `y`, in front of its siblings.
  virtual void showAt(double y) = 0;
  virtual void hide() = 0;
  virtual bool isShown() const = 0;
  virtual std::shared_ptr<DYPaletteToolView> view() const = 0;
  // Which choice a press of `button` of the panel is.
  virtual Choice choiceOf(const platform::Button& button) const = 0;
  // The JPEG bytes a picture is sent as ("" when it cannot be made): a
  // function safe to run on any thread.
  virtual std::function<std::string(const std::shared_ptr<platform::Image>&)> photoPreparer() const = 0;
};

class PictureUploadHost {
 public:
  virtual ~PictureUploadHost() = default;
  // The view the panel lies in (over the page).
  virtual std::shared_ptr<platform::View> uploadPanelParent() = 0;
  // The controller that presents the image picker.
  virtual std::shared_ptr<platform::ViewController> uploadPresenter() = 0;
  // Runs an answer in the page; nullopt says nothing.
  virtual void answerUpload(const std::optional<std::string>& script) = 0;
  // A picked picture starts its way to the server (it is compressed
  // first): a host that shows its own busy state starts it here.
  virtual void uploadStarted() {}
  // The upload's reply came in, before it is read.
  virtual void uploadReplied() {}
  // The picture's way ended, on every path after uploadStarted: the page
  // was answered (true), or the failure was said (false).
  virtual void uploadEnded(bool answered) {}
};

class PictureUpload : public platform::ImagePickerControllerDelegate,
                      public std::enable_shared_from_this<PictureUpload> {
 public:
  // The flow with the screens' standard panel (content/PictureUploadPanel.cpp).
  static std::shared_ptr<PictureUpload> make(std::weak_ptr<PictureUploadHost> host);
  static std::shared_ptr<PictureUpload> make(std::weak_ptr<PictureUploadHost> host, std::unique_ptr<UploadPanel> panel);

  // Makes the panel, hidden, in the host's view (once).
  void buildPanel();
  // Serves an upload command; ignored while one is served.
  void show(const command::Upload& command);
  // The panel leaves, the command ends.
  void finish();

  // ---- What is shown and served ----
  std::shared_ptr<DYPaletteToolView> panel() const { return panel_->view(); }
  bool panelShown() const { return panel_->isShown(); }
  // A command is being served.
  bool isShowUpload() const { return active_; }
  const command::Upload& command() const { return command_; }
  // The key of the upload in flight (a new one per upload).
  const std::string& uploadKey() const { return key_; }
  const std::shared_ptr<platform::ImagePickerController>& picker() const { return picker_; }

  // ---- The panel's buttons (the panel's presses go up the responder
  // chain: the host that owns the view hands them on) ----
  void uploadBtnClick(platform::Button& sender);
  // ---- platform::ImagePickerControllerDelegate ----
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;

  // Sends a picture (its bytes) under `fileName`.
  void send(const std::string& fileName, const std::string& contentType, std::string data);

 private:
  PictureUpload(std::weak_ptr<PictureUploadHost> host, std::unique_ptr<UploadPanel> panel)
      : host_(std::move(host)), panel_(std::move(panel)) {}
  // One upload as its completion keeps it.
  struct Sent {
    std::string key;
    std::string function;
    std::string index;
    uint64_t generation = 0;
  };
  void replied(const Sent& sent, platform::Result<UploadedPicture> read);
  void failed(const std::string& reason);
  void openPicker(platform::ImagePickerSourceType source);
  void closePicker();

  std::weak_ptr<PictureUploadHost> host_;
  std::unique_ptr<UploadPanel> panel_;
  ContentServer server_;
  std::shared_ptr<platform::ImagePickerController> picker_;
  bool active_ = false;
  command::Upload command_;
  std::string key_;
  // Counts commands, so the reply of one that has ended is not answered.
  uint64_t generation_ = 0;
};

}  // namespace nimbra::page
