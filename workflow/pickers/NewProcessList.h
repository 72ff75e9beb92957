#pragma once
// The rows of the new-process picker, without views: the server's answer
// read into type rows (each holding its workflows), the types opened and
// closed in place, and every answer that listed something kept under the
// keyword it was asked with ("orgin" for the full list), so that a search
// made again, or the cleared search field, is served without a request.
//
// A kept list is the very list shown: a type left open stays open when its
// list comes back from the cache.
//
// The list asks the server itself (WorkflowServer::newProcesses): only the
// newest question counts, and a question still out ends with the list.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "workflow/WorkflowServer.h"

namespace nimbra::workflow {

class NewProcessList {
 public:
  using Rows = std::vector<NewProcessRowPtr>;
  using SharedRows = NewProcessRows;
  // The cache key of the full list, and the keyword it is asked with.
  static constexpr const char* kFullList = "orgin";

  NewProcessList() = default;
  ~NewProcessList() { cancel(); }
  NewProcessList(const NewProcessList&) = delete;
  NewProcessList& operator=(const NewProcessList&) = delete;

  // Asks the server for `keyword` ("" for the full list). Its answer is
  // received under the keyword ("orgin" for "") and `done` hears success;
  // a failure leaves the list shown, keeps nothing (the same search asks
  // again) and `done` hears why. A question still out is ended first, and
  // `done` is not heard for a question ended so or once the list is gone.
  void ask(const std::string& keyword, std::function<void(const platform::Result<void>&)> done);
  void cancel();
  bool asking() const { return call_ != 0; }

  // An answer arrived for `keyWord` (the sent keyword, or "orgin"): it
  // becomes the shown list, all types closed, and is kept when it lists
  // something.
  void receive(const std::string& keyWord, NewProcessRows answer);

  // The search button with the field's text: a kept list is shown at once
  // (nullopt); otherwise the keyword to ask the server for. The list shown
  // stays until the answer comes.
  std::optional<std::string> search(const std::string& text);
  // The field's text changed: only an emptied field acts. The full list
  // comes back from the cache (nullopt), or "" is answered: ask for it
  // again. Typing asks nothing.
  std::optional<std::string> textChanged(const std::string& text);

  // A tap on a row.
  struct Expanded {
    std::vector<int> inserted;  // rows added below the type
  };
  struct Collapsed {
    std::vector<int> deleted;  // rows taken away, at the places they had
  };
  struct OpenWorkflow {
    std::string url;  // the entry's "url", as received
  };
  struct Nothing {};
  using Tap = std::variant<Nothing, Expanded, Collapsed, OpenWorkflow>;
  Tap tap(int row);

  const Rows& rows() const;
  bool isCached(const std::string& keyWord) const;

 private:
  void collapse(const Rows& entries, std::vector<int>& deleted);

  SharedRows shown_;
  std::vector<std::pair<std::string, SharedRows>> kept_;
  WorkflowServer server_;
  uint64_t call_ = 0, serial_ = 0;
  platform::WeakPtrFactory<NewProcessList> weakFactory_{this};
};

}  // namespace nimbra::workflow
