#pragma once
// What the chat drawer needs of the broadcast composer
// ("BroadcastViewController"), implemented by the chat screens and created
// by class name. An unregistered name means the client has no composer.
#include <memory>
#include <string>
#include <vector>

#include "contacts/ContactsServices.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::im {

class BroadcastScreen {
 public:
  static constexpr const char* kClassName = "BroadcastViewController";
  virtual ~BroadcastScreen() = default;
  virtual std::shared_ptr<platform::ViewController> viewController() = 0;
  // The drawer that opened it: sending and closing go back through it.
  virtual void setRightSideVC(std::weak_ptr<contacts::ChatDrawer> drawer) = 0;
  // The recipients the composer starts with.
  virtual void setLoginIdArr(const std::vector<std::string>& loginIds) = 0;
};

}  // namespace nimbra::im
