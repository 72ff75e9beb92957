#pragma once
// One colleague's blog page, as the attention lists open it: made by class
// name ("UserBlogViewController"), given the person of the tapped row and
// pushed without animation. None registered: a row opens nothing.
#include <memory>

#include "microblog/models/AttentionModel.h"

namespace platform {
class ViewController;
}

namespace nimbra::microblog {

inline constexpr const char* kUserBlogViewController = "UserBlogViewController";

class UserBlogPage {
 public:
  virtual ~UserBlogPage() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  virtual void setAttentionModel(AttentionModel::Ptr person) = 0;
};

}  // namespace nimbra::microblog
