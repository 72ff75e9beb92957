// The host under the demo server, spoken to over a raw socket: what a
// client sends on one kept-alive connection gets exactly one answer per
// request, in order, whatever the requests look like.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ServerHost.h"

namespace nimbra::server {
namespace {

struct Answer {
  int status = 0;
  std::string body;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os) { *os << a.status << " \"" << a.body << "\""; }

// Sends `bytes` on one connection, ends the sending side and reads every
// answer until the host closes the connection.
std::vector<Answer> exchange(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  timeval limit{60, 0};  // only against a host that never answers
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string in;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) in.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);

  std::vector<Answer> answers;
  size_t at = 0;
  while (at < in.size()) {
    const size_t headEnd = in.find("\r\n\r\n", at);
    if (headEnd == std::string::npos || in.compare(at, 9, "HTTP/1.1 ") != 0) {
      answers.push_back({-1, in.substr(at)});  // not an answer: shows in the failure
      break;
    }
    Answer a;
    a.status = std::stoi(in.substr(at + 9, 3));
    const std::string head = in.substr(at, headEnd - at);
    size_t length = 0;
    if (const size_t l = head.find("Content-Length: "); l != std::string::npos)
      length = std::stoul(head.substr(l + 16));
    a.body = in.substr(headEnd + 4, length);
    answers.push_back(a);
    at = headEnd + 4 + length;
  }
  return answers;
}

class ServerHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.start()) << host.error(); }
  void TearDown() override { host.stop(); }

  // Answers with the parameters it read.
  ServerHost host{[](const Request& r) {
    return Reply::text("url=" + r.paramOr("url") + " n=" + r.paramOr("n"));
  }};
};

TEST_F(ServerHostTest, EachRequestOnAConnectionGetsExactlyItsOwnAnswer) {
  const std::string second = "GET /page?n=2 HTTP/1.1\r\nHost: h\r\n\r\n";
  struct Case {
    const char* name;
    std::string first;
    std::vector<Answer> answers;
  } cases[] = {
      {"plain", "GET /page?n=1 HTTP/1.1\r\nHost: h\r\n\r\n", {{200, "url= n=1"}, {200, "url= n=2"}}},
      // An avatar's path with its own query, as a parameter: "?" is legal
      // in a query, and the parameter reads as sent.
      {"a query holding \"?\"",
       "GET /downloadpic.do?n=1&url=/downloadpic.do?url%3D/avatars/2.png HTTP/1.1\r\nHost: h\r\n\r\n",
       {{200, "url=/downloadpic.do?url=/avatars/2.png n=1"}, {200, "url= n=2"}}},
      {"a body", "POST /page?n=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nabcde",
       {{200, "url= n=1"}, {200, "url= n=2"}}},
      // What the host cannot read is refused once, and the connection
      // ends: the rest of it cannot be told apart from a next request.
      {"an unreadable request line", "NONSENSE\r\nHost: h\r\nAccept: */*\r\n\r\n", {{400, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(host.port(), c.first + second), c.answers);
  }
}

}  // namespace
}  // namespace nimbra::server
