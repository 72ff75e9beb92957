#pragma once
// Stands in for one colleague's blog page ("UserBlogViewController") where
// a test of a list wants only what the list hands over: the attention lists
// make it by class name for a tapped person and push it; the stand-in keeps
// whom it was opened for and asks the server nothing.
#include <memory>
#include <string>

#include "microblog/userblog/UserBlogPage.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/ViewController.h"

namespace nimbra::test {

class UserBlogStandIn : public platform::ViewController, public microblog::UserBlogPage {
 public:
  std::string className() const override { return "UserBlogStandIn"; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setAttentionModel(microblog::AttentionModel::Ptr person) override { attentionModel = std::move(person); }

  microblog::AttentionModel::Ptr attentionModel;
  // The one made last.
  static inline std::weak_ptr<UserBlogStandIn> last;

  static void registerAs() {
    platform::ClassRegistry::shared().registerFactory<microblog::UserBlogPage>(microblog::kUserBlogViewController, [] {
      auto made = std::make_shared<UserBlogStandIn>();
      last = made;
      return made;
    });
  }
  static void unregister() { platform::ClassRegistry::shared().unregister(microblog::kUserBlogViewController); }
};

}  // namespace nimbra::test
