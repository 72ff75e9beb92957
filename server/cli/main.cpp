// nimbra-demo-server: the demo OA server on the command line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "server/DemoDirectory.h"
#include "server/DemoRoomFiles.h"
#include "server/DemoServer.h"
#include "server/ServerHost.h"

namespace {
// The demo keeps its state in memory only, so there is nothing to save: end
// at once rather than wait for idle keep-alive connections to time out.
void onSignal(int) {
  // Only write and _exit are used because a signal can interrupt any code, even stdio holding its
  // lock. _exit runs no destructors and flushes no stdio buffers. The size leaves out the closing
  // null.
  static const char message[] = "nimbra-demo-server: stopped\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  ::_exit(0);
}
void usage() {
  std::fprintf(stderr,
               "usage: nimbra-demo-server [--host 127.0.0.1] [--port 8080 (0: any free port)] [--data DIR]\n"
               "       [--cert FILE --key FILE] [--directory-people N] [--room-files FILE]\n"
               "  --directory-people N  answers the directory sync with a generated organisation of N people\n"
               "                        in N/20 departments instead of the data folder's directory.json\n"
               "  --room-files FILE     keeps the chat rooms' shared files in FILE, which the demo chat server\n"
               "                        reads (its nimbra_room_files); in memory only without it\n");
}
}  // namespace

int main(int argc, char** argv) {
  nimbra::server::HostOptions options;
  options.port = 8080;
  std::string dataDir = nimbra::server::defaultDataDir();
  int directoryPeople = 0;
  std::string roomFiles;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances the loop's own `i`, so the value is not read as an option afterwards. Whatever
    // follows is taken, even text starting with "--"; with nothing left the program ends with
    // status 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") options.port = std::atoi(next().c_str());
    else if (arg == "--host") options.host = next();
    else if (arg == "--data") dataDir = next();
    else if (arg == "--cert") options.certFile = next();
    else if (arg == "--key") options.keyFile = next();
    else if (arg == "--directory-people") directoryPeople = std::atoi(next().c_str());
    else if (arg == "--room-files") roomFiles = next();
    else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }
  // Tested after the loop, so only the last --port given counts; 0 passes, as it asks for a free
  // port.
  if (options.port < 0 || options.port > 65535) {
    std::fprintf(stderr, "bad port\n");
    return 2;
  }
  if (directoryPeople < 0) {
    std::fprintf(stderr, "bad number of people\n");
    return 2;
  }
  nimbra::server::DemoServer demo(dataDir);
  // Both settings are applied before the host exists, so no request can arrive halfway through
  // them. With 0 people the generator is not called.
  if (directoryPeople > 0) nimbra::server::generateDirectory(demo, directoryPeople);
  if (!roomFiles.empty()) nimbra::server::setRoomFilesPath(demo, roomFiles);
  // Only a warning: the server still starts without the config.
  if (demo.data("config").is_null())
    std::fprintf(stderr, "warning: no config.json in %s\n", dataDir.c_str());
  // The handler holds `demo` by reference. `demo` is declared first and so destroyed after `host`,
  // which keeps the reference valid for as long as the host can call it.
  nimbra::server::ServerHost host(
      [&demo](const nimbra::server::Request& r) { return demo.handle(r); }, options);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // Bound before anything is printed, so a taken port fails here and
  // "--port 0" can say which port it got.
  if (!host.bind()) {
    std::fprintf(stderr, "nimbra-demo-server: %s\n", host.error().c_str());
    return 1;
  }
  // The port comes from the host, since options.port is still 0 when any free port was asked for.
  std::printf("nimbra-demo-server: serving %s on %s://%s:%d/\n", dataDir.c_str(),
              options.certFile.empty() ? "http" : "https", options.host.c_str(), host.port());
  // Output to a pipe or file is buffered, run() blocks, and onSignal leaves without flushing, so a
  // script waiting for this line would otherwise not see it.
  std::fflush(stdout);
  // Already bound, so this goes straight to answering and holds the main thread. A stop by signal
  // ends the process inside onSignal and does not return here.
  if (!host.run()) {
    std::fprintf(stderr, "nimbra-demo-server: stopped listening on port %d\n", host.port());
    return 1;
  }
  return 0;
}
