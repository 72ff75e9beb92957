#pragma once
// A TCP relay on 127.0.0.1 in front of a server (Prosody on its port): each
// connection a client opens to the relay is carried to the server byte for
// byte, while a test breaks the network between them and the server keeps
// running. The relay cannot read what it carries (the chat stream is TLS);
// it only moves, holds or loses bytes:
//   cut()     closes every carried connection on both sides at once, as a
//             network that dies (a reset, no goodbye);
//   stall()   holds the bytes of one or both directions, the connections
//             staying open, until resume(): a network that hangs;
//   drop()    loses every byte of both directions from now on (the
//             connections stay open) until resume(): a black hole;
//   refuse()  closes each new connection as soon as it is opened, until
//             accept(): a server that cannot be reached.
// A cut can also wait for a moment in the traffic (cutAfter): the relay
// cuts when that many more bytes have passed in a direction, exactly, on
// its own thread, so a test places it mid-burst without timing.
//
// The relay runs on a thread of its own; every call may be made from any
// thread.
#include <cstdint>
#include <memory>
#include <string>

namespace nimbra::test {

class TcpProxy {
 public:
  enum class Direction { ToServer, ToClient, Both };

  // Relays to 127.0.0.1:`serverPort`.
  explicit TcpProxy(int serverPort);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  // The port clients connect to.
  int port() const;
  // Another server port for the connections opened from now on (a server
  // restarted elsewhere).
  void setServerPort(int serverPort);

  void cut();
  // Cuts once `bytes` more bytes have gone in `direction` (counted from
  // this call, over all connections).
  void cutAfter(Direction direction, uint64_t bytes);
  void stall(Direction direction = Direction::Both);
  void drop();
  // Carries bytes again (what a stall held goes on; what a drop lost stays lost).
  void resume();
  void refuse();
  void accept();

  // Connections opened to the relay (refused ones included), and those
  // carried now.
  int connectionsOpened() const;
  int connectionsOpen() const;
  // Bytes carried in a direction so far.
  uint64_t bytesCarried(Direction direction) const;
  // Cuts made (by cut() or a cutAfter that came due).
  int cuts() const;
  // What the relay holds now, for a failing test's message.
  std::string describe() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbra::test
