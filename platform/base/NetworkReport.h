#pragma once
// The platform's word that the network the device is on changed: an
// address came or went, a route was added, a link came up. What waits to
// try the network again (a chat login's back-off) tries at once instead
// of sleeping through the moment the network came back.
//
// A report says only that something changed, never what the network is
// now: a listener tries and sees. Changes that arrive together (bringing a
// link up adds its addresses and routes in one burst) are reported once;
// a report may come when nothing a listener cares about changed, so a
// listener must be cheap to wake.
//
// The client observes NetworkReport::shared(). Nothing is installed by
// default, so a process without a report (the tests, a platform without
// one) is never woken; the program's start installs the system's report
// (on Linux NetlinkReport below), tests install the shared fake of
// tests/support.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/Registrations.h"
#include "platform/base/Result.h"
#include "platform/base/Subscription.h"

namespace platform {

class NetworkReport {
 public:
  virtual ~NetworkReport() = default;
  // `changed` runs on the main thread after each change, until the
  // subscription ends.
  virtual Subscription observe(std::function<void()> changed) = 0;

  // The installed report, or one that never reports. Never null.
  static std::shared_ptr<NetworkReport> shared();
  // Installs `report` (null: none) for every later observe(); what
  // observes the earlier one keeps observing it.
  static void install(std::shared_ptr<NetworkReport> report);
};

// Linux: a route netlink socket joined to the groups of links, IPv4 and
// IPv6 addresses and routes, read on a thread of its own that sleeps in
// poll() until the kernel writes. A read whose messages carry a change
// (see carriesChange) posts one delivery to the main thread; while that
// delivery waits, further changes join it. A socket whose buffer overran
// lost messages: that counts as a change too.
class NetlinkReport final : public NetworkReport {
 public:
  // Opens the socket in the calling thread's network namespace and starts
  // reading. Fails with the system's reason when the socket cannot be
  // opened or joined to its groups.
  [[nodiscard]] static Result<std::shared_ptr<NetlinkReport>> open();
  ~NetlinkReport() override;
  NetlinkReport(const NetlinkReport&) = delete;
  NetlinkReport& operator=(const NetlinkReport&) = delete;

  Subscription observe(std::function<void()> changed) override;

  // Whether one read of the socket (`size` bytes of netlink messages)
  // tells of a change worth trying the network again for: an address
  // added or removed, a route added to a table other than the local one
  // (not a cached clone), a link that came up and runs. A link going down
  // is not one (nothing can be tried over it; its addresses going tell
  // the rest). A message cut short or beyond the buffer ends the reading.
  static bool carriesChange(const void* data, size_t size);

 private:
  struct State;
  NetlinkReport(int socket, int wake);
  void read();

  int socket_ = -1;
  int wake_ = -1;  // an eventfd that stops the reader
  std::shared_ptr<State> state_;
  std::thread reader_;
};

}  // namespace platform
