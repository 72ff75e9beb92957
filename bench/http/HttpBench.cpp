// The HTTP path against plain libcurl, both talking to the same local
// server in the same run: sequential GETs, GETs 100 at a time, a 20 MB
// download, and a download-cache hit against reading the same bytes from a
// file. Product and floor take turns round by round (the order flips every
// round), so a machine that gets busier or quieter weighs on both alike.
//
//   build/bench/http/bench_http [rounds] [part]
//
// `part` (sequential, wide, download, hit, lookup) runs that part alone,
// for profiling.
//
// Each line gives the per-operation median and min–max over the rounds for
// the product and the floor, the ratio of the medians, and the processor
// time per operation of each (on a busy machine the wall time also holds
// the wait for threads to be scheduled); the last line says whether the
// aims are met.
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_http: %s\n", what.c_str());
  std::exit(1);
}

// A small keep-alive HTTP/1.1 server: one thread per connection, each reply
// written with one call, no Nagle delay. It ignores Accept-Encoding, so the
// product and the floor move the same bytes and only the clients differ.
class BenchServer {
 public:
  BenchServer(std::string small, std::string big) : small_(std::move(small)), big_(std::move(big)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("cannot bind");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, SOMAXCONN);
    std::thread([this] { acceptLoop(); }).detach();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void acceptLoop() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections;
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::thread([this, c] { serve(c); }).detach();
    }
  }
  void serve(int c) {
    std::string in;
    char buf[8192];
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) {
          ::close(c);
          return;
        }
        in.append(buf, static_cast<size_t>(n));
      }
      const bool big = in.compare(0, 8, "GET /big") == 0;
      in.erase(0, end + 4);
      const std::string& body = big ? big_ : small_;
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " +
                         std::string(big ? "application/octet-stream" : "application/json") +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      iovec parts[2] = {{head.data(), head.size()}, {const_cast<char*>(body.data()), body.size()}};
      size_t left = head.size() + body.size();
      int index = 0;
      while (left > 0) {
        ssize_t n = ::writev(c, parts + index, 2 - index);
        if (n <= 0) {
          ::close(c);
          return;
        }
        left -= static_cast<size_t>(n);
        size_t moved = static_cast<size_t>(n);
        while (index < 2 && moved >= parts[index].iov_len) moved -= parts[index++].iov_len;
        if (index < 2) {
          parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + moved;
          parts[index].iov_len -= moved;
        }
      }
    }
  }

  std::string small_, big_;
  int fd_ = -1;

 public:
  std::atomic<int> connections{0};

 private:
  int port_ = 0;
};

// ---------------------------------------------------------------- floor: plain libcurl multi

struct Sink {
  CURL* easy = nullptr;
  std::string body;
};

// Like the product, a body of known length goes into one buffer.
size_t sink(char* data, size_t size, size_t count, void* userp) {
  auto* s = static_cast<Sink*>(userp);
  if (s->body.empty()) {
    curl_off_t length = -1;
    curl_easy_getinfo(s->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) s->body.reserve(static_cast<size_t>(length));
  }
  s->body.append(data, size * count);
  return size * count;
}

struct PlainCurl {
  CURLM* multi = curl_multi_init();
  std::vector<CURL*> handles;
  std::vector<Sink> bodies;

  explicit PlainCurl(size_t width) : handles(width), bodies(width) {
    // The same connection cache as the product's: the floor is the best
    // plain libcurl does, not its defaults.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 200L);
    for (size_t i = 0; i < width; ++i) {
      handles[i] = curl_easy_init();
      bodies[i].easy = handles[i];
      curl_easy_setopt(handles[i], CURLOPT_WRITEFUNCTION, &sink);
      curl_easy_setopt(handles[i], CURLOPT_WRITEDATA, &bodies[i]);
      curl_easy_setopt(handles[i], CURLOPT_PRIVATE, reinterpret_cast<void*>(i));
    }
  }
  ~PlainCurl() {
    for (CURL* e : handles) curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
  }

  // `count` GETs of `url`, at most `width` at once; returns the bytes read.
  size_t run(const std::string& url, int count) {
    int issued = 0, done = 0;
    size_t bytes = 0;
    auto issue = [&](size_t i) {
      curl_easy_setopt(handles[i], CURLOPT_URL, url.c_str());
      curl_multi_add_handle(multi, handles[i]);
      ++issued;
    };
    for (size_t i = 0; i < handles.size() && issued < count; ++i) issue(i);
    while (done < count) {
      int still = 0;
      curl_multi_perform(multi, &still);
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        if (m->data.result != CURLE_OK) fail("the floor's request failed");
        void* p = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &p);
        size_t i = reinterpret_cast<size_t>(p);
        curl_multi_remove_handle(multi, m->easy_handle);
        bytes += bodies[i].body.size();
        // A fresh buffer per reply, as a client that hands replies on has.
        std::string().swap(bodies[i].body);
        ++done;
        if (issued < count) issue(i);
      }
      if (done < count) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    return bytes;
  }
};

// ---------------------------------------------------------------- product

size_t productSequential(const std::string& url, int count) {
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    bool ended = false;
    platform::HttpClient::shared().start(platform::HttpRequest::get(url),
                                         [&](const platform::HttpRequest&, const platform::HttpResponse& r) {
                                           if (!r.ok()) fail("a product request failed: " + r.errorMessage);
                                           bytes += r.body.size();
                                           ended = true;
                                         });
    if (!platform::MainLoop::shared().runUntil([&] { return ended; }, 30.0)) fail("a request never ended");
  }
  return bytes;
}

size_t productQueued(const std::string& url, int count, int width) {
  platform::RequestQueue queue(width);
  size_t bytes = 0;
  int done = 0;
  for (int i = 0; i < count; ++i) {
    platform::HttpRequest rq = platform::HttpRequest::get(url);
    rq.timeout = 60;
    queue.add(std::move(rq), [&](const platform::HttpRequest&, const platform::HttpResponse& r) {
      if (!r.ok()) fail("a product request failed: " + r.errorMessage);
      bytes += r.body.size();
      ++done;
    });
  }
  if (!platform::MainLoop::shared().runUntil([&] { return done == count; }, 120.0))
    fail("the queue never emptied");
  return bytes;
}

// ---------------------------------------------------------------- rounds and figures

struct Figures {
  std::vector<double> product, floor;  // seconds per operation, one per round
  // Processor time of the whole process (server included) per operation:
  // what the work costs, apart from waiting for threads to be scheduled.
  std::vector<double> productCpu, floorCpu;
  // Connections the server accepted while each side ran, over all rounds:
  // a client that reuses its connections opens none after the warm-up.
  int productConnections = 0, floorConnections = 0;
};

// The bench server's count of accepted connections.
const std::atomic<int>* gConnections = nullptr;

double cpuNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string timeText(double seconds) {
  char buf[32];
  if (seconds < 1e-3) std::snprintf(buf, sizeof buf, "%.1f us", seconds * 1e6);
  else std::snprintf(buf, sizeof buf, "%.2f ms", seconds * 1e3);
  return buf;
}

// Prints one line and returns the ratio of the medians.
double report(const char* name, const Figures& f) {
  auto [pmin, pmax] = std::minmax_element(f.product.begin(), f.product.end());
  auto [fmin, fmax] = std::minmax_element(f.floor.begin(), f.floor.end());
  const double ratio = median(f.product) / median(f.floor);
  std::printf("%-22s product %9s (%s – %s)  floor %9s (%s – %s)  ratio %.2fx  [cpu %s / %s, new connections %d / %d]\n", name,
              timeText(median(f.product)).c_str(), timeText(*pmin).c_str(), timeText(*pmax).c_str(),
              timeText(median(f.floor)).c_str(), timeText(*fmin).c_str(), timeText(*fmax).c_str(), ratio,
              timeText(median(f.productCpu)).c_str(), timeText(median(f.floorCpu)).c_str(), f.productConnections,
              f.floorConnections);
  std::fflush(stdout);
  return ratio;
}

// One round: product and floor once each, in the order given; times per
// operation.
void round(bool wanted, Figures& f, bool productFirst, int operations, const std::function<void()>& product,
           const std::function<void()>& floor) {
  if (!wanted) return;
  auto time = [operations](const std::function<void()>& work, std::vector<double>& wall,
                           std::vector<double>& cpu, int& connections) {
    const int connectionsBefore = gConnections->load();
    auto start = Steady::now();
    const double cpuStart = cpuNow();
    work();
    wall.push_back(secondsSince(start) / operations);
    cpu.push_back((cpuNow() - cpuStart) / operations);
    connections += gConnections->load() - connectionsBefore;
  };
  if (productFirst) {
    time(product, f.product, f.productCpu, f.productConnections);
    time(floor, f.floor, f.floorCpu, f.floorConnections);
  } else {
    time(floor, f.floor, f.floorCpu, f.floorConnections);
    time(product, f.product, f.productCpu, f.productConnections);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const char* part) { return only.empty() || only == part; };
  char pattern[] = "/tmp/nimbra-bench-http-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  platform::fs::setHome(home);
  platform::MainLoop::shared().bindToCurrentThread();
  curl_global_init(CURL_GLOBAL_ALL);

  // A list reply of the size screens ask for (about 8 KB of JSON) and a
  // 20 MB file.
  std::string small = "{\"list\":[";
  for (int i = 0; i < 80; ++i) small += "{\"id\":" + std::to_string(i) + ",\"title\":\"Request for leave " + std::to_string(i) + "\",\"creator\":\"Zhang San\"},";
  small.back() = ']';
  small += "}";
  std::string big(20u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
  BenchServer server(small, big);
  gConnections = &server.connections;
  const std::string smallUrl = server.url("/small.do"), bigUrl = server.url("/big.bin");

  PlainCurl single(1), wide(100);
  // Warm up both: connections made, code paths paged in.
  productSequential(smallUrl, 50);
  productQueued(smallUrl, 300, 100);
  single.run(smallUrl, 50);
  wide.run(smallUrl, 300);

  constexpr int kSequential = 200, kWide = 1000, kDownloads = 1, kHits = 200;
  Figures sequential, width100, download, cacheHit, cacheLookup;

  // The cache: one stored copy of the list reply, fresh for the whole run.
  const std::string cachedUrl = server.url("/cached.do");
  platform::HttpResponse stored;
  stored.status = 200;
  stored.body = small;
  stored.headers = {{"Content-Type", "application/json"}, {"ETag", "\"v1\""}};
  if (!platform::DownloadCache::shared().store(cachedUrl, stored, 1e9, platform::CacheStorage::Lasting))
    fail("cannot store the cached copy");
  const std::string bodyFile = *platform::DownloadCache::shared().pathToCachedBody(cachedUrl);
  auto readPlain = [&] {
    std::ifstream in(bodyFile, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str().size() != small.size()) fail("the plain read came short");
  };

  for (int r = 0; r < rounds; ++r) {
    const bool productFirst = r % 2 == 0;
    round(wanted("sequential"), sequential, productFirst, kSequential, [&] { productSequential(smallUrl, kSequential); },
          [&] { single.run(smallUrl, kSequential); });
    round(wanted("wide"), width100, productFirst, kWide, [&] { productQueued(smallUrl, kWide, 100); },
          [&] { wide.run(smallUrl, kWide); });
    round(wanted("download"), download, productFirst, kDownloads,
          [&] {
            for (int i = 0; i < kDownloads; ++i) {
              platform::HttpRequest rq = platform::HttpRequest::get(bigUrl);
              rq.timeout = 60;
              bool ended = false;
              platform::HttpClient::shared().start(rq, [&](const platform::HttpRequest&, const platform::HttpResponse& res) {
                if (!res.ok() || res.body.size() != big.size()) fail("the download failed: " + res.errorMessage);
                ended = true;
              });
              if (!platform::MainLoop::shared().runUntil([&] { return ended; }, 60.0)) fail("the download never ended");
            }
          },
          [&] { single.run(bigUrl, kDownloads); });
    round(wanted("hit"), cacheHit, productFirst, kHits,
          [&] {
            for (int i = 0; i < kHits; ++i) {
              platform::HttpRequest rq = platform::HttpRequest::get(cachedUrl);
              rq.cachePolicy = platform::kCacheUseFresh;
              bool ended = false;
              platform::HttpClient::shared().start(rq, [&](const platform::HttpRequest&, const platform::HttpResponse& res) {
                if (!res.fromCache || res.body.size() != small.size()) fail("the cache did not answer");
                ended = true;
              });
              if (!platform::MainLoop::shared().runUntil([&] { return ended; }, 10.0)) fail("a cache hit never ended");
            }
          },
          [&] { for (int i = 0; i < kHits; ++i) readPlain(); });
    round(wanted("lookup"), cacheLookup, productFirst, kHits,
          [&] {
            for (int i = 0; i < kHits; ++i)
              if (!platform::DownloadCache::shared().cachedResponse(cachedUrl)) fail("the lookup missed");
          },
          [&] { for (int i = 0; i < kHits; ++i) readPlain(); });
  }

  std::printf("bench_http: %d rounds, product and floor interleaved; time per operation\n", rounds);
  auto figure = [](const char* name, const Figures& f) { return f.product.empty() ? 0.0 : report(name, f); };
  const double seq = figure("sequential GET", sequential);
  const double wideRatio = figure("GET, 100 at a time", width100);
  const double dl = figure("20 MB download", download);
  const double hit = figure("cache hit (request)", cacheHit);
  const double lookup = figure("cache lookup (direct)", cacheLookup);
  if (sequential.product.empty() || width100.product.empty()) {
    std::printf("bench_http summary: part \"%s\" only; the aims need the sequential and wide parts\n",
                only.c_str());
    std::_Exit(0);
  }
  const bool met = seq <= 3.0 && wideRatio <= 1.3;
  std::printf("bench_http summary: sequential %.2fx (aim <= 3x), width 100 %.2fx (aim <= 1.3x): %s; "
              "20 MB download %.2fx, cache hit %.2fx / lookup %.2fx of a plain file read\n",
              seq, wideRatio, met ? "aims met" : "aims NOT met", dl, hit, lookup);
  std::printf("bench_http: the server accepted %d connections in all\n", server.connections.load());
  (void)platform::fs::remove(home);
  std::fflush(stdout);
  std::_Exit(0);  // the client's network thread lives for the process
}
