#pragma once
// The chat engine's notifications presented by the application object: in
// the background while it runs there, through the presenter the host
// installed (the desktop shows them). The application registers it in the
// services registry (app/Wiring.cpp).
#include "im/MessageNotifier.h"

namespace nimbra::im {

class ApplicationNotifier final : public MessageNotifier {
 public:
  bool inBackground() const override;
  void present(const LocalNotice& notice) override;
};

}  // namespace nimbra::im
