#pragma once
// Every record a chat engine stored since the log was made, in order, own
// messages marked finished as the server acknowledges them: what a test that
// follows every conversation at once reads (a conversation shows its own
// newest rows only).
#include <memory>
#include <string>
#include <vector>

#include "im/ChatStores.h"
#include "im/MessageData.h"
#include "platform/base/Subscription.h"

namespace nimbra::test {

class RecordLog {
 public:
  explicit RecordLog(im::MessageData& chat) {
    auto records = records_;
    following_ = chat.followRecords({
        .stored = [records](const im::MessageRecord& record) { records->push_back(record); },
        .finished =
            [records](const std::string& table, const std::string& messageId) {
              // An acknowledgement finishes its own message, named by its id.
              for (im::MessageRecord& r : *records)
                if (r.isfromme == "1" && r.detail == messageId &&
                    im::ChatStores::tableId(r.loginid, r.chatType) == table)
                  r.didFinish = im::SendState::sent();
            },
    });
  }
  const std::vector<im::MessageRecord>& records() const { return *records_; }
  void clear() { records_->clear(); }

 private:
  std::shared_ptr<std::vector<im::MessageRecord>> records_ = std::make_shared<std::vector<im::MessageRecord>>();
  platform::Subscription following_;
};

}  // namespace nimbra::test
