#pragma once
// The rooms' shared files of a test: where the in-process demo server
// writes them and the test's Prosody reads them, and the room page as the
// shared-files page's host, recording what it was asked.
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"

namespace nimbra::test {

// A file in the running test's sandbox.
std::string roomFilesPath();

// Every request in `calls`, in order ("upDateGroupfilesInfo",
// "deleteGroupFiles <file id>").
class RecordingShareFilesHost : public chat::ShareFilesHost {
 public:
  void upDateGroupfilesInfo() override { calls.push_back("upDateGroupfilesInfo"); }
  platform::Result<void> deleteGroupFiles(const std::string& fileId, DeletionEnded ended) override {
    calls.push_back("deleteGroupFiles " + fileId);
    if (refusal) return *refusal;
    deletions.push_back(std::move(ended));
    return platform::success();
  }
  std::vector<std::string> calls;
  // The ends of the deletions sent, in order, for the test to call.
  std::vector<DeletionEnded> deletions;
  // What a delete answers (none: it was sent).
  std::optional<platform::Error> refusal;
};

}  // namespace nimbra::test
