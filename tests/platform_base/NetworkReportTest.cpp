// The network report: which kernel messages count as a change (messages
// built here, as the kernel lays them out), and the Linux reader against
// the real kernel in a network namespace of the test's own, where bringing
// the loopback link up is a real change nobody else sees.
#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/base/NetworkReport.h"
#include "platform/base/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using platform::NetlinkReport;

// One read of the socket: messages appended in order, each aligned as the
// kernel aligns them.
class Batch {
 public:
  template <typename Body>
  Batch& add(uint16_t type, const Body& body, size_t length = NLMSG_LENGTH(sizeof(Body))) {
    size_t at = bytes_.size();
    bytes_.resize(at + NLMSG_ALIGN(NLMSG_LENGTH(sizeof(Body))));  // the length may claim more
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(length);
    header.nlmsg_type = type;
    std::memcpy(bytes_.data() + at, &header, sizeof header);
    std::memcpy(bytes_.data() + at + NLMSG_HDRLEN, &body, sizeof body);
    return *this;
  }
  Batch& done() { return add(NLMSG_DONE, int32_t{0}); }
  bool carriesChange(size_t cut = 0) const { return NetlinkReport::carriesChange(bytes_.data(), bytes_.size() - cut); }

 private:
  std::vector<unsigned char> bytes_;
};

ifaddrmsg address() {
  ifaddrmsg a{};
  a.ifa_family = AF_INET;
  a.ifa_prefixlen = 24;
  a.ifa_index = 2;
  return a;
}
rtmsg route(unsigned char table, unsigned flags = 0) {
  rtmsg r{};
  r.rtm_family = AF_INET;
  r.rtm_table = table;
  r.rtm_type = RTN_UNICAST;
  r.rtm_flags = flags;
  return r;
}
ifinfomsg link(unsigned flags, unsigned change) {
  ifinfomsg l{};
  l.ifi_family = AF_UNSPEC;
  l.ifi_index = 2;
  l.ifi_flags = flags;
  l.ifi_change = change;
  return l;
}

TEST(NetworkReportTest, WhatCountsAsAChange) {
  const unsigned upRunning = IFF_UP | IFF_RUNNING;
  struct Row {
    const char* what;
    Batch batch;
    bool change;
  };
  const Row rows[] = {
      {"an address added", Batch().add(RTM_NEWADDR, address()), true},
      {"an address removed", Batch().add(RTM_DELADDR, address()), true},
      {"a route added to the main table", Batch().add(RTM_NEWROUTE, route(RT_TABLE_MAIN)), true},
      {"a route of the local table", Batch().add(RTM_NEWROUTE, route(RT_TABLE_LOCAL)), false},
      {"a cached clone", Batch().add(RTM_NEWROUTE, route(RT_TABLE_MAIN, RTM_F_CLONED)), false},
      {"a route removed", Batch().add(RTM_DELROUTE, route(RT_TABLE_MAIN)), false},
      {"a link that came up", Batch().add(RTM_NEWLINK, link(upRunning, IFF_UP)), true},
      {"a link that started running", Batch().add(RTM_NEWLINK, link(upRunning, IFF_RUNNING)), true},
      {"a new link, running", Batch().add(RTM_NEWLINK, link(upRunning, ~0u)), true},
      {"a running link whose flags did not change", Batch().add(RTM_NEWLINK, link(upRunning, 0)), false},
      {"a link that went down", Batch().add(RTM_NEWLINK, link(0, IFF_UP)), false},
      {"a link up but not running", Batch().add(RTM_NEWLINK, link(IFF_UP, IFF_UP)), false},
      {"a link removed", Batch().add(RTM_DELLINK, link(0, ~0u)), false},
      {"a change after something else",
       Batch().add(RTM_NEWLINK, link(upRunning, 0)).add(RTM_NEWADDR, address()), true},
      {"a change after the end of a dump", Batch().done().add(RTM_NEWADDR, address()), false},
      {"an address message too short for its body", Batch().add(RTM_NEWADDR, address(), NLMSG_HDRLEN), false},
      {"a link message too short for its body", Batch().add(RTM_NEWLINK, link(upRunning, ~0u), NLMSG_HDRLEN + 4),
       false},
      {"a length past the read", Batch().add(RTM_NEWADDR, address(), 4096), false},
      {"a length shorter than a header", Batch().add(RTM_NEWADDR, address(), 8), false},
      {"nothing", Batch(), false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.batch.carriesChange(), row.change) << row.what;
  // A read cut inside its one message tells nothing.
  EXPECT_FALSE(Batch().add(RTM_NEWADDR, address()).carriesChange(4));
}

// The kernel's own messages: the loopback link of a fresh network
// namespace comes up (with its addresses and routes) and the observer
// hears it on the main thread; after the report is gone its reader has
// stopped and nothing more is delivered.
TEST(NetworkReportTest, TheKernelsMessagesReachTheObserverOnTheMainThread) {
  std::promise<std::string> opened;  // "" once the report is open, else why not
  std::promise<void> go;
  std::promise<std::string> raised;
  std::shared_ptr<NetlinkReport> report;
  // Namespaces belong to threads: this one moves to a network of its own,
  // opens the report's socket there and changes that network.
  std::thread network([&, goSignal = go.get_future()]() mutable {
    if (::unshare(CLONE_NEWNET) != 0) {
      opened.set_value(std::string("no network namespace of the test's own: ") + std::strerror(errno));
      return;
    }
    auto made = NetlinkReport::open();
    if (!made) {
      opened.set_value(made.error().describe());
      return;
    }
    report = *made;
    opened.set_value("");
    goSignal.wait();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    raised.set_value(up ? "" : std::string("the loopback link stayed down: ") + std::strerror(errno));
    if (fd >= 0) ::close(fd);
  });
  std::string why = opened.get_future().get();
  if (!why.empty()) {
    network.join();
    // Said in the output, never passed over in silence.
    GTEST_SKIP() << "The kernel's messages are not tried here: " << why;
  }

  int changes = 0;
  bool onMain = true;
  auto observing = report->observe([&] {
    ++changes;
    onMain = onMain && platform::isMainThread();
  });
  go.set_value();
  std::string raiseFailure = raised.get_future().get();
  network.join();
  ASSERT_EQ(raiseFailure, "");
  ASSERT_TRUE(waitFor([&] { return changes > 0; }));
  EXPECT_TRUE(onMain);

  report.reset();  // joins the reader
  int seen = changes;
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(changes, seen);
}

TEST(NetworkReportTest, WithoutAReportInstalledNothingIsObserved) {
  platform::NetworkReport::install(nullptr);
  auto report = platform::NetworkReport::shared();
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->observe([] {}).active());
}

}  // namespace
}  // namespace nimbra::test
