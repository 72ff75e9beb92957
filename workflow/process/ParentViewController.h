#pragma once
// The screen of one workflow request ("ParentViewController"): a blue title
// bar with a back button and a title button, a content area that holds one
// of four tabs (the form, the flow chart, the status, the attachments), the
// operation bar strip and a loading overlay. Openers (the module list, item
// pages, the push road) add its view to the application window; a form that
// names a next step shows a NextProcessViewController over it.
//
// A thin controller over ProcessModel: the request's address, the form's
// answers, the tabs' markers, and the screen's server, through which every
// request of the screen and its tabs goes. Its tabs and its opinion panel
// reach it through ProcessHost and talk to it on its own ProcessChannel, so
// a next-step screen and the screen beneath it never both act on one post.
// Closing ends only the requests the screen made. While its view is shown
// the screen keeps itself alive (as its opener's ProcessScreens does);
// closing lets go.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/services/Workflow.h"
#include "platform/base/Subscription.h"
#include "platform/ui/ViewController.h"
#include "widgets/DYPaletteToolView.h"
#include "widgets/PopoverView.h"
#include "workflow/models/OperationBar.h"
#include "workflow/models/ProcessModel.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/ProcessTab.h"
#include "workflow/process/MoreList.h"
#include "workflow/process/ProcessMedia.h"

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
                             public ProcessHost,
                             public ProcessMediaHost,
                             public DYPaletteToolViewDelegate {
 public:
  ParentViewController();
  ~ParentViewController() override;
  std::string className() const override { return "ParentViewController"; }

  // ---- services::ProcessScreen ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const platform::Value& dictionary) override { model.setDictionary(dictionary); }
  void setWebURL(const std::string& url) override { model.setWebURL(url); }
  // The viewer's "Edit" on a downloaded PDF: reviewed over the panel.
  void showPDFView(const std::string& fileURL) override;

  // ---- ProcessHost: what its tabs and its panel ask of it ----
  ProcessModel& processModel() override { return model; }
  std::shared_ptr<ProcessChannel> channel() override { return channel_; }
  platform::Rect tabFrame() const override;
  std::shared_ptr<platform::ViewController> presenter() override { return shared_from_this(); }
  // A next-step screen (NextProcessViewController).
  bool isNextStep() const override { return false; }
  // Opens the opinion panel: made once, with the form's answers of that
  // moment, and shown again with its content after.
  void handleProcessVC() override;
  // Back: the module list is told, then the screen closes.
  void goMainView() override;
  // Closes without touching the module list (the session has ended).
  void goListView() override;
  // Asks the home to reload the module's list.
  void refreshMiddleList() override;
  // Builds the operation bar from the form's operations, once.
  void showOperationItem() override;
  // The form answered "submitResult();" after a load with `answer` (not
  // empty): success closes the screen (and opens a follow-up it names);
  // a failure is told and the screen stays with its opinion.
  void showSubmissionResult(const std::string& answer) override;
  // A press of the bar's (or the panel's) button `tag`: the opinion goes
  // into the form, the operation runs, the page submits.
  void itemBtnPress(int tag) override;
  // What a press hands the form now: the panel's opinion, the handwriting
  // and voice keys, the uploads.
  OpinionHandOver handOver() const;
  void showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                       const std::shared_ptr<platform::ViewController>& presenter) override;

  // ---- Tabs and the tab list ----
  // Switches to tab 0-3; any other index only closes the tab list.
  void resetItemLabel(int index);
  // The tab list with four or three entries.
  void showItems();
  void showItems3();
  // An entry of the tab list was chosen.
  void didSelectRow(int row, const std::string& groupName);
  // The form said whether it has attachments.
  void hasAttachments();
  void hasNoAttachments() {}
  // The title was tapped: the list the model allows now, if any.
  void titleTapped();

  // ---- The form's operations ----
  // The panel asked for the form's electronic signature.
  void showSignature();
  // The "More" list: open (cover up) or closed.
  void toggleMore();
  void removeCover();
  std::shared_ptr<MoreList> more;
  std::vector<std::shared_ptr<platform::Button>> operationButtons;
  // The opinion panel, made on first use.
  std::shared_ptr<opinions::HandleProcessViewController> handleVC;
  // A document is being reviewed: the panel does not take the keyboard.
  bool isShowPDFView = false;
  // The follow-up screen a submission opened last.
  std::weak_ptr<ParentViewController> followUp;

  void touchesEnded(const platform::Touches& touches) override;

  // ---- Pictures, documents, review and scanner ----
  std::shared_ptr<ProcessMedia> media;
  // ---- ProcessMediaHost: what the media ask of it ----
  ReviewPlace reviewPlace() override;
  void setReviewingDocument() override { isShowPDFView = true; }
  void bringLoadingToFront() override;
  std::shared_ptr<platform::WebView> formPage() override;
  void answerFormUpload(const std::optional<std::string>& script) override;
  void answerFormCode(const std::string& text, const std::string& function) override;
  void showOpinionPicture(const std::shared_ptr<platform::Image>& image, const std::string& isPostil,
                          const std::string& uploadKey) override;
  void showOpinionDocument(const std::string& data, const std::string& pdfName, const std::string& isPostil,
                           const std::string& uploadKey, const std::string& pdfEditName) override;
  // The upload panel's presses come up the responder chain to this screen.
  bool answersToolOperation(Operation operation) const override { return operation == Operation::Upload; }
  void uploadBtnClick(platform::Button& sender) override;

  // Screens shown now (each keeps itself until it closes).
  static size_t shownCount();

  ProcessModel model;

  // ---- Views (public for the tabs, the tests and the render) ----
  std::shared_ptr<MenuViewController> menuVC;
  std::vector<std::shared_ptr<ProcessTab>> controllers;
  std::shared_ptr<platform::View> contentView;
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
  // `opinionAsked`: the press went without the opinion the form asks for,
  // so the form's message leads to the opinion box.
  PressSteps pressSteps(bool opinionAsked = false);
  // The opinion panel up with the caret in its opinion.
  void writeOpinion();
  void showFollowUp(const platform::Value& description);

  std::shared_ptr<ProcessChannel> channel_ = std::make_shared<ProcessChannel>();
  std::shared_ptr<PopoverViewDelegate> tabListDelegate_;
  platform::SubscriptionSet observers_;
  platform::SubscriptionSet controls_;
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
