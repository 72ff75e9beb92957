#pragma once
// A page of the server in a web view, under the title bar its opener gives
// it: the work centre's home page, the page of a server-page module, and
// (from the personal centre) the user-centre and quick-create pages.
//
// Besides showing the page it:
//   - reads every link the page follows (page::readServerPageLink, one
//     switch in perform()): the person picker slides in from below, the
//     browse list and the handwriting palette are presented, an attachment
//     ("download.do") opens the document viewer, a picture command runs the
//     upload every page shares (page::PictureUpload); "home.do" and the
//     carriers' portals are not loaded; everything else loads as a page.
//     Only the server's documents and the page the client loaded may
//     command the client; answers go back as script calls that no value
//     can break out of (content/page/PageAnswer.h);
//   - shows the back / refresh bar under every page after the first
//     (page::showsToolBar), the page shortened by its 40 points;
//   - after each load asks the page for its menus ("getMenus()", JSON) and
//     hands them to the personal centre; a load that fails while the page
//     never had menus tells the centre it has none, as a load without
//     menus does, so the centre's wait for them ends;
//   - stops loading when a menu is pressed ("webviewstoploading").
//
// While the page loads a busy box lies over it and the bar's spinner runs;
// a load that fails says why in a note over the top of the page, which
// keeps what it showed, and a tap on the note loads the page again. While
// the server cannot be reached (or does not answer) the page is also asked
// for again every kRetrySeconds, quietly (no busy box, the note stays until
// a load comes in), so the note goes by itself once the server is back.
//
// The "style" mark it sets before it opens the palette goes again when the
// palette's answer arrives or the screen shows again, unless a process
// screen is open (whose recorder and palette still report to it).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/page/PageCommand.h"
#include "content/page/PictureUpload.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "widgets/DYPaletteToolView.h"
#include "widgets/WebViewToolBar.h"

namespace platform {
class Button;
class Timer;
}

namespace nimbra {

class LoadingIndicator;

class WebViewController : public platform::ViewController,
                          public services::ServerPage,
                          public platform::WebViewDelegate,
                          public WebViewToolBarDelegate,
                          public services::SelectedPersonDelegate,
                          public services::PaletteDelegate,
                          public DYPaletteToolViewDelegate,
                          public page::PictureUploadHost {
 public:
  // The page lies below the 64-point title bar area.
  static constexpr double kTop = 64;
  // The back / refresh bar at the bottom.
  static constexpr double kToolBarHeight = 40;
  // How often a page that could not reach its server is tried again.
  static constexpr double kRetrySeconds = 10;

  WebViewController();
  ~WebViewController() override;
  std::string className() const override { return "WebViewController"; }

  // ---- services::ServerPage -------------------------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setUrl(std::string url) override { url_ = std::move(url); }
  const std::string& url() const override { return url_; }
  void setModuleconfig(platform::Value moduleconfig) override { moduleconfig_ = std::move(moduleconfig); }
  const platform::Value& moduleconfig() const override { return moduleconfig_; }
  void setMyNavBar(std::shared_ptr<MyNavBar> bar) override { myNavBar_ = std::move(bar); }
  std::shared_ptr<MyNavBar> myNavBar() const override { return myNavBar_; }
  std::shared_ptr<platform::WebView> webView() const override { return webView_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // "webviewstoploading": the page stops loading.
  void webViewStopLoading();

  // ---- platform::WebViewDelegate --------------------------------------------
  // The request filter.
  bool shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) override;
  void didStartLoad(platform::WebView& web) override;
  void didFinishLoad(platform::WebView& web) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;

  // ---- WebViewToolBarDelegate -----------------------------------------------
  // Back: the page's "doLeftButton();", then one page back.
  void webBackClick(platform::Button& sender) override;
  // Refresh: the page again.
  void webRefreshClick(platform::Button& sender) override;

  // ---- Answers --------------------------------------------------------------
  void selectedPerson(const std::vector<services::PickedPerson>& persons, int type) override;
  void selectedCommon(const platform::Value& rows, int type) override;
  // The palette's upload reply, handed to the function of the handwriting
  // link.
  void processDataFinished(const std::string& reply) override;

  // ---- page::PictureUploadHost ----------------------------------------------
  std::shared_ptr<platform::View> uploadPanelParent() override { return view(); }
  std::shared_ptr<platform::ViewController> uploadPresenter() override { return shared_from_this(); }
  void answerUpload(const std::optional<std::string>& script) override { answer(script); }
  // The panel's presses travel up the responder chain to the screen, which
  // hands them to the flow.
  bool answersToolOperation(Operation operation) const override { return operation == Operation::Upload; }
  void uploadBtnClick(platform::Button& sender) override {
    if (pictureUpload_) pictureUpload_->uploadBtnClick(sender);
  }

  // ---- What the screen shows (read by tests) --------------------------------
  // The busy box over the page (null before the view loads).
  const std::shared_ptr<LoadingIndicator>& loadingIndicator() const { return loading_; }
  // The note of the last failed load, hidden while none failed (null until
  // a load fails); a tap on it loads the page again.
  const std::shared_ptr<platform::Button>& failureNote() const { return failureNote_; }
  // Whether the page is waiting for its server to come back (a quiet
  // attempt is due on the clock).
  bool retryingOnItsOwn() const { return retryTimer_ != nullptr; }
  // The bar, made with the view; in the view tree only while shown.
  const std::shared_ptr<WebViewToolBar>& webToolBar() const { return webToolBar_; }
  bool toolBarShown() const;
  // The bar's spinner.
  const std::shared_ptr<platform::ActivityIndicator>& activityView() const { return activityView_; }
  // Whether a load of this page has handed in menus (never reset).
  bool hasMenu() const { return hasMenu_; }
  // The address of the last request the filter read (commands included);
  // the pickers answer from its fields.
  const std::string& urlString() const { return urlString_; }
  // The person picker while it is shown.
  const std::shared_ptr<services::PersonPicker>& browserView() const { return browserView_; }
  // The fields of the last handwriting command and its palette.
  const std::vector<std::string>& sepratedArray() const { return sepratedArray_; }
  const std::shared_ptr<services::Palette>& paletteVC() const { return paletteVC_; }
  // The picture upload (made with the view).
  const std::shared_ptr<page::PictureUpload>& pictureUpload() const { return pictureUpload_; }

 private:
  std::shared_ptr<WebViewController> self();
  // Whether the document that started `navigation` may command the client.
  bool navigationMayCommand(const platform::WebNavigation& navigation) const;
  // The bar and the page's frame for a request to `link`.
  void layoutFor(const std::string& link);
  // What a link asked for, one command at a time.
  void perform(const page::PageCommand& command);
  void openPersonPicker(const std::string& link);
  void openAttachment(const std::string& url);
  // Runs an answer in the page, when the page shown may hear one.
  void answer(const std::optional<std::string>& script);
  void showFailure(const std::string& words);
  void loadAgain();
  // The quiet attempts while the server is away: started by a failure to
  // reach it, ended by a load that comes in or a failure of another kind.
  void keepTrying();
  void stopTrying();
  void tryQuietly();

  std::string url_;
  platform::Value moduleconfig_;
  std::shared_ptr<MyNavBar> myNavBar_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<WebViewToolBar> webToolBar_;
  std::shared_ptr<platform::ActivityIndicator> activityView_;
  bool isFistComeIn_ = false;
  bool hasMenu_ = false;
  // Whether the personal centre was told, since the last load that came in,
  // that a failed load brought no menus (told once, not at every retry).
  bool failureToldCentre_ = false;
  std::string urlString_;
  std::shared_ptr<services::PersonPicker> browserView_;
  std::vector<std::string> sepratedArray_;
  std::shared_ptr<services::Palette> paletteVC_;
  std::shared_ptr<page::PictureUpload> pictureUpload_;
  platform::Subscription stopLoading_;
  std::shared_ptr<LoadingIndicator> loading_;
  std::shared_ptr<platform::Button> failureNote_;
  platform::Subscription failureTap_;
  std::shared_ptr<platform::Timer> retryTimer_;
  // The load under way is a quiet attempt: no busy box, the note stays.
  bool quietLoad_ = false;
};

}  // namespace nimbra
