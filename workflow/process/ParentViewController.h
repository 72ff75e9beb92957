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
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "home/services/Workflow.h"
#include "platform/base/Subscription.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/PopoverView.h"
#include "workflow/process/OperationBar.h"
#include "workflow/process/ProcessModel.h"
#include "workflow/process/ProcessTab.h"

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
                             public platform::TableViewDelegate {
 public:
  ParentViewController();
  ~ParentViewController() override;
  std::string className() const override { return "ParentViewController"; }

  // ---- services::ProcessScreen ----
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDictionary(const platform::Value& dictionary) override { model.setDictionary(dictionary); }
  void setWebURL(const std::string& url) override { model.setWebURL(url); }
  void showPDFView(const std::string& fileURL) override {}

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
  // (the upload panel and the viewer take them from here).
  platform::Value uploadRequest;
  platform::Value annexRequest;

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
