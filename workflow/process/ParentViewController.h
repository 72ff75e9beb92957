#pragma once
// The screen of one workflow request ("ParentViewController"): a blue title
// bar with a back button and a title button, a content area that holds one
// of four tabs (the form, the flow chart, the status, the attachments), the
// operation bar strip and a loading overlay. Openers (the module list, item
// pages, the push road) add its view to the application window; a form that
// names a next step shows a NextProcessViewController over it.
//
// A thin controller over ProcessModel: the request's address, the form's
// answers, the tabs' markers. It hears only its own: the notifications of
// its tabs and of itself, so a next-step screen and the screen beneath it
// never both act on one post. Closing cancels only the requests its tabs
// sent. While its view is shown the screen keeps itself alive (the
// opener's list keeps only the last three screens); closing lets go.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/DocumentsViewController.h"
#include "content/page/PictureUpload.h"
#include "core/ServerCall.h"
#include "home/services/Workflow.h"
#include "platform/base/Subscription.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Reader.h"
#include "widgets/DYPaletteToolView.h"
#include "workflow/WorkflowServices.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/PopoverView.h"
#include "workflow/process/OperationBar.h"
#include "workflow/process/ProcessModel.h"
#include "workflow/process/ProcessTab.h"
#include "workflow/process/UploadList.h"

namespace platform {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform

namespace nimbra::workflow {

class MenuViewController;
namespace opinions {
class HandleProcessViewController;
}

class ParentViewController : public platform::ViewController,
                             public services::ProcessScreen,
                             public PopoverViewDelegate,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public DYPaletteToolViewDelegate,
                             public platform::ImagePickerControllerDelegate,
                             public platform::ReaderDelegate,
                             public DocumentsViewControllerDelegate,
                             public services::ReviewViewDelegate,
                             public page::PictureUploadHost {
 public:
  ParentViewController();
  ~ParentViewController() override;
  std::string className() const override { return "ParentViewController"; }

  // ---- services::ProcessScreen ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const platform::Value& dictionary) override { model.setDictionary(dictionary); }
  void setWebURL(const std::string& url) override { model.setWebURL(url); }
  // The viewer's "Edit" on a downloaded PDF: reviewed over the panel, the
  // file read first and then deleted.
  void showPDFView(const std::string& fileURL) override;
  bool respondsToShowPDFView() const override { return true; }

  // A next-step screen (NextProcessViewController).
  virtual bool isNextStep() const { return false; }

  // ---- What the tabs call ----
  // Opens the opinion panel: made once, with the form's answers of that
  // moment, and shown again with its content after.
  void handleProcessVC();
  // Back: the module list is told, then the screen closes.
  virtual void goMainView();
  // Closes without touching the module list (the session has ended).
  void goListView();
  // Asks the home to reload the module's list.
  void refreshMiddleList();
  // Switches to tab 0-3; any other index only closes the tab list.
  void resetItemLabel(int index);
  // The tab list with four or three entries.
  void showItems();
  void showItems3();
  // The form said whether it has attachments.
  void hasAttachments();
  void hasNoAttachments() {}
  // The title was tapped: the list the model allows now, if any.
  void titleTapped();
  // A tab sent a request on the screen's behalf: it is cancelled when the
  // screen closes, and forgotten when it ended.
  void ownRequest(uint64_t id) { requests_.insert(id); }
  void requestEnded(uint64_t id) { requests_.erase(id); }

  // ---- The form's operations ----
  // Builds the operation bar from the form's operations, once.
  void showOperationItem();
  // A press of the bar's (or the panel's) button `tag`: the opinion goes
  // into the form, the operation runs, the page submits.
  void itemBtnPress(int tag);
  // The panel asked for the form's electronic signature.
  void showSignature();
  // The form answered "submitResult();" after a load with `answer` (not
  // empty): success closes the screen (and opens a follow-up it names);
  // a failure is told and the screen stays with its opinion.
  void showSubmissionResult(const std::string& answer);
  // The "More" list: open (cover up) or closed.
  void toggleMore();
  void removeCover();
  bool isCovered = false;
  bool flag = false;
  std::shared_ptr<platform::ImageView> coverView;
  std::shared_ptr<platform::TableView> moreTable;
  std::vector<std::shared_ptr<platform::Button>> operationButtons;
  // The opinion panel, made on first use.
  std::shared_ptr<opinions::HandleProcessViewController> handleVC;
  // A document is being reviewed: the panel does not take the keyboard.
  bool isShowPDFView = false;
  // The follow-up screen a submission opened last.
  std::weak_ptr<ParentViewController> followUp;

  // ---- The "More" list's table ----
  int numberOfRows(platform::TableView& table, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& table, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

  void touchesEnded(const platform::Touches& touches) override;

  // ---- PopoverViewDelegate: an entry of the tab list ----
  void didSelectRow(int row, const std::string& groupName) override;

  // The last "showUploadView" and "downloadAnnex" requests of the form
  // (the viewer takes its own from here).
  platform::Value uploadRequest;
  platform::Value annexRequest;

  // ---- Pictures, documents, review and scanner (ParentViewControllerMedia.cpp) ----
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
  };
  // The name of a picture or document without a name of its own:
  // "<prefix>_<yyyyMMddHHmmss>_<unique>.<ending>".
  static std::string uniqueFileName(const std::string& prefix, const std::string& ending);

  // A form field's picture: served by the upload flow every page screen
  // shares; its panel lies over this screen, its picker is presented here,
  // its answer goes to the form, and its way shows the loading overlay
  // like the opinion's own uploads.
  void showUploadView(const platform::Value& info);
  std::shared_ptr<page::PictureUpload> pictureUpload;
  // The panel's presses come up the responder chain to this screen.
  bool answersToolOperation(Operation operation) const override { return operation == Operation::Upload; }
  void uploadBtnClick(platform::Button& sender) override {
    if (pictureUpload) pictureUpload->uploadBtnClick(sender);
  }
  // ---- page::PictureUploadHost ----
  std::shared_ptr<platform::View> uploadPanelParent() override { return view(); }
  std::shared_ptr<platform::ViewController> uploadPresenter() override { return shared_from_this(); }
  void answerUpload(const std::optional<std::string>& script) override;
  void uploadStarted() override;
  void uploadEnded(bool answered) override;
  // The panel's Album ("image") and Photo ("camera"), presented by `presenter`.
  void showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                       const std::shared_ptr<platform::ViewController>& presenter);
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;
  // Starts one upload of `data` (on the main thread; the request is queued).
  void processData(Upload upload, const std::string& data);
  void processDataFinish(const Upload& upload, const ServerReply& reply);
  void editPictureData(const platform::Value& info);
  void receivePDFPicIndex(const platform::Value& info);
  void loadPostilView(const platform::Value& info);
  std::shared_ptr<platform::View> titleViewForReviewView() override;
  void backBtnPressed();
  void rightBtnPressed();
  void downloadAnnex(const platform::Value& info);
  void showQRCodeView(const platform::Value& info);
  void dismissOverlayView();
  void readerDidFinishPicking(platform::ReaderViewController& reader, const platform::ReaderResults& results) override;
  void readerControllerDidCancel(platform::ReaderViewController& reader) override { dismissOverlayView(); }

  std::string picStyle;
  UploadList uploadList;
  // The marked-up picture's entry, which the next reviewed picture replaces.
  std::string deleteKey;
  std::string pdfEditName;
  std::shared_ptr<services::ReviewView> reviewView;
  bool isShowQRCode = false;
  std::string QRCodeCallFunc;
  std::shared_ptr<platform::ReaderViewController> reader;
  std::shared_ptr<platform::ImagePickerController> picker;
  std::shared_ptr<platform::ViewController> documentsVC;
  // Uploads sent and not yet answered: the overlay goes with the last.
  int uploadsInFlight = 0;

  // The sender is this screen or one of its tabs.
  bool fromOwn(const void* sender) const;

  // Screens shown now (each keeps itself until it closes).
  static size_t shownCount();

  ProcessModel model;

  // ---- Views (public for the tabs, the tests and the render) ----
  std::shared_ptr<MenuViewController> menuVC;
  std::vector<std::shared_ptr<ProcessTab>> controllers;
  std::shared_ptr<platform::View> contentView;
  // Where a tab's view lies: the content area between the title bar and the
  // operation strip, of `screen` when it has built it, else of a screen of
  // this size (a tab made before or without its screen).
  static platform::Rect tabFrame(const ParentViewController* screen);
  std::shared_ptr<platform::ImageView> toolBarView;
  std::shared_ptr<platform::Button> titleBtn;
  std::shared_ptr<platform::ImageView> navImageView;
  std::shared_ptr<platform::ImageView> pointView;
  std::shared_ptr<PopoverView> popOverview;
  std::shared_ptr<platform::View> backView;
  std::shared_ptr<platform::View> loadingView;
  std::shared_ptr<platform::Label> loadingLabel;
  int reviewY = 0;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  // Ends the screen: its requests, observations, "style" (not for a next
  // step), its tabs and its views.
  void dismissAll();

 private:
  std::shared_ptr<ParentViewController> self();
  void observeNotifications();
  void buildTitleBar(double width);
  void buildLoadingOverlay();
  void buildTabs();
  void showTabList(int entries);
  void closeTabList();
  void showLoadingView(const platform::Value& info);
  void showNextProcess(const platform::Value& info);
  PressSteps pressSteps();
  void oneUploadEnded();
  void uploadFailed(const std::string& reason);
  void startReview(const std::function<void(services::ReviewView&)>& load);
  void closeReview();
  void closePicker();
  void showFollowUp(const platform::Value& description);

  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
  std::set<uint64_t> requests_;
  std::shared_ptr<ParentViewController> presentedNext_;
};

// The screen of a next step a form or a sign-opinion names, presented over
// its parent. It behaves as the screen does, on its own page; back only
// dismisses it (the list and "style" stay as the parent left them).
class NextProcessViewController : public ParentViewController {
 public:
  std::string className() const override { return "NextProcessViewController"; }
  bool isNextStep() const override { return true; }
  void goMainView() override;
};

}  // namespace nimbra::workflow
