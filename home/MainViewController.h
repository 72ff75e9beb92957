#pragma once
// The module container: the drawer's centre controller for the modules the
// main screen hub does not route, one child screen shown at a time.
//
// The chat home (module "12") and the schedule (module "4") are made right
// after the container loads (the main loop's next item, or a module's tap
// before it), each in a navigation controller of its own placed
// below the status bar, and live as long as the container; the micro-blog
// (component 11) is made at its first visit and kept; a server-page module
// (component 13, below 1 or above 16) gets a new page at every visit, so it
// is loaded afresh. All of them are made by class name: a subsystem that is
// not there leaves its module without a screen (the centre stays as it is).
// After each switch the personal centre hears what the centre shows.
//
// Main thread only.
#include <map>
#include <memory>
#include <string>

#include "home/services/Chat.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"

namespace platform {
class NavigationController;
}

namespace nimbra {

class MainViewController : public platform::ViewController, public services::ModuleContainer {
 public:
  MainViewController();
  ~MainViewController() override;
  std::string className() const override { return "MainViewController"; }

  void viewDidLoad() override;

  // Makes the long-lived screens of the login's modules, once: the main
  // loop's next item after the view loaded does, or whatever needs them
  // first (a module's tap).
  void prepareModules();
  // Prepares the long-lived screen of an entry (the first chat and the
  // first schedule module only).
  void initSomeModule(const platform::Value& entry);
  // Shows the entry's module.
  void moduleClick(const platform::Value& entry);
  // Whether this client has the screen the entry opens in the container:
  // the schedule, the micro-blog and the chat come from subsystems that
  // may not be there; a server page needs the page screen.
  static bool hasScreenFor(const platform::Value& entry);
  // Module 4 or 12 on systems from 7 on: the navigation controller 20
  // points down, with the blue strip behind the status bar.
  void setVIewFrame(const std::shared_ptr<platform::NavigationController>& nav, int module);

  // The child screens kept: "12" and "4" (their navigation controllers) and
  // "<group>_<module>_<scope>" (the micro-blog).
  std::map<std::string, std::shared_ptr<platform::ViewController>>& controllersDict() { return controllersDict_; }
  const std::map<std::string, std::shared_ptr<platform::ViewController>>& controllersDict() const {
    return controllersDict_;
  }
  // ---- services::ModuleContainer --------------------------------------------
  std::shared_ptr<services::ChatHome> perListVC() const override { return perListVC_; }
  std::shared_ptr<services::ScheduleScreen> scheduleView() const override { return scheduleView_; }
  // The server page shown now or last.
  std::shared_ptr<services::ServerPage> wvc() const { return wvc_; }
  std::shared_ptr<platform::ViewController> currentController() const { return currentController_; }

 private:
  std::shared_ptr<services::ChatHome> perListVC_;
  std::shared_ptr<services::ScheduleScreen> scheduleView_;
  std::shared_ptr<services::ServerPage> wvc_;
  std::shared_ptr<platform::ViewController> currentController_;
  std::map<std::string, std::shared_ptr<platform::ViewController>> controllersDict_;
  bool modulesPending_ = false;
};

// Whether a module's component is shown as a server page of its own:
// 13, below 1 (a missing component reads 0) or above 16.
bool isServerPageComponent(int component);
// The entry's "component" as a number (0 when missing, empty or not one).
int componentOf(const platform::Value& entry);

}  // namespace nimbra
