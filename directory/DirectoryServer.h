#pragma once
// The directory sync's calls of the OA server.
//
//   changes   GET client.do?method=… the change question (DirectorySyncPlan.h,
//             changeQuestion): which of the eight tables changed since the
//             stamps the phone keeps
//   table     GET client.do, one table's download (tableDownload): only its
//             request is made here; the file comes through SyncDownloads,
//             shared with the organisation sync of the same login
//
// Both go without the language header, with the request time-out of the
// settings and the certificate policy of the address, the session key a
// marked parameter (renewed and replayed once by ServerCall when the
// server answers "005"). The change question ends once, on the main
// thread, with the answer read (directory_sync::ChangeAnswer) or the failure in the
// user's words (core/FailureWords.h); an answer the run cannot read is a
// failure too. A cancelled call ends with Cancelled.
//
// The object keeps the ids of its calls: cancelAll() (and its destruction)
// ends them. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/ServerCall.h"
#include "directory/DirectorySyncPlan.h"
#include "platform/base/Result.h"

namespace nimbra {

class DirectoryServer {
 public:
  using ChangesDone = std::function<void(platform::Result<directory_sync::ChangeAnswer>)>;

  DirectoryServer() = default;
  ~DirectoryServer();
  DirectoryServer(const DirectoryServer&) = delete;
  DirectoryServer& operator=(const DirectoryServer&) = delete;

  // The requests, as they go out. `stamps`: table name -> stored stamp.
  static ServerRequest changesRequest(const std::map<std::string, std::string>& stamps);
  static ServerRequest tableRequest(const std::string& table);

  // Asks which tables changed; returns the call's id.
  uint64_t changes(const std::map<std::string, std::string>& stamps, ChangesDone done);

  // Ends the calls still out (their completions hear "cancelled").
  void cancelAll();
  size_t pending() const { return calls_->size(); }

 private:
  std::shared_ptr<std::set<uint64_t>> calls_ = std::make_shared<std::set<uint64_t>>();
};

}  // namespace nimbra
