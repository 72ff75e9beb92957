#pragma once
// The work centre: the first screen after login and the target of the
// menu's Home button. It shows the server's home page
// ("Nimbra/App/Init.php?m=init_Home_System") in a server page under the
// drawer title bar "我的工作中心", whose buttons open the module menu and the
// personal centre. The drawer makes a new work centre at every request, so
// the home page loads afresh each time.
//
// Main thread only.
#include <map>
#include <memory>
#include <string>

#include "home/HomeServices.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class WorkCenterViewController : public platform::ViewController {
 public:
  static constexpr const char* kTitle = "我的工作中心";
  static constexpr const char* kHomePagePath = "Nimbra/App/Init.php?m=init_Home_System";
  static constexpr const char* kHomePageKey = "workvc";

  WorkCenterViewController();
  ~WorkCenterViewController() override;
  std::string className() const override { return "WorkCenterViewController"; }

  void viewDidLoad() override;

  // The personal centre brings the home page back (the work centre has no
  // tab bar, so every call means the home page).
  void bottomBarClick();

  // The work centre's child pages by name: "workvc", the home page.
  const std::map<std::string, std::shared_ptr<services::ServerPage>>& controllersDict() const {
    return controllersDict_;
  }
  std::shared_ptr<services::ServerPage> workvc() const { return workvc_; }

 private:
  std::shared_ptr<services::ServerPage> workvc_;
  std::map<std::string, std::shared_ptr<services::ServerPage>> controllersDict_;
};

}  // namespace nimbra
