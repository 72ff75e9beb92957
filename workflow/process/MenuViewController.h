#pragma once
// The form tab of the process screen: the request's form page, rendered by
// the server, in a web view, and the client's end of that page's scripts.
//
// Its screen's model loads the page (the module list's prefetched copy when
// there is one, else the server, kept across launches) and patches its
// public references; the tab shows a cycling loading text meanwhile and the
// failure text when the load fails, and after every finished load asks the
// page for its operations, its opinion rules and its chart and status
// paths, which it stores in the screen's ProcessModel. It reaches its
// screen through ProcessHost and talks to it on the screen's channel. It reads
// every link the page follows once (FormLink.h) and acts on it with one
// switch: pickers, documents, uploads, the scanner, the position, the next
// step; answers go into the page as script calls built by
// content/page/PageAnswer.h and content/PageBridge.h. A page of the server
// the form goes to by a link or a script (an operation's submission) is
// asked for by the model and shown as the form is, so that a submission
// that gets no answer, or an error page, leaves the form and the opinion
// where they were: the person is told why and may send it again.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/device/Location.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "workflow/models/ProcessModel.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/ProcessTab.h"
#include "workflow/parts/TabLoadingText.h"
#include "workflow/process/FormLink.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Timer;
}  // namespace platform

namespace nimbra::services {
class ItemPage;
}  // namespace nimbra::services

namespace nimbra::workflow {

class ProcessChannel;
namespace opinions {
class SignOpinionList;
}

class MenuViewController : public platform::ViewController,
                           public ProcessTab,
                           public platform::WebViewDelegate,
                           public services::SelectedPersonDelegate,
                           public platform::LocationManagerDelegate {
 public:
  MenuViewController();
  ~MenuViewController() override;
  std::string className() const override { return "MenuViewController"; }

  void setHost(std::weak_ptr<ProcessHost> host) { host_ = std::move(host); }
  // The form page's address to open unchanged ("" builds it).
  void setWebURL(const std::string& url) { webURL = url; }

  // ---- ProcessTab ----
  std::shared_ptr<platform::ViewController> tabController() override { return shared_from_this(); }
  std::shared_ptr<platform::Label> loadLab() const override { return loading_.label(); }
  std::shared_ptr<platform::Timer> timer() const override { return loading_.timer(); }
  void stopLoading() override;
  void load() override { loadMenuWebView(); }

  // Loads the form page unless `reload` says "noReload".
  void loadMenuWebView();
  // Whether the earlier opinions are open over the form.
  bool opinionsOpen() const { return open_; }
  // Asks for the next page of earlier opinions (the first once the form
  // has loaded).
  void loadOpinionData();

  // ---- Hand-overs from the screen and the opinion panel ----
  // A form field's picture as the upload flow answers it (the picture's
  // name and key, or its clearing): run on the page.
  void answerUpload(const std::optional<std::string>& script) { runAnswer(script); }
  void processQRCode(const std::string& text, const std::string& function);

  // ---- SelectedPersonDelegate ----
  void selectedPerson(const std::vector<services::PickedPerson>& persons, int type) override;
  void selectedCommon(const platform::Value& rows, int type) override;

  // ---- WebViewDelegate ----
  bool shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) override;
  void didFinishLoad(platform::WebView& web) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;

  // ---- LocationManagerDelegate ----
  void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                           const std::optional<platform::Location>& oldLocation) override;

  // ---- Views (public for the screen, the tests and the render) ----
  std::string webURL;
  // "reload" while the page may load when the tab appears, "noReload" once
  // its view has disappeared.
  std::string reload = "reload";
  platform::WebView::Ptr menuWebView;
  std::shared_ptr<platform::View> actionView;
  std::shared_ptr<platform::View> sectionView;
  std::shared_ptr<platform::Button> editBtn;
  std::shared_ptr<platform::ImageView> checkView;
  // The last link the page followed, absolute.
  std::string urlString;
  // The last answer of "hasOperation();".
  std::string isOperation;
  // "webIsLoaded" once the sign-opinions have been asked for.
  std::string webIsLoaded;
  // The earlier opinions under the strip.
  std::shared_ptr<opinions::SignOpinionList> opinionList;
  // The last document page the tab opened.
  std::shared_ptr<services::ItemPage> detailView;
  // Whether the position goes to the form; the position as "%f" texts,
  // empty before the first fix.
  bool canGetLocation = false;
  std::string mobileLatitude;
  std::string mobileLongitude;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  std::shared_ptr<MenuViewController> self();
  std::shared_ptr<ProcessHost> screen() const { return host_.lock(); }
  void buildOpinionStrip(double width, double height);
  void startLocation();

  // Loading.
  void startLoadingText();
  void endLoadingText();
  void pageLoaded(const platform::Result<FormPage>& page);
  void showPage(const std::string& text, const std::string& baseURL);

  // After every finished load, in order.
  bool sessionEndedInPage();
  void readOperations();
  void uploadTimeAndGps();
  void loadAttachmentMessage();

  // Links.
  bool followedByModel(const platform::WebNavigation& navigation) const;
  void followPage(const std::string& url);
  void pageNotFollowed(const std::string& url, const std::string& reason, bool answerLost);
  void perform(const FormCommand& command);
  void openPersonPicker(const std::string& link);
  void closePersonPicker();
  void openBrowseList(const std::string& link);
  void browseAnswered(const std::string& answer);
  void loadDocument(const std::string& webURL);
  void answerPosition(const std::string& function);
  void editOPinions();
  std::string evaluate(const std::string& script);
  void runAnswer(const std::optional<std::string>& script);
  void post(const char* name, platform::Value userInfo = nullptr);

  // Opinion strip.
  void setOpen(bool open, bool animated);

  std::weak_ptr<ProcessHost> host_;
  TabLoadingText loading_;
  std::shared_ptr<services::PersonPicker> browserView_;
  std::shared_ptr<services::BrowseList> browseList_;
  platform::LocationManager::Ptr locationManager_;
  bool open_ = false;
  platform::SubscriptionSet observers_;
  platform::SubscriptionSet handOvers_;
  platform::SubscriptionSet controls_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nimbra::workflow
