#pragma once
// What the parts of a process screen (its four tabs, the earlier opinions
// under the form, the opinion panel) need of the screen that holds them,
// without knowing the screen: its model, its channel, where a tab lies, the
// controller that presents over it, and the few turns a child asks of it.
// ParentViewController implements it and hands itself to each part as a
// weak pointer; the parts never include its header.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/device/ImagePicker.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Image;
class View;
class ViewController;
class WebView;
}  // namespace platform

namespace nimbra::workflow {

class ProcessChannel;
class ProcessModel;

class ProcessHost {
 public:
  virtual ~ProcessHost() = default;

  // The request, the form's answers, the markers, the opinion's keys and
  // uploads, and the screen's server.
  virtual ProcessModel& processModel() = 0;
  // The notifications between the screen and its parts.
  virtual std::shared_ptr<ProcessChannel> channel() = 0;
  // The content area a tab's view fills.
  virtual platform::Rect tabFrame() const = 0;
  // Presents pickers, pages and viewers; its view carries popups.
  virtual std::shared_ptr<platform::ViewController> presenter() = 0;
  // A next step a form or an opinion named, presented over its parent.
  virtual bool isNextStep() const = 0;

  // ---- The form's turns ----
  // Opens the opinion panel.
  virtual void handleProcessVC() = 0;
  // Back: the module list is told, the screen closes.
  virtual void goMainView() = 0;
  // Closes without telling the list (the session ended).
  virtual void goListView() = 0;
  // Asks the home to reload the module's list.
  virtual void refreshMiddleList() = 0;
  // Builds the operation bar from the form's operations, once.
  virtual void showOperationItem() = 0;
  // The form answered "submitResult();" with `answer` after a load.
  virtual void showSubmissionResult(const std::string& answer) = 0;

  // ---- The opinion panel's ----
  // A press of the panel's operation `tag`, as of the screen's own bar.
  virtual void itemBtnPress(int tag) = 0;
  // The panel's Album ("image") or Photo ("camera"), presented by `presenter`.
  virtual void showPanelPicker(platform::ImagePickerSourceType source, const std::string& style,
                               const std::shared_ptr<platform::ViewController>& presenter) = 0;

  // Where a tab lies under `host`, or in a screen of this size when there
  // is none (a tab made before or without its screen).
  static platform::Rect tabFrameIn(const ProcessHost* host);
};

// What the screen's media (ProcessMedia: a form field's picture, the
// opinion's pictures and reviews and their uploads, the document viewer,
// the code scanner) need of the screen that holds them: the model and the
// channel, who presents, the opinion panel's view a review lies on, the
// form page and the panel's lists. ParentViewController implements it and
// hands itself over as a weak pointer; the media never include its header.
class ProcessMediaHost {
 public:
  virtual ~ProcessMediaHost() = default;

  virtual ProcessModel& processModel() = 0;
  virtual std::shared_ptr<ProcessChannel> channel() = 0;
  // Presents pickers, viewers and the scanner; its view carries the upload
  // panel and the loading overlay.
  virtual std::shared_ptr<platform::ViewController> presenter() = 0;
  // Opens the opinion panel.
  virtual void handleProcessVC() = 0;

  // ---- Reviews ----
  // Where a review lies: the opinion panel's view, from `top` down (no
  // parent while the panel is not made).
  struct ReviewPlace {
    std::shared_ptr<platform::View> parent;
    double top = 0;
  };
  virtual ReviewPlace reviewPlace() = 0;
  // A downloaded document is being reviewed over the panel: the panel does
  // not take the keyboard when it opens.
  virtual void setReviewingDocument() = 0;
  // The loading overlay over whatever the screen shows.
  virtual void bringLoadingToFront() = 0;

  // ---- The form page ----
  // Its web view (null before the form tab is made).
  virtual std::shared_ptr<platform::WebView> formPage() = 0;
  // Runs the answer of a form field's upload on the page (none: the field
  // is cleared and the overlay goes).
  virtual void answerFormUpload(const std::optional<std::string>& script) = 0;
  // Hands a scanned code to the page's `function`.
  virtual void answerFormCode(const std::string& text, const std::string& function) = 0;

  // ---- The opinion panel's lists ----
  // An uploaded picture ("" a taken one, "typeImage" a reviewed one) and
  // a reviewed document, under the upload key the server gave them.
  virtual void showOpinionPicture(const std::shared_ptr<platform::Image>& image, const std::string& isPostil,
                                  const std::string& uploadKey) = 0;
  virtual void showOpinionDocument(const std::string& data, const std::string& pdfName, const std::string& isPostil,
                                   const std::string& uploadKey, const std::string& pdfEditName) = 0;
};

}  // namespace nimbra::workflow
