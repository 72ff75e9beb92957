#pragma once
// The photo the module conversation asks the main screen for ("camera",
// where the device has one, or "library"): a picker presented over the
// host; the picture comes back on the bus as "getImageFromMain" (object:
// the host) with {"imageData": JPEG}, scaled to the screen height and
// compressed off the main thread. Other sources, a cancelled picker and a
// missing camera send nothing; a missing camera is told to the user with
// how to give the computer one.
//
// The making of the picture (drawing work) is the hosting screen's: the
// main screen hands it over (home/HubDrawing.h); without it a picked
// picture is not sent.
#include <functional>
#include <memory>
#include <string>

#include "home/hub/PageService.h"
#include "platform/device/ImagePicker.h"

namespace nimbra::hub {

// The JPEG bytes a picked picture is sent as, made to fit a screen
// `screenHeight` points high ("" when none can be made). Safe on any thread.
using PhotoPreparer = std::function<std::string(const std::shared_ptr<platform::Image>&, double screenHeight)>;

class PhotoService : public PageService,
                     public platform::ImagePickerControllerDelegate,
                     public std::enable_shared_from_this<PhotoService> {
 public:
  // The request's name: a direct call of the conversation, not a
  // notification; its payload is {"source": "camera" or "library"}.
  static constexpr const char* kOpenPhoto = "openPhotoInMain";
  // The view tag of its pickers (the QR reader's is 2).
  static constexpr int64_t kPickerTag = 1;

  PhotoService(std::weak_ptr<platform::ViewController> host, PhotoPreparer prepare)
      : host_(std::move(host)), prepare_(std::move(prepare)) {}

  std::vector<std::string> requests() const override { return {kOpenPhoto}; }
  void serve(const PageRequest& request) override;
  // A picture still on its way is not sent.
  void stop() override { stopped_ = true; }

  const std::shared_ptr<platform::ImagePickerController>& picker() const { return picker_; }
  // A picture for the conversation is on its way.
  bool isOpen() const { return open_; }

  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;

 private:
  std::weak_ptr<platform::ViewController> host_;
  PhotoPreparer prepare_;
  std::shared_ptr<platform::ImagePickerController> picker_;
  bool open_ = false;
  bool stopped_ = false;
};

// The attachment viewer a page asks for ("showAttachmentByWeb" with its
// "url"): the document viewer, given the payload, in a new navigation
// controller presented over the host. Without a viewer in the client
// nothing opens.
class AttachmentService : public PageService {
 public:
  explicit AttachmentService(std::weak_ptr<platform::ViewController> host) : host_(std::move(host)) {}

  std::vector<std::string> requests() const override;
  void serve(const PageRequest& request) override;

 private:
  std::weak_ptr<platform::ViewController> host_;
};

}  // namespace nimbra::hub
