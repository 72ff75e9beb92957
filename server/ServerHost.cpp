#include "server/ServerHost.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace nimbra::server {

struct ServerHost::Impl {
  Handler handler;
  HostOptions options;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  int port = 0;
  int listenSocket = -1;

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
    res.set_content(reply.body, reply.contentType);
  }

  bool bind() {
    if (tls())
      http = std::make_unique<httplib::SSLServer>(options.certFile.c_str(),
                                                  options.keyFile.c_str());
    else
      http = std::make_unique<httplib::Server>();
    if (!http->is_valid()) return false;
    install();
    stopping = false;
    listenSocket = -1;
    http->set_socket_options([this](socket_t sock) {
      httplib::default_socket_options(sock);
      listenSocket = sock;
    });
    if (options.port == 0) {
      port = http->bind_to_any_port(options.host);
      if (port <= 0) return false;
    } else {
      if (!http->bind_to_port(options.host, options.port)) return false;
      port = options.port;
    }
    // The library listens with a backlog of 5; a burst of clients (a full
    // request queue connecting at once) would see dropped connection
    // attempts and retry only after a second. A longer backlog fixes that.
    if (listenSocket >= 0) ::listen(listenSocket, SOMAXCONN);
    return true;
  }

  void install() {
    http->new_task_queue = [n = options.threads] {
      return new httplib::ThreadPool(static_cast<size_t>(std::max(1, n)));
    };
    http->set_payload_max_length(512u << 20);
    // Without keep-alive every reply closes its connection, so stopping
    // never waits for idle connections to time out.
    if (!options.keepAlive) http->set_keep_alive_max_count(1);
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

bool ServerHost::start() {
  if (impl_->running) return true;
  if (!impl_->bind()) return false;
  impl_->running = true;
  impl_->thread = std::thread([this] { impl_->http->listen_after_bind(); });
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
  return ok;
}

void ServerHost::stop() {
  if (!impl_->http) return;
  impl_->stopping = true;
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
