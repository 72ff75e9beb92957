#include "server/ServerHost.h"

#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nimbra::server {

namespace {

// Workers made as connections arrive, up to a limit. Each kept-alive
// connection holds one worker for its whole life, so a fixed small pool
// leaves the connections beyond it waiting until another one closes.
class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t most) : most_(std::max<size_t>(1, most)) {}
  ~GrowingPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_.size() < most_) threads_.emplace_back([this] { work(); });
    wake_.notify_one();
  }

  // Runs what is queued, then ends every worker. Called by the listening
  // thread once it accepts no more, so no job comes after.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (shut_) return;
      shut_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return shut_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const size_t most_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool shut_ = false;
};

// Whether `fd` has bytes to read (or its end) within `ms`; false on the
// time-out. With `stop` given, false as soon as that becomes readable too.
bool waitReadable(int fd, int ms, int stop = -1) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, stop >= 0 ? 2 : 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (stop >= 0 && fds[1].revents) return false;
    return true;
  }
}

bool waitWritable(int fd, int ms) {
  pollfd pfd{fd, POLLOUT, 0};
  for (;;) {
    const int n = ::poll(&pfd, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && !(pfd.revents & (POLLERR | POLLHUP | POLLNVAL));
  }
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) return;
  char host[NI_MAXHOST] = {0}, service[NI_MAXSERV] = {0};
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// One accepted connection as the HTTP library reads and writes it. Reads
// are buffered: the library reads the request line and headers a byte at a
// time.
class Connection : public httplib::Stream {
 public:
  Connection(int fd, int readMs, int writeMs) : fd_(fd), readMs_(readMs), writeMs_(writeMs) {}

  // Bytes of the next request already here, read with the last one.
  virtual bool hasBuffered() const { return offset_ < size_ || !line_.empty(); }
  virtual void close() {}

  // Called before each request is read: its first line is looked at.
  void nextRequest() { firstLine_ = true; }
  // Whether the library refused the last request as unreadable. What
  // follows it on the connection (its other header lines, its body) cannot
  // be told apart from a next request, so the connection must end: reading
  // on answered every left-over line with a refusal of its own, and the
  // client took those as the answers to its next requests.
  bool refusedOne() const { return refused_; }

  bool is_readable() const override { return hasBuffered() || waitReadable(fd_, readMs_); }
  bool is_writable() const override { return waitWritable(fd_, writeMs_); }

  ssize_t read(char* ptr, size_t size) override {
    if (firstLine_) {
      firstLine_ = false;
      if (!readRequestLine()) return -1;
    }
    if (!line_.empty()) {
      const size_t n = std::min(size, line_.size() - lineOffset_);
      std::memcpy(ptr, line_.data() + lineOffset_, n);
      lineOffset_ += n;
      if (lineOffset_ == line_.size()) {
        line_.clear();
        lineOffset_ = 0;
      }
      return static_cast<ssize_t>(n);
    }
    if (offset_ < size_) {
      const size_t n = std::min(size, size_ - offset_);
      std::memcpy(ptr, buffer_ + offset_, n);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!is_readable()) return -1;
    const ssize_t n = rawRead(buffer_, sizeof buffer_);
    if (n <= 0) return n;
    offset_ = 0;
    size_ = static_cast<size_t>(n);
    return read(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    static constexpr std::string_view kRefused = "HTTP/1.1 400 ";
    if (std::string_view(ptr, std::min(size, kRefused.size())) == kRefused) refused_ = true;
    if (!is_writable()) return -1;
    return rawWrite(ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 protected:
  virtual ssize_t rawRead(char* ptr, size_t size) {
    for (;;) {
      const ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  virtual ssize_t rawWrite(const char* ptr, size_t size) {
    for (;;) {
      const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  int fd_;
  int readMs_, writeMs_;

 private:
  // Reads the request line whole and escapes each "?" of its query: a
  // query may hold "?" (an avatar's path with its own query, sent as a
  // parameter, does), and the HTTP library refuses any target with more
  // than one. The handler reads the parameter as sent. A line longer than
  // the library takes is passed on as it came, for the library to refuse.
  bool readRequestLine() {
    std::string line;
    char c = 0;
    while (line.size() < kMostRequestLine) {
      if (offset_ == size_) {
        if (!is_readable()) break;
        const ssize_t n = rawRead(buffer_, sizeof buffer_);
        if (n <= 0) break;
        offset_ = 0;
        size_ = static_cast<size_t>(n);
      }
      c = buffer_[offset_++];
      line += c;
      if (c == '\n') break;
    }
    if (line.empty()) return false;
    const size_t target = line.find(' ');
    const size_t query = target == std::string::npos ? target : line.find('?', target);
    const size_t end = query == std::string::npos ? query : line.find(' ', query);
    if (c == '\n' && end != std::string::npos) {
      std::string escaped = line.substr(0, query + 1);
      for (size_t i = query + 1; i < end; ++i) escaped += line[i] == '?' ? std::string("%3F") : std::string(1, line[i]);
      line = escaped + line.substr(end);
    }
    line_ = std::move(line);
    lineOffset_ = 0;
    return true;
  }

  static constexpr size_t kMostRequestLine = 8192;
  char buffer_[16384];
  size_t offset_ = 0, size_ = 0;
  std::string line_;
  size_t lineOffset_ = 0;
  bool firstLine_ = false;
  bool refused_ = false;
};

class TlsConnection : public Connection {
 public:
  TlsConnection(SSL* ssl, int fd, int readMs, int writeMs) : Connection(fd, readMs, writeMs), ssl_(ssl) {}
  ~TlsConnection() override { SSL_free(ssl_); }

  bool hasBuffered() const override { return Connection::hasBuffered() || SSL_pending(ssl_) > 0; }
  void close() override { SSL_shutdown(ssl_); }

 protected:
  // The socket is blocking with send and receive time-outs, so a record
  // that arrives in parts cannot hold a worker for ever.
  ssize_t rawRead(char* ptr, size_t size) override {
    const int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    return n > 0 ? n : (SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
  }
  ssize_t rawWrite(const char* ptr, size_t size) override {
    const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    return n > 0 ? n : -1;
  }

 private:
  SSL* ssl_;
};

// A request line read from memory with nothing after it: the library
// parses the line, then refuses the request for want of its headers
// before any route is looked at. What it answers is dropped.
class RequestLineAlone : public httplib::Stream {
 public:
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, kLine.size() - offset_);
    std::memcpy(ptr, kLine.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string&, int&) const override {}
  void get_local_ip_and_port(std::string&, int&) const override {}
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  static constexpr std::string_view kLine = "GET / HTTP/1.1\r\n";
  size_t offset_ = 0;
};

}  // namespace



namespace {

// The library's server with our own handling of each accepted connection:
// TCP_NODELAY on it (a reply's headers and body go out as separate writes,
// and without it the second waits for the client's delayed
// acknowledgement, 40 ms per kept-alive request); no limit on requests per
// connection; and an idle connection ends as soon as the server stops
// instead of holding stop() up until its keep-alive time runs out.
class HostServer : public httplib::Server {
 public:
  HostServer(SSL_CTX* tls, const HostOptions& options, const std::atomic<bool>& stopping,
             const int& wakeFd)
      : tls_(tls), options_(options), stopping_(stopping), wakeFd_(wakeFd) {}

  // The library makes its table of the request methods when it reads its
  // first request line (a function-local static, Server::parse_request_line)
  // and reads it on every later one. The C++ runtime's once-guard orders
  // the two, but the library checks that guard inline, where
  // ThreadSanitizer cannot see it: a table made by one worker and read by
  // another looked like a data race, in a library built without the
  // sanitizer and without symbols for the functions involved, so that no
  // suppression narrower than the whole library could name it. A line read
  // here, on the thread that goes on to start the listening thread and with
  // it every worker, makes the table before any of them exists.
  void readARequestLineBeforeAnyWorker() {
    RequestLineAlone line;
    bool closed = false;
    (void)process_request(line, true, closed, nullptr);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int readMs = static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    const int writeMs = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    std::unique_ptr<Connection> connection;
    if (tls_) {
      timeval readLimit{read_timeout_sec_, static_cast<suseconds_t>(read_timeout_usec_)};
      timeval writeLimit{write_timeout_sec_, static_cast<suseconds_t>(write_timeout_usec_)};
      ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
      ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &writeLimit, sizeof writeLimit);
      SSL* ssl = SSL_new(tls_);
      if (ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
        connection = std::make_unique<TlsConnection>(ssl, sock, readMs, writeMs);
      } else {
        SSL_free(ssl);
        ERR_clear_error();
      }
    } else {
      connection = std::make_unique<Connection>(sock, readMs, writeMs);
    }
    bool ok = false;
    const int idleMs = static_cast<int>(std::max(0.0, options_.idleTimeout) * 1000);
    while (connection && !stopping_ &&
           (connection->hasBuffered() || waitReadable(sock, idleMs, wakeFd_))) {
      bool closed = false;
      connection->nextRequest();
      ok = process_request(*connection, stopping_ || !options_.keepAlive, closed, nullptr);
      if (!ok || closed || connection->refusedOne()) break;
    }
    if (connection) connection->close();
    connection.reset();
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  SSL_CTX* tls_;
  const HostOptions& options_;
  const std::atomic<bool>& stopping_;
  const int& wakeFd_;
};

}  // namespace

struct ServerHost::Impl {
  Handler handler;
  HostOptions options;
  std::unique_ptr<httplib::Server> http;
  SSL_CTX* tlsContext = nullptr;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> bound{false};
  std::string error;
  int port = 0;
  int listenSocket = -1;
  // Becomes readable when the server stops: idle connections wait on it.
  int wake[2] = {-1, -1};

  ~Impl() {
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
    if (tlsContext) SSL_CTX_free(tlsContext);
  }

  bool tls() const { return !options.certFile.empty() && !options.keyFile.empty(); }
  Request convert(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.target = req.target;
    auto q = req.target.find('?');
    r.path = percentDecode(req.target.substr(0, q), false);
    if (q != std::string::npos) r.query = parseQuery(std::string_view(req.target).substr(q + 1));
    for (const auto& [n, v] : req.headers) r.headers.emplace_back(n, v);
    r.remoteAddr = req.remote_addr;
    r.remotePort = req.remote_port;
    return r;
  }

  void answer(const Request& request, httplib::Response& res) {
    Reply reply;
    try {
      reply = handler(request);
    } catch (const std::exception& e) {
      reply = Reply::withStatus(500, std::string("server error: ") + e.what());
    }
    // Waits in small steps so that stopping the server is never held up.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(reply.delay);
    while (reply.delay > 0 && !stopping && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));

    res.status = reply.status;
    for (const auto& [n, v] : reply.headers) res.set_header(n, v);
    if (reply.failure == Reply::Failure::CloseConnection) {
      // Headers go out, then the provider gives up: the connection closes
      // without a complete body.
      res.set_chunked_content_provider(reply.contentType,
                                       [](size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (reply.pieceSize > 0 || !reply.sized) {
      sendInPieces(reply, res);
      return;
    }
    res.set_content(reply.body, reply.contentType);
  }

  // Writes the body piece by piece, pausing between pieces (in small steps,
  // so that stopping the server is never held up).
  void sendInPieces(Reply& reply, httplib::Response& res) {
    auto body = std::make_shared<const std::string>(std::move(reply.body));
    const size_t piece = reply.pieceSize > 0 ? reply.pieceSize : std::max<size_t>(body->size(), 1);
    const double delay = reply.pieceDelay;
    auto pause = [this, delay] {
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
      while (delay > 0 && !stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (reply.sized) {
      res.set_content_provider(body->size(), reply.contentType,
                               [body, piece, pause](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset > 0) pause();
                                 return sink.write(body->data() + offset, std::min(piece, length));
                               });
      return;
    }
    res.set_chunked_content_provider(reply.contentType, [body, piece, pause](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      if (offset > 0) pause();
      return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
    });
  }

  bool loadTls() {
    tlsContext = SSL_CTX_new(TLS_server_method());
    if (!tlsContext ||
        SSL_CTX_use_certificate_chain_file(tlsContext, options.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tlsContext, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tlsContext) != 1) {
      ERR_clear_error();
      error = "cannot load the certificate " + options.certFile + " or its key " + options.keyFile;
      return false;
    }
    return true;
  }

  bool bind() {
    if (bound) return true;
    error.clear();
    if (tls() && !tlsContext && !loadTls()) return false;
    // A fresh pipe each time: the last stop left the old one readable.
    for (int& fd : wake) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    if (::pipe2(wake, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    auto server = std::make_unique<HostServer>(tlsContext, options, stopping, wake[0]);
    server->readARequestLineBeforeAnyWorker();
    http = std::move(server);
    install();
    stopping = false;
    listenSocket = -1;
    // The library's default options add SO_REUSEPORT, with which a second
    // server on a busy port binds too and the two share its requests
    // silently. SO_REUSEADDR alone still allows a restart while the old
    // connections linger in TIME_WAIT, but not two servers at once.
    http->set_socket_options([this](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listenSocket = sock;
    });
    http->set_tcp_nodelay(true);
    errno = 0;
    if (options.port == 0) {
      port = http->bind_to_any_port(options.host);
    } else {
      port = http->bind_to_port(options.host, options.port) ? options.port : -1;
    }
    if (port <= 0) {
      error = "cannot listen on port " + std::to_string(options.port) + " of " + options.host;
      if (errno != 0) error += std::string(": ") + std::strerror(errno);
      port = 0;
      return false;
    }
    // The library listens with a backlog of 5; a burst of clients (a full
    // request queue connecting at once) would see dropped connection
    // attempts and retry only after a second. A longer backlog fixes that.
    if (listenSocket >= 0) ::listen(listenSocket, SOMAXCONN);
    bound = true;
    return true;
  }

  void install() {
    http->new_task_queue = [n = options.threads] {
      return new GrowingPool(static_cast<size_t>(std::max(1, n)));
    };
    http->set_payload_max_length(512u << 20);
    auto plain = [this](const httplib::Request& req, httplib::Response& res) {
      answer(convert(req), res);
    };
    auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
      Request r = convert(req);
      if (req.is_multipart_form_data()) {
        reader(
            [&](const httplib::MultipartFormData& file) {
              Part p;
              p.name = file.name;
              if (!file.filename.empty()) p.fileName = file.filename;
              p.contentType = file.content_type;
              r.parts.push_back(std::move(p));
              return true;
            },
            [&](const char* data, size_t length) {
              if (!r.parts.empty()) r.parts.back().data.append(data, length);
              return true;
            });
      } else {
        reader([&](const char* data, size_t length) {
          r.body.append(data, length);
          return true;
        });
        auto type = r.header("Content-Type").value_or("");
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) r.form = parseQuery(r.body);
      }
      answer(r, res);
    };
    const std::string all = R"(/.*)";
    http->Get(all, plain);
    http->Options(all, plain);
    http->Post(all, withBody);
    http->Put(all, withBody);
    http->Patch(all, withBody);
    http->Delete(all, withBody);
  }
};

ServerHost::ServerHost(Handler handler, HostOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = std::move(options);
}

ServerHost::~ServerHost() { stop(); }

bool ServerHost::bind() { return impl_->bind(); }

const std::string& ServerHost::error() const { return impl_->error; }

bool ServerHost::start() {
  if (impl_->running) return true;
  if (!impl_->bind()) return false;
  impl_->running = true;
  impl_->thread = std::thread([this] {
    impl_->http->listen_after_bind();
    impl_->bound = false;
  });
  // Returns once the server accepts.
  for (int i = 0; i < 500 && !impl_->http->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

bool ServerHost::run() {
  if (!impl_->bind()) return false;
  impl_->running = true;
  bool ok = impl_->http->listen_after_bind();
  impl_->running = false;
  impl_->bound = false;
  return ok;
}

void ServerHost::stop() {
  if (!impl_->http) return;
  impl_->stopping = true;
  // Wakes the connections waiting for their next request; the pipe stays
  // readable, so one byte reaches them all.
  if (impl_->wake[1] >= 0) {
    const char byte = 0;
    ssize_t ignored = ::write(impl_->wake[1], &byte, 1);
    (void)ignored;
  }
  impl_->http->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->running = false;
}

bool ServerHost::isRunning() const { return impl_->running; }
int ServerHost::port() const { return impl_->port; }
bool ServerHost::isTls() const { return impl_->tls(); }

std::string ServerHost::baseUrl() const {
  return std::string(isTls() ? "https" : "http") + "://" + impl_->options.host + ":" +
         std::to_string(impl_->port);
}


}  // namespace nimbra::server
