#pragma once
// The native services the main screen offers the server pages it hosts
// (the busy indicator, the handwriting palette, the voice-clip panel, the
// position, the QR reader, the attachment viewer and the conversation's
// photo): small objects of their own behind one interface.
//
// A page asks through a link of the bridge, which posts a notification;
// the main screen hands it to the service that serves that name as a
// PageRequest, with the item page it shows. A service that answers later
// (the reader, the recorder, the palette) keeps the page and the function
// of the request that asked, and answers that page: the page it showed
// when it asked, while it lives, never whichever page came after.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::services {
class ItemPage;
}  // namespace nimbra::services

namespace nimbra::hub {

// One request of a page.
struct PageRequest {
  std::string name;       // the notification, or the name of a direct call
  platform::Value info;   // its payload (null when none)
  std::weak_ptr<services::ItemPage> page;  // the item page shown when it asked
};

// The page that asked and the function to answer it with, kept by a
// service until its answer is ready.
struct PageAsk {
  std::weak_ptr<services::ItemPage> page;
  std::string function;

  static PageAsk of(const PageRequest& request, const char* functionKey);
};

class PageService {
 public:
  virtual ~PageService() = default;
  // The names of the requests this service serves.
  virtual std::vector<std::string> requests() const = 0;
  virtual void serve(const PageRequest& request) = 0;
  // The main screen's login ends: whatever the service runs stops.
  virtual void stop() {}
};

// The payload's text under `key` ("" when it has none there).
std::string textIn(const platform::Value& info, const char* key);
// The payload's text under `key`, unset when it holds no text there.
std::optional<std::string> optionalTextIn(const platform::Value& info, const char* key);

}  // namespace nimbra::hub
