#pragma once
// The frame of the process screen's tabs that show a page the form names
// (the flow chart's, the status's): the view in the screen's content area,
// the screen reached through its host interface (not kept alive), the
// cycling loading text, and the order of a load: the text shows; a form
// that loaded without naming the page will never give one, which is said
// at once; otherwise the tab's request goes (a form not loaded yet names
// no page: the request has nothing to ask and the text cycles until the
// tab is chosen again). A request that ended in a failure other than a
// cancel is told in the text with its reason, and leaves the tab's marker
// unset, so the next choice of the tab asks again.
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/base/Result.h"
#include "platform/ui/ViewController.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/ProcessTab.h"
#include "workflow/parts/TabLoadingText.h"

namespace nimbra::workflow {

class FormPageTab : public platform::ViewController, public ProcessTab {
 public:
  // The screen the tab belongs to; the tab's server is the screen's.
  void setHost(std::weak_ptr<ProcessHost> host);

  // ---- ProcessTab ----
  std::shared_ptr<platform::ViewController> tabController() override { return shared_from_this(); }
  std::shared_ptr<platform::Label> loadLab() const override { return loading_.label(); }
  std::shared_ptr<platform::Timer> timer() const override { return loading_.timer(); }
  // The loading text goes; a request under way goes on.
  void stopLoading() override { loading_.drop(); }

 protected:
  // What the tab shows and how it asks for it.
  struct Page {
    // The form's answer naming the page.
    std::string FormAnswers::*path;
    // The failure text's width, and the words for a form that names no page.
    double failureWidth;
    const char* noPageKey;
  };
  explicit FormPageTab(Page page) : page_(page) {}

  // The tab's server, from the screen the tab was given.
  virtual void serveFrom(const ProcessModel& model) = 0;
  // Asks for the page at `path`; the answer comes to the tab's own ending,
  // which calls failed() first.
  virtual void request(const std::string& path) = 0;

  // A white view the size of the screen's tab area.
  void loadView() override;
  // The text, then the request unless the form is known to name no page.
  void loadPage();
  // True when `ended` failed: a cancel ends quietly; any other failure
  // (the session recovery has run: what failed now, and a body that is not
  // the page's, is told with its reason) stops the text with its words.
  template <class T>
  bool failed(const platform::Result<T>& ended) {
    if (ended.ok()) return false;
    if (!ended.error().is(platform::Error::Code::Cancelled)) loading_.fail(page_.failureWidth, ended.error().message());
    return true;
  }

  std::shared_ptr<ProcessHost> screen() const { return host_.lock(); }

  TabLoadingText loading_;

 private:
  const Page page_;
  std::weak_ptr<ProcessHost> host_;
};

}  // namespace nimbra::workflow
