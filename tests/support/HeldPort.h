#pragma once
// A loopback port kept for one test's servers while they come and go.
//
// Tests whose server runs in turn in several processes (a child killed, the
// client started again over its files) need the same port in each: the
// stored files name the server's address. A port picked once and left free
// between two servers can be handed by the kernel to any other program
// asking for a free port (another test's server, at dozens at once), and
// the next server cannot bind it. Held here, the port is bound and never
// listened on: the kernel gives it to no program asking for a free port,
// while a server that allows address reuse, as ours do, binds and listens
// on it in turn. The hold ends with the object.
namespace nimbra::test {

class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  // The port; 0 when no port could be had.
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace nimbra::test
