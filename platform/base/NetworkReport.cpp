#include "platform/base/NetworkReport.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"

namespace platform {

namespace {

// Reports nothing: a process where no report is installed.
class SilentReport final : public NetworkReport {
 public:
  Subscription observe(std::function<void()>) override { return Subscription(); }
};

std::mutex& installedMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<NetworkReport>& installed() {
  static std::shared_ptr<NetworkReport> report;
  return report;
}

std::string systemReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

std::shared_ptr<NetworkReport> NetworkReport::shared() {
  std::lock_guard lock(installedMutex());
  if (!installed()) return std::make_shared<SilentReport>();
  return installed();
}

void NetworkReport::install(std::shared_ptr<NetworkReport> report) {
  std::lock_guard lock(installedMutex());
  installed() = std::move(report);
}

// What the reader thread and the main thread share; a delivery posted
// after the report is gone finds no observers.
struct NetlinkReport::State {
  Registrations<std::function<void()>> observers;
  std::atomic<bool> posted{false};
};

Result<std::shared_ptr<NetlinkReport>> NetlinkReport::open() {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return Error(Error::Code::Network, systemReason("The network report's socket could not be opened", errno));
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    int error = errno;
    ::close(fd);
    return Error(Error::Code::Network, systemReason("The network report could not join the kernel's groups", error));
  }
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    int error = errno;
    ::close(fd);
    return Error(Error::Code::Network, systemReason("The network report's reader could not be made", error));
  }
  return std::shared_ptr<NetlinkReport>(new NetlinkReport(fd, wake));
}

NetlinkReport::NetlinkReport(int socket, int wake)
    : socket_(socket), wake_(wake), state_(std::make_shared<State>()), reader_([this] { read(); }) {}

NetlinkReport::~NetlinkReport() {
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  if (reader_.joinable()) reader_.join();
  ::close(socket_);
  ::close(wake_);
  state_->observers.clear();
}

Subscription NetlinkReport::observe(std::function<void()> changed) {
  return state_->observers.add(std::move(changed));
}

void NetlinkReport::read() {
  (void)pthread_setname_np(pthread_self(), "network report");
  // Large enough for a burst of a link coming up with many addresses; a
  // message larger than it arrives cut short and counts as a change.
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool changed = false;
    for (;;) {
      sockaddr_nl from{};
      iovec part{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      ssize_t got = ::recvmsg(socket_, &message, MSG_DONTWAIT);
      if (got < 0) {
        if (errno == EINTR) continue;
        // The kernel dropped messages the socket had no room for.
        if (errno == ENOBUFS) changed = true;
        break;
      }
      if (got == 0) break;
      if (from.nl_pid != 0) continue;  // only the kernel speaks for the network
      if ((message.msg_flags & MSG_TRUNC) != 0 || carriesChange(buffer.data(), static_cast<size_t>(got)))
        changed = true;
    }
    // One delivery at a time waits on the main queue; what changes
    // meanwhile is told by it.
    if (changed && !state_->posted.exchange(true)) {
      std::weak_ptr<State> weak = state_;
      dispatchMain([weak] {
        auto state = weak.lock();
        if (!state) return;
        state->posted = false;
        state->observers.deliver([](const auto&) { return true; }, [](const auto& changed) { changed(); });
      });
    }
  }
}

bool NetlinkReport::carriesChange(const void* data, size_t size) {
  auto* header = static_cast<const nlmsghdr*>(data);
  // The kernel's macros take the remaining length as an int.
  int left = static_cast<int>(std::min<size_t>(size, 1u << 30));
  for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
    switch (header->nlmsg_type) {
      case RTM_NEWADDR:
      case RTM_DELADDR:
        if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(ifaddrmsg))) return true;
        break;
      case RTM_NEWROUTE: {
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) break;
        auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
        // Routes of the local table come and go with addresses (told
        // already); a clone of the route cache is no new way out.
        if (route->rtm_table != RT_TABLE_LOCAL && (route->rtm_flags & RTM_F_CLONED) == 0) return true;
        break;
      }
      case RTM_NEWLINK: {
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) break;
        auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
        constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
        // Up and running now, and one of those is what changed (a new
        // link tells every flag as changed).
        if ((link->ifi_flags & kUp) == kUp && (link->ifi_change & (kUp | IFF_LOWER_UP)) != 0) return true;
        break;
      }
      case NLMSG_DONE:
        return false;
      default:
        break;
    }
  }
  return false;
}

}  // namespace platform
