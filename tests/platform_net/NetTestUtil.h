#pragma once
// Small helpers shared by the HTTP client tests.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "platform/base/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "tests/support/TestEnvironment.h"

namespace nettest {

// Starts `request` directly and pumps the main loop until it ends.
inline platform::HttpResponse run(platform::HttpRequest request, double wait = 10.0) {
  std::optional<platform::HttpResponse> out;
  platform::HttpClient::shared().start(std::move(request),
                                       [&](const platform::HttpRequest&,
                                           const platform::HttpResponse& r) { out = r; });
  EXPECT_TRUE(nimbra::test::waitFor([&] { return out.has_value(); }, wait)) << "request never ended";
  return out.value_or(platform::HttpResponse{});
}

// A loopback port with nothing listening on it.
inline int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace nettest
