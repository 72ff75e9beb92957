#pragma once
// The process screen's media: a form field's picture (the upload flow every
// page screen shares), the pictures the opinion panel has the person take
// or choose, the handwritten review of the form page, a picture or a
// document, the document viewer and the code scanner. Every picture and
// reviewed document goes to the server as one upload through the screen's
// model (ProcessModel::upload); the opinion's upload list keeps what the
// server stored, by upload key.
//
// Each upload carries its own origin and context in its completion, so
// uploads that overlap each end as their own: the loading overlay goes
// when the last one is answered.
//
// A review's confirm makes a copy (a picture or a marked-up document) that
// is kept until the server has it: on disk at once (HandInFolder), then
// sent. The review stays open until the upload succeeds, which removes the
// copy and closes the review; a failure says why and offers to send the
// copy again, the review still open with every page's marks. Back from a
// review whose copy was not sent asks whether to keep it; a copy kept is
// offered again when a screen of the request opens (also after a restart).
// Each document of the request keeps its own copy. A form without a
// request of its own (a new request) keeps its copies for this screen only.
//
// A part of the process screen, made by it and living as long as it, that
// reaches the screen through ProcessMediaHost; it hears the screen's channel ("showUploadView", "downloadAnnex",
// "showQRCodeView", "loadPostilView", "editPictureData",
// "receivePDFPicIndex").
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/DocumentsViewController.h"
#include "content/page/PictureUpload.h"
#include "core/Session.h"
#include "platform/base/Subscription.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Reader.h"
#include "platform/ui/Label.h"
#include "workflow/WorkflowServer.h"
#include "workflow/WorkflowServices.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/process/ProcessMediaHandIns.h"

namespace nimbra::workflow {

class ProcessMedia : public platform::ImagePickerControllerDelegate,
                     public platform::ReaderDelegate,
                     public DocumentsViewControllerDelegate,
                     public services::ReviewViewDelegate,
                     public page::PictureUploadHost,
                     public std::enable_shared_from_this<ProcessMedia> {
 public:
  // One upload as its completion keeps it: whatever else starts meanwhile,
  // its answer ends it by these.
  struct Upload {
    enum class Origin { PanelPicture, ReviewPicture, ReviewPdf };
    Origin origin = Origin::PanelPicture;
    std::string key;
    std::string fileName;
    std::string contentType;
    // What the panel shows of it.
    std::shared_ptr<platform::Image> image;
    std::string pdfData, pdfName, pdfEditName;
    // The entry a reviewed picture takes the place of ("" appends).
    std::string replaces;
    // The review's copy this sends ("": not one).
    std::string handIn;
  };

  static std::shared_ptr<ProcessMedia> make(std::weak_ptr<ProcessMediaHost> screen);

  // Starts hearing the screen's channel.
  void observe();

  // The name of a picture or document without a name of its own:
  // "<prefix>_<yyyyMMddHHmmss>_<unique>.<ending>".
  static std::string uniqueFileName(const std::string& prefix, const std::string& ending);

  // ---- A form field's picture ----
  void showUploadView(const platform::Value& info);
  std::shared_ptr<page::PictureUpload> pictureUpload;
  // ---- page::PictureUploadHost ----
  std::shared_ptr<platform::View> uploadPanelParent() override;
  std::shared_ptr<platform::ViewController> uploadPresenter() override;
  void answerUpload(const std::optional<std::string>& script) override;
  void uploadStarted() override;
  void uploadEnded(bool answered) override;

  // ---- The opinion panel's pictures ----
  // Album ("image") or Photo ("camera"), presented by `presenter`.
  void showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                       const std::shared_ptr<platform::ViewController>& presenter);
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;

  // ---- Uploads ----
  // Sends `data` as `upload` (main thread).
  void processData(Upload upload, const std::string& data);
  // The server answered `upload`: the list, the panel and the overlay follow.
  void uploadAnswered(const Upload& upload, const platform::Result<UploadedFile>& kept);
  void editPictureData(const platform::Value& info);
  void receivePDFPicIndex(const platform::Value& info);

  // ---- Review ----
  void loadPostilView(const platform::Value& info);
  // The viewer's "Edit" on a downloaded PDF: reviewed over the panel, the
  // file read first and then deleted.
  void showPDFView(const std::string& fileURL) override;
  bool respondsToShowPDFView() const override { return true; }
  std::shared_ptr<platform::View> titleViewForReviewView() override;
  // The title names the review's mode, as its round button does.
  void reviewViewModeChanged(bool editing) override;
  void backBtnPressed();
  void rightBtnPressed();

  // ---- The review's copy until the server has it ----
  // The copy made last and not yet on the server.
  std::optional<HandIn> handIn;
  // Its upload is under way (a confirm meanwhile makes no second copy).
  bool handInSending = false;
  // Sends the kept copy (again).
  void sendHandIn();
  // The copies screens of this request left unsent: the newest of each
  // document is offered, one after the other, naming the document (a
  // confirm removes the older ones of its document).
  void offerKeptHandIns();
  HandInFolder handInFolder() const;
  // The screen closes: the copies of a form without a request of its own
  // go with it (nothing else could ever offer them).
  void end();

  // ---- Documents and the scanner ----
  void downloadAnnex(const platform::Value& info);
  void showQRCodeView(const platform::Value& info);
  void dismissOverlayView();
  void readerDidFinishPicking(platform::ReaderViewController& reader, const platform::ReaderResults& results) override;
  void readerControllerDidCancel(platform::ReaderViewController& reader) override { dismissOverlayView(); }

  // The last "showUploadView" and "downloadAnnex" requests of the form
  // (the viewer takes its own from here).
  platform::Value uploadRequest;
  platform::Value annexRequest;
  std::string picStyle;
  // The marked-up picture's entry, which the next reviewed picture replaces.
  std::string deleteKey;
  std::string pdfEditName;
  std::shared_ptr<services::ReviewView> reviewView;
  bool isShowQRCode = false;
  std::string QRCodeCallFunc;
  std::shared_ptr<platform::ReaderViewController> reader;
  std::shared_ptr<platform::ImagePickerController> picker;
  std::shared_ptr<platform::ViewController> documentsVC;

 private:
  explicit ProcessMedia(std::weak_ptr<ProcessMediaHost> screen);
  std::shared_ptr<ProcessMediaHost> screen() const { return screen_.lock(); }
  void post(const char* name, platform::Value info = nullptr);
  void oneUploadEnded();
  void uploadFailed(const std::string& reason);
  void handInFailed(const std::string& reason);
  void handInSent(const std::string& id);
  void startReview(const std::function<void(services::ReviewView&)>& load);
  void offerNext();
  // Whether the screen's address names a request (its detail).
  bool hasOwnRequest() const;
  void closeReview();
  void closePicker();

  std::weak_ptr<ProcessMediaHost> screen_;
  // The status bar's strip above an open review, in the title bar's blue.
  platform::View::Ptr reviewStrip_;
  // The review the kept copy was made from (closed once it is sent).
  std::weak_ptr<services::ReviewView> handInReview_;
  std::shared_ptr<platform::Image> handInImage_;
  // What the review open now reviews: the document's key within the
  // request and its name as the person knows it (HandIn::document).
  std::pair<std::string, std::string> reviewed_;
  // Copies found kept, still to be offered after the one offered now.
  std::vector<HandIn> offers_;
  // This opening of the screen, for a form without a request of its own.
  std::string opening_ = Session::GUIDString();
  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
  // The title of the review's bar, which names the review's mode.
  std::weak_ptr<platform::Label> reviewTitle_;
};

}  // namespace nimbra::workflow
