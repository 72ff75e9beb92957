#pragma once
// What the home and the module content need of the workflow:
// the process screen of one request, created by class name.
#include <memory>
#include <string>

#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Workflow
// ---------------------------------------------------------------------------
// The process screen of one workflow request ("ParentViewController"),
// implemented by the workflow subsystem and created by class name. Its
// openers (the module list, the page bridge, the push road, the speech
// assistant, the new-process picker) lay it on the application window
// through home/ProcessScreens.h, which keeps it while it shows.
// The workflow alert settings screen is created by class name too
// (core's classname::kWorkFlowSettingViewController).
class ProcessScreen {
 public:
  virtual ~ProcessScreen() = default;

  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The request's address: "group", "module", "scope", "type", "detail",
  // optionally "subject", "processURL" and, from the module list, "data"
  // (the list row as the server sent it). The form tab shows the page
  // prefetched under "page_<group>_<module>_<scope>_<detail>_<type>" in the
  // global key-value cache instead of asking for it again.
  virtual void setDictionary(const platform::Value& dictionary) = 0;
  // The request's form page, used instead of the address built from the
  // dictionary.
  virtual void setWebURL(const std::string& url) = 0;
  // A downloaded PDF (file URL) to review with handwritten marks.
  virtual void showPDFView(const std::string& fileURL) = 0;
};

// The new-process picker (a view controller, presented modally by the
// speech assistant) also implements this: its opener may have it list the
// workflows of a keyword, the keyword in its search field, instead of all.
class NewProcessPicker {
 public:
  virtual ~NewProcessPicker() = default;
  // Before the picker is shown.
  virtual void searchFor(const std::string& keyword) = 0;
};

namespace classname {
inline constexpr const char* kParentViewController = "ParentViewController";
// The new-process picker (see NewProcessPicker).
inline constexpr const char* kCreateWorkFlowViewController = "CreateWorkFlowViewController";
}  // namespace classname

}  // namespace nimbra::services
