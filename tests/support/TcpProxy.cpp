/*
 * Relays TCP connections over loopback from a single poll loop on its own thread, and holds,
 * discards or resets their traffic on request. A round of the loop polls, runs the posted
 * commands, accepts at most one connection, then reads each link's sockets into its two strings
 * and writes those out to the opposite sockets. Other threads steer it through atomic flags that
 * the loop reads as it goes, and through closures queued with post() for work on the links or the
 * armed cut. The thread starts last in the constructor and is joined first in the destructor.
 */
#include "tests/support/TcpProxy.h"
#include "tests/support/WaitScale.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::test {

namespace {

// What one side holds for the other before it is written; reading stops
// while it is full, so a stalled side pushes back on its sender as a slow
// network does.
constexpr size_t kHold = 1 << 20;

void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Closes with a reset rather than a goodbye.
void reset(int fd) {
  if (fd < 0) return;
  // Lingering on with a time of zero makes close() discard unsent bytes and send RST, so the peer
  // gets a connection reset instead of an orderly end of stream.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  ::close(fd);
}

int connectTo(int port) {
  // Never inherited by a process the test starts: a copy held there would
  // keep the socket open when the relay closes or cuts it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  nonBlocking(fd);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A non-blocking connect normally returns EINPROGRESS here. If it fails later, poll reports the
  // error on the socket, fill() then fails and the loop closes the link, so the client sees its
  // connection end.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct TcpProxy::Impl {
  // One carried connection. It has no destructor, so whoever removes a Link from the list must
  // close both descriptors first, as cutAll(), closeLink() and the end of loop() do.
  struct Link {
    int client = -1, server = -1;
    std::string toServer, toClient;  // read from one side, not yet written to the other
    // Set when fill() meets an end of stream or an error. Either flag takes down both sockets: a
    // half-closed connection is not kept going.
    bool clientEnded = false, serverEnded = false;
  };

  int listenFd = -1;
  int wakeFd = -1;
  int port = 0;
  std::thread thread;
  std::atomic<bool> quit{false};

  // Callers set these from their own threads; the relay thread reads them at each decision, so a
  // change can take effect in the middle of a round.
  std::atomic<int> serverPort{0};
  std::atomic<bool> stallToServer{false}, stallToClient{false}, dropping{false}, refusing{false};
  std::atomic<int> opened{0}, open{0}, cutCount{0};
  std::atomic<uint64_t> carriedToServer{0}, carriedToClient{0};

  std::mutex mutex;
  // Guarded by `mutex`; run on the relay thread in the order posted.
  std::deque<std::function<void()>> commands;

  // Relay thread only.
  std::list<Link> links;
  // A pending cutAfter: bytes still to pass in its direction.
  bool armed = false;
  Direction armedDirection = Direction::Both;
  uint64_t armedLeft = 0;

  // The command is queued before the wake-up is written, so a loop woken by that write finds it in
  // the queue.
  void post(std::function<void()> command) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(std::move(command));
    }
    uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof(one));
  }

  // Must run on the relay thread, because it walks and clears the links. Bytes still held are lost
  // with them, a pending cutAfter is forgotten, and the cut is counted even when no link was open.
  void cutAll() {
    if (std::getenv("NIMBRA_PROXY_LOG"))
      std::fprintf(stderr, "proxy: cut %zu links (to server %llu, to client %llu)\n", links.size(),
                   static_cast<unsigned long long>(carriedToServer.load()),
                   static_cast<unsigned long long>(carriedToClient.load()));
    for (Link& link : links) {
      reset(link.client);
      reset(link.server);
    }
    links.clear();
    open = 0;
    armed = false;
    ++cutCount;
  }

  void acceptOne() {
    int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // Counted before any check, so connections that are refused or whose server socket fails at
    // once are included, while `open` rises only for a link that is kept.
    ++opened;
    if (refusing) {
      reset(client);
      return;
    }
    int server = connectTo(serverPort);
    if (server < 0) {
      reset(client);
      return;
    }
    nonBlocking(client);
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (std::getenv("NIMBRA_PROXY_LOG")) std::fprintf(stderr, "proxy: link %d <-> %d\n", client, server);
    Link link;
    link.client = client;
    link.server = server;
    links.push_back(std::move(link));
    ++open;
  }

  // Whether the direction's bytes may move now.
  bool moves(Direction d) const {
    if (dropping) return false;
    // Callers pass ToServer or ToClient; Both would be answered as if it were ToClient.
    return d == Direction::ToServer ? !stallToServer : !stallToClient;
  }

  // How much of `size` may be written in `d` before a pending cut is due.
  size_t allowance(Direction d, size_t size) const {
    if (!armed || (armedDirection != Direction::Both && armedDirection != d)) return size;
    // With 100 bytes left and 300 held, 100 may be sent. If the socket takes 60 of them, the next
    // call allows 40, so a partial write never carries traffic past the mark.
    return static_cast<size_t>(std::min<uint64_t>(size, armedLeft));
  }

  // Writes what `from` holds for `fd`; false when the socket failed.
  // Returns true and sets `cutNow` when a pending cut came due.
  bool flush(int fd, std::string& pending, Direction d, bool& cutNow) {
    while (!pending.empty()) {
      const size_t size = allowance(d, pending.size());
      // `pending` is not empty here, so zero means the armed count is already used up and not one
      // more byte may pass.
      if (size == 0) {
        cutNow = true;
        return true;
      }
      ssize_t n = ::send(fd, pending.data(), size, MSG_NOSIGNAL);
      // A server connection still being made takes its bytes later.
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN;
      // A partial send leaves the rest at the front of the string, in order, for the next pass or
      // a later round.
      pending.erase(0, static_cast<size_t>(n));
      (d == Direction::ToServer ? carriedToServer : carriedToClient) += static_cast<uint64_t>(n);
      if (armed && (armedDirection == Direction::Both || armedDirection == d)) {
        armedLeft -= static_cast<uint64_t>(n);
        if (armedLeft == 0) {
          cutNow = true;
          return true;
        }
      }
    }
    return true;
  }

  // Reads what `fd` has; false at its end or failure.
  bool fill(int fd, std::string& pending) {
    char buffer[65536];
    for (;;) {
      // Checked before each read, so the string can pass kHold by less than one buffer: from
      // 1048575 bytes, a full read of 65536 gives 1114111.
      if (pending.size() >= kHold) return true;
      ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n == 0) return false;
      // Nothing more to read for now is a normal stop; other errors count as the end of that side.
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      // While dropping, bytes are still read and then discarded, so the sender sees them accepted
      // and is not slowed. They never reach flush() and so are not counted as carried.
      if (!dropping) pending.append(buffer, static_cast<size_t>(n));
    }
  }

  // Leaves the Link in the list with both descriptors at -1; the caller must erase it before the
  // next poll.
  void closeLink(Link& link) {
    if (std::getenv("NIMBRA_PROXY_LOG"))
      std::fprintf(stderr, "proxy: close %d <-> %d (%s ended)\n", link.client, link.server,
                   link.clientEnded ? "client" : link.serverEnded ? "server" : "neither");
    // What one side said last (its TLS goodbye, its stream's end) still
    // reaches the other, as far as it goes without waiting.
    bool ignored = false;
    if (link.clientEnded && !link.toServer.empty() && moves(Direction::ToServer))
      (void)flush(link.server, link.toServer, Direction::ToServer, ignored);
    if (link.serverEnded && !link.toClient.empty() && moves(Direction::ToClient))
      (void)flush(link.client, link.toClient, Direction::ToClient, ignored);
    ::close(link.client);
    ::close(link.server);
    link.client = link.server = -1;
    --open;
  }

  void loop() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // send() already suppresses the signal with MSG_NOSIGNAL; the mask covers this thread's other
    // writes, such as log lines to a closed pipe.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!quit) {
      // Rebuilt each round: entry 0 is the listener, entry 1 the wake-up, then two per link in
      // list order, so the first link has entries 2 and 3 and the second 4 and 5.
      std::vector<pollfd> fds;
      fds.push_back({listenFd, POLLIN, 0});
      fds.push_back({wakeFd, POLLIN, 0});
      for (Link& link : links) {
        // Each variable is named after the direction its reads feed: toServerEvents is asked of
        // the client socket, toClientEvents of the server socket.
        short toServerEvents = 0, toClientEvents = 0;
        // The client side: read what goes to the server, write what comes back.
        if (dropping || (!stallToServer && link.toServer.size() < kHold)) toServerEvents |= POLLIN;
        // Writability is asked for only when bytes may go out. An idle socket is nearly always
        // writable, and poll would return at once, round after round.
        if (!link.toClient.empty() && moves(Direction::ToClient)) toServerEvents |= POLLOUT;
        if (dropping || (!stallToClient && link.toClient.size() < kHold)) toClientEvents |= POLLIN;
        if (!link.toServer.empty() && moves(Direction::ToServer)) toClientEvents |= POLLOUT;
        fds.push_back({link.client, toServerEvents, 0});
        fds.push_back({link.server, toClientEvents, 0});
      }
      ::poll(fds.data(), fds.size(), 200);
      // Reading sets the eventfd back to zero, or poll would keep returning. It comes before the
      // queue is taken, so a command posted in between leaves a fresh wake-up for the next round.
      if (fds[1].revents & POLLIN) {
        uint64_t value;
        (void)!::read(wakeFd, &value, sizeof(value));
      }
      std::deque<std::function<void()>> pending;
      {
        // Taking the whole queue in one swap lets the commands run without the lock, so callers of
        // post() do not wait for them.
        std::lock_guard lock(mutex);
        pending.swap(commands);
      }
      for (auto& command : pending) command();
      if (fds[0].revents & POLLIN) acceptOne();

      bool cutNow = false;
      size_t i = 2;
      // A link accepted in this round may have no entries yet. With one link polled, fds has four
      // entries; a second link would start at 4, and the bound leaves it for the next round.
      for (auto it = links.begin(); it != links.end() && i + 1 < fds.size(); i += 2) {
        Link& link = *it;
        const short clientEvents = fds[i].revents, serverEvents = fds[i + 1].revents;
        bool ok = true;
        if (clientEvents & (POLLIN | POLLHUP | POLLERR)) {
          if (!fill(link.client, link.toServer)) link.clientEnded = true;
        }
        if (serverEvents & (POLLIN | POLLHUP | POLLERR)) {
          if (!fill(link.server, link.toClient)) link.serverEnded = true;
        }
        // Tried without looking for POLLOUT, so bytes read just above go on in the same round; a
        // full socket merely answers EAGAIN.
        if (moves(Direction::ToServer) && !link.toServer.empty())
          ok = flush(link.server, link.toServer, Direction::ToServer, cutNow) && ok;
        if (!cutNow && moves(Direction::ToClient) && !link.toClient.empty())
          ok = flush(link.client, link.toClient, Direction::ToClient, cutNow) && ok;
        // The cut waits until after the walk, because cutAll() clears the list that `it` and
        // `link` point into.
        if (cutNow) break;
        if (!ok || link.clientEnded || link.serverEnded) {
          closeLink(link);
          it = links.erase(it);
        } else {
          ++it;
        }
      }
      if (cutNow) cutAll();
    }
    for (Link& link : links) {
      ::close(link.client);
      ::close(link.server);
    }
    links.clear();
  }
};

TcpProxy::TcpProxy(int serverPort) : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.serverPort = serverPort;
  p.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(p.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(p.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(p.listenFd, 16) != 0)
    throw std::runtime_error("tcp proxy: cannot listen");
  // The port was left at zero in bind(), so the kernel chose a free one; getsockname() reads it
  // back for port().
  socklen_t length = sizeof(address);
  ::getsockname(p.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  p.port = ntohs(address.sin_port);
  p.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Started last, since the loop uses both descriptors from its first round.
  p.thread = std::thread([&p] { p.loop(); });
}

TcpProxy::~TcpProxy() {
  // The flag is set before the wake-up, so the loop sees it on waking. The descriptors are closed
  // after the join, because the loop may still be polling them.
  impl_->quit = true;
  uint64_t one = 1;
  (void)!::write(impl_->wakeFd, &one, sizeof(one));
  impl_->thread.join();
  ::close(impl_->listenFd);
  ::close(impl_->wakeFd);
}

int TcpProxy::port() const { return impl_->port; }
void TcpProxy::setServerPort(int serverPort) { impl_->serverPort = serverPort; }

void TcpProxy::cut() {
  impl_->post([p = impl_.get()] { p->cutAll(); });
}

void TcpProxy::cutAfter(Direction direction, uint64_t bytes) {
  impl_->post([p = impl_.get(), direction, bytes] {
    // With zero bytes to wait for, flush() would notice the mark only at the next traffic, so the
    // cut is made here. Otherwise a new call replaces a cut still pending.
    if (bytes == 0) return p->cutAll();
    p->armed = true;
    p->armedDirection = direction;
    p->armedLeft = bytes;
  });
}

void TcpProxy::stall(Direction direction) {
  // Each test excludes the opposite direction, so Both passes the two of them, while ToServer sets
  // the first flag alone.
  if (direction != Direction::ToClient) impl_->stallToServer = true;
  if (direction != Direction::ToServer) impl_->stallToClient = true;
  impl_->post([] {});
}

void TcpProxy::drop() {
  impl_->dropping = true;
  impl_->post([] {});
}

void TcpProxy::resume() {
  impl_->stallToServer = false;
  impl_->stallToClient = false;
  impl_->dropping = false;
  // The empty command just wakes poll. Held bytes had no POLLOUT request during the stall, so
  // without it they could wait out the 200 ms poll time.
  impl_->post([] {});
}

void TcpProxy::refuse() { impl_->refusing = true; }
void TcpProxy::accept() { impl_->refusing = false; }

int TcpProxy::connectionsOpened() const { return impl_->opened; }
int TcpProxy::connectionsOpen() const { return impl_->open; }

uint64_t TcpProxy::bytesCarried(Direction direction) const {
  switch (direction) {
    case Direction::ToServer: return impl_->carriedToServer;
    case Direction::ToClient: return impl_->carriedToClient;
    // Two separate loads: while traffic flows, the sum may not match any single moment.
    case Direction::Both: return impl_->carriedToServer + impl_->carriedToClient;
  }
  return 0;
}

int TcpProxy::cuts() const { return impl_->cutCount; }

std::string TcpProxy::describe() const {
  std::string out;
  std::mutex done;
  std::condition_variable said;
  bool ready = false;
  // Built on the relay thread, because the links and the armed cut belong to it and have no lock.
  impl_->post([&] {
    for (const Impl::Link& link : impl_->links)
      out += "[" + std::to_string(link.client) + "<->" + std::to_string(link.server) + " holds " +
             std::to_string(link.toServer.size()) + " to server, " + std::to_string(link.toClient.size()) +
             " to client]";
    out += impl_->stallToServer || impl_->stallToClient ? " stalled" : "";
    out += impl_->dropping ? " dropping" : "";
    out += impl_->armed ? " armed " + std::to_string(impl_->armedLeft) : "";
    std::lock_guard lock(done);
    ready = true;
    said.notify_one();
  });
  std::unique_lock lock(done);
  said.wait_for(lock, std::chrono::duration<double>(nimbra::test::scaledWait(5)), [&] { return ready; });
  return out;
}

}  // namespace nimbra::test
