#pragma once
// The demo server of --demo, in the client's process on a loopback port
// with the bundled demo data. Its address is saved as the client's server
// when none is configured yet (or the one configured is an earlier demo's),
// so the login screen shows it.
#include <memory>
#include <string>

namespace nimbra::server {
class DemoServer;
}

namespace nimbra::app {

class DemoRun;
struct DemoRunEnd {
  void operator()(DemoRun* run) const;
};
using DemoHandle = std::unique_ptr<DemoRun, DemoRunEnd>;
// Null when it could not start.
DemoHandle startDemoServer();
// What to tell the person: the address and the demo accounts.
std::string demoGreeting(DemoRun& demo);
// The demo server itself, for what a test reads of it (the files it was
// sent, through server/DemoUploads.h).
const server::DemoServer& demoServer(const DemoRun& demo);

// runProgram's DemoStart: starts the demo and prints the greeting; null
// when it did not start (the reason printed).
std::shared_ptr<void> startDemoForProgram();

}  // namespace nimbra::app
