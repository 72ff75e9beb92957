#pragma once
// The item page: one server-rendered page in a web view, either the page of
// a module item (group, module, scope, detail, type, subject) or a page at a
// given address.
//
// Embedded, the main screen keeps one page for every item it shows, puts its
// view into a page container and tells it the address; its own title bar
// serves the page, which reports its buttons by "refreshTitleBtnByDetail".
// Stand-alone, a screen sets `webURL` and `name`, calls showView(true) and
// showTitleView() and presents the page, which then has a title bar of its
// own.
//
// The page is fetched by the client (never from the download cache), with
// the silent re-login and replay of an expired session, lightly rewritten
// (see ServerPageSettings) and shown with the request's address as its base.
// Once loaded, the page is asked for its title buttons ("getLeftButton();",
// "getRightButton();", "getRequestTitle();") and told to refresh
// ("reloadData();"), and the module list behind it is refreshed.
//
// The page calls the client by following links: the command bridge
// (shouldStartLoad, DetailViewBridge.cpp) decides for every link whether the
// web view may load it or the client acts: it opens the pickers, the palette,
// process screens and the system's phone, SMS and mail, or asks the main
// screen by notification for the palette, voice, position, map, QR scanner
// and attachments. Answers come back as script calls built by
// content/PageBridge.h. Only documents of the configured server and the page
// the client loaded itself may command the client: the document that
// followed the link decides (a frame inside the page is its own origin's).
//
// What follows from the address and from what the page says is
// content/page/ItemPageRules'; the screens a command opens are
// content/page/PageScreens'; the web view, the busy box and the stand-alone
// title bar are made by content/PageParts.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/page/PageCommand.h"
#include "content/page/PageLoad.h"
#include "content/page/PictureUpload.h"
#include "core/ServerCall.h"
#include "core/Services.h"
#include "home/services/Contacts.h"
#include "home/services/Content.h"
#include "home/services/Handwriting.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/device/ImagePicker.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "widgets/DYPaletteToolView.h"
#include "widgets/MyBackButton.h"
#include "widgets/WebViewToolBar.h"

namespace nimbra {

class DetailView : public platform::ViewController,
                   public services::ItemPage,
                   public platform::WebViewDelegate,
                   public WebViewToolBarDelegate,
                   public services::SelectedPersonDelegate,
                   public services::PaletteDelegate,
                   public DYPaletteToolViewDelegate,
                   public page::PictureUploadHost {
 public:
  DetailView();
  ~DetailView() override;
  std::string className() const override { return "DetailView"; }

  // ---- Address and texts ----
  // The item's address, every part set (an unset part set empty).
  ModuleAddress address = ModuleAddress{}.withEveryPartSet();
  // A page address to open instead of the module item ("" for items).
  std::string webURL;
  // The stand-alone title.
  std::string name;
  // "content" while a stand-alone page shows a content page it opened itself.
  std::string disStr;
  // The last link the bridge saw.
  std::string urlString;
  // The page's web view, made anew by every showView that loads.
  platform::WebView::Ptr detailView;
  // The main screen that embeds the page (none when stand-alone).
  std::weak_ptr<services::MainViewDelegate> mainDelegate;
  // What initData handed over (the page reads nothing from it).
  platform::Value moduleInfo = platform::Value::object();

  // ---- services::ItemPage ----
  std::shared_ptr<platform::ViewController> viewController() override;
  void setAddress(const ModuleAddress& v) override { address = v.withEveryPartSet(); }
  void initData(const platform::Value& info) override;
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate> hub) override { mainDelegate = std::move(hub); }
  void placeInContainer(const std::shared_ptr<platform::View>& container, const platform::Rect& frame) override;
  void setWebURL(const std::string& url) override { webURL = url; }
  void setName(const std::string& text) override { name = text; }
  void showView(bool load) override;
  void showTitleView() override;
  void leftButtonPressed() override;
  void rightButtonPressed() override;
  void processPalette(const std::string& key, const std::string& function) override;
  void processSpeech(const std::string& key, const std::string& function, bool close) override;
  void processLocation(const std::string& location, const std::string& function, bool close) override;
  void processQRCode(const std::string& text, const std::string& function) override;

  // ---- Appearance ----
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- The page request ----
  // The item page's reply (after the session recovery, when there was one).
  void webLoadFinished(const ContentServer::Page& page);
  // No page: the words say why ("" says nothing).
  void webLoadFailed(const std::string& words);
  // The page check: once the web view is idle, "reloadData();" once per load.
  void doCheck();

  // ---- platform::WebViewDelegate ----
  // The command bridge.
  bool shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) override;
  void didStartLoad(platform::WebView& web) override;
  void didFinishLoad(platform::WebView& web) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;

  // ---- Title, back and list refresh ----
  // Button information "flag,title" from the page.
  void refreshTitleBtn(const std::string& leftButtonInfo, const std::string& rightButtonInfo);
  void titleBackBtnPressed();
  void doBack();
  void refreshMiddleList();
  void doRefresh();

  // ---- WebViewToolBarDelegate ----
  void webBackClick(platform::Button& sender) override;
  void webRefreshClick(platform::Button& sender) override;

  // ---- Bridge actions ----
  // Opens the process screen of a workflow request: `info` is its address
  // with "processURL".
  void loadProcessView(const platform::Value& info);
  // The document viewer for {"url": ...}, presented by the page.
  void showAttachmentByWeb(const platform::Value& info);
  // The picture upload of a page ({"function", "index", "top",
  // "clearAppendix"}): shows the upload strip near the page position
  // "top" (DetailViewUpload.cpp). Ignored while an upload is being served.
  virtual void showUploadView(const platform::Value& info);

  // ---- Answers ----
  void selectedPerson(const std::vector<services::PickedPerson>& persons, int type) override;
  void selectedCommon(const platform::Value& rows, int type) override;
  void processDataFinished(const std::string& reply) override;
  void show(const std::shared_ptr<platform::Image>& image) override {}

  // ---- Picture upload (DetailViewUpload.cpp) ----
  // The page's picture commands, served by the flow every page shares; its
  // panel is made with the page, hidden until a page asks for a picture.
  std::shared_ptr<page::PictureUpload> pictureUpload;
  // page::PictureUploadHost
  std::shared_ptr<platform::View> uploadPanelParent() override { return view(); }
  std::shared_ptr<platform::ViewController> uploadPresenter() override { return presenter(); }
  void answerUpload(const std::optional<std::string>& script) override { answer(script); }
  void uploadReplied() override;
  // The panel's presses travel up the responder chain to the page, which
  // hands them to the flow.
  bool answersToolOperation(Operation operation) const override { return operation == Operation::Upload; }
  void uploadBtnClick(platform::Button& sender) override {
    if (pictureUpload) pictureUpload->uploadBtnClick(sender);
  }
  // Makes the flow and its panel (once).
  void buildUploadStrip();
  // An upload made elsewhere, told to the page the same way: with a clear
  // function only the clear answer, else the upload-done answer (the file
  // name, the key text and the index). `top` is not used.
  void processUpload(const std::string& fileName, const std::string& key, const std::string& function,
                     const std::string& index, const std::string& top, const std::string& clear);
  // Runs `script` in the page (when it may hear answers).
  void loadWebView(const std::string& script);

  // ---- What the page shows (read by the main screen and tests) ----
  bool isOnDetailView() const { return isOnDetailView_; }
  bool isGoToWorkflowView() const { return isGoToWorkflowView_; }
  int loadCount() const { return loadCount_; }
  const std::vector<std::string>& sepratedArray() const { return sepratedArray_; }
  std::shared_ptr<services::PersonPicker> browserView() const { return browserView_; }
  std::shared_ptr<services::Palette> paletteVC() const { return paletteVC_; }
  // The loading overlay and its parts (none for pages the main screen
  // does not manage).
  platform::View::Ptr loadingView;
  std::shared_ptr<platform::Label> loadingLabel;
  std::shared_ptr<platform::ProgressView> processView;
  // The stand-alone title bar.
  platform::View::Ptr titleBar;
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<MyBackButton> backBtn;
  std::shared_ptr<platform::Button> leftBtn, rightBtn;
  // The tool bar under followed links, and its spinner.
  std::shared_ptr<WebViewToolBar> webToolBar;
  std::shared_ptr<platform::ActivityIndicator> activityView;

 private:
  std::shared_ptr<DetailView> self();
  // Type "2" and a module whose list and title buttons the main screen
  // manages.
  bool isListItem() const;
  // The module code of the address ("" when none).
  std::string moduleCode() const;
  // Where a stand-alone page's web view starts (below its title bar); 0
  // for pages in the main screen.
  double webTop() const;
  // The page to load: the item's page, or the address given as text (read
  // once here, the current key marked).
  ServerUrl pageAddress() const;
  void sendPageRequest(ServerUrl address);
  void cancelPageRequest();
  void buildLoadingOverlay();
  // Runs a script in the page; "" without one.
  std::string runScript(const std::string& script);
  // Runs an answer in the page, when it is a page that may hear one.
  void answer(const std::optional<std::string>& script);
  bool currentPageMayCommand() const;
  // Whether the document that started `navigation` may ask the client to
  // act: the client's own loads, the server's pages and the page the client
  // loaded itself.
  bool navigationMayCommand(const platform::WebNavigation& navigation) const;
  // Loads the client chose to start themselves pass the bridge as trusted.
  template <typename F>
  void clientLoad(F&& load) {
    const bool was = clientLoading_;
    clientLoading_ = true;
    load();
    clientLoading_ = was;
  }
  // Tool bar and frame at every link (the first link and "backType=1" links
  // go without the tool bar).
  void layoutForLink();
  // Reads the link and performs what it commands; whether the web view may
  // load it.
  bool runBridge(const std::string& link);
  // What the page asked for, one command at a time.
  void perform(const page::PageCommand& command);
  void openPersonPicker(const std::string& link);
  void closePersonPicker();
  void openBrowseList();
  void openPalette(const page::command::HandWrite& command);
  void openWorkflowLink(const std::string& link);
  void setStyle(const std::string& value, bool synchronize);
  std::string uploadAddress(const std::string& key) const;
  // The controller that presents screens over the page: the window's root
  // (the platform puts a presentation on top of what is shown).
  std::shared_ptr<platform::ViewController> presenter();

  int loadCount_ = 0;
  int checkCount_ = 0;
  bool isOnDetailView_ = false;
  bool isFistComeIn_ = true;
  bool isFormHome_ = true;
  bool isFirstPage_ = false;
  bool toStop_ = false;
  bool isGoToWorkflowView_ = false;
  bool clientLoading_ = false;
  platform::Rect detailViewFrame_;
  std::shared_ptr<platform::Timer> timer_;
  // The page's request (one at a time; a late reply of an earlier or
  // cancelled one is not heard).
  page::PageLoad pageLoad_;
  // The page address the client itself loaded last.
  std::string clientLoadedURL_;
  std::shared_ptr<services::PersonPicker> browserView_;
  std::shared_ptr<services::Palette> paletteVC_;
  std::vector<std::string> sepratedArray_;
  std::vector<platform::Subscription> buttonActions_;
  platform::WeakPtrFactory<DetailView> weakFactory_{this};
};

}  // namespace nimbra
