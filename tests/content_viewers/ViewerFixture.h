#pragma once
// The attachment viewer against the in-process demo server: a visible key
// window whose root presents the viewer in its own navigation controller,
// as the opening screens do, with the services wired as the application
// wires them.
#include <memory>
#include <string>

#include "app/Wiring.h"
#include "content/DocumentsViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Window.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ScreenFixture.h"

namespace viewertest {

using nimbra::DocumentsViewController;
using nimbra::DocumentsViewControllerDelegate;
using nimbra::test::Reply;
using nimbra::test::RecordedRequest;

// An opening screen that reviews PDFs by hand, or one that does not.
class ReviewingScreen : public DocumentsViewControllerDelegate {
 public:
  explicit ReviewingScreen(bool reviews = true) : reviews(reviews) {}
  bool respondsToShowPDFView() const override { return reviews; }
  void showPDFView(const std::string& url) override { shown.push_back(url); }
  bool reviews;
  std::vector<std::string> shown;
};

class ViewerFixture : public nimbra::test::ScreenFixture {
 protected:
  // The viewers open from a screen before or after a login alike.
  ViewerFixture() { logsIn = false; }
  void SetUp() override {
    ScreenFixture::SetUp();
    root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
  }

  // The viewer, made by class name as other screens make it, presented on
  // `url`.
  std::shared_ptr<DocumentsViewController> open(const std::string& url,
                                                std::shared_ptr<DocumentsViewControllerDelegate> delegate = nullptr) {
    auto made = platform::ClassRegistry::shared().create<nimbra::services::DocumentViewer>(DocumentsViewController::kClassName);
    auto viewer = made ? std::dynamic_pointer_cast<DocumentsViewController>(made->viewController()) : nullptr;
    EXPECT_TRUE(viewer) << "the viewer is registered by class name";
    if (!viewer) return nullptr;
    viewer->downloadDict["url"] = url;
    viewer->myDelegate = delegate;
    nav = platform::NavigationController::withRoot(viewer);
    EXPECT_TRUE(root->presentViewController(nav, false));
    return viewer;
  }

  // download.do of the demo data.
  std::string download(const std::string& fileid, const std::string& name = "") const {
    std::string url = server.url("download.do?fileid=" + fileid);
    if (!name.empty()) url += "&filename=" + name;
    return url;
  }

  // Downloads go out in pieces `delay` real seconds apart, so the transfer
  // stays open while a test looks at it.
  void slowDownloads(size_t piece, double delay) {
    auto page = server.demo().pageHandler("download.do");
    server.on("download.do", [this, page, piece, delay](const RecordedRequest& r) {
      Reply reply = page(server.demo(), r);
      reply.pieceSize = piece;
      reply.pieceDelay = delay;
      return reply;
    });
  }

  // Pumps (real time) until the download has ended and its file is saved or
  // its failure shown.
  static bool waitSettled(const std::shared_ptr<DocumentsViewController>& viewer) {
    return nimbra::test::waitFor([&] {
      return !viewer->isDownloading() &&
             (viewer->filePathURL() || viewer->errorLab || platform::AlertView::topAlert());
    });
  }

  // The preview the viewer presents, or null.
  static std::shared_ptr<platform::PreviewController> preview(const std::shared_ptr<DocumentsViewController>& viewer) {
    return std::dynamic_pointer_cast<platform::PreviewController>(viewer->presentedViewController());
  }

  static std::string tr(const std::string& key) { return platform::localizedString(key); }

  platform::ViewController::Ptr root;
  platform::NavigationController::Ptr nav;
};

}  // namespace viewertest
