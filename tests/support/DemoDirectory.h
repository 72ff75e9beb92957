#pragma once
// The demo organisation's directory (the people of server/demo's
// directory.json) in a file of the running test's sandbox, as a client
// that synced it has it: the chat engines know a colleague by it. Two demo
// chat accounts, "privacy" and "disabled", are in no directory: to the
// user, strangers who have a chat account.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "directory/QuelorDBUtils.h"
#include "platform/base/Value.h"
#include "platform/db/DatabaseQueue.h"
#include "server/DemoServer.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {

class DemoDirectory {
 public:
  DemoDirectory() {
    const std::string path = sandboxRoot() + "/demo-directory.sqlite";
    auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
    if (!queue) {
      ADD_FAILURE() << "no directory file at " << path;
      return;
    }
    QuelorDBUtils::setDatabaseProvider([queue, path] { return DirectoryDatabase{queue, path, "demo_"}; });
    if (!QuelorDBUtils::createTable()) ADD_FAILURE() << "the directory's tables were not made";
    std::ifstream file(server::defaultDataDir() + "/directory.json");
    std::stringstream text;
    text << file.rdbuf();
    auto directory = platform::Value::parse(text.str(), nullptr, false);
    if (directory.is_discarded() || !directory.contains("HrmResource")) {
      ADD_FAILURE() << "the demo directory was not read";
      return;
    }
    platform::Value reply = {{"timestamp", "1"}, {"data", directory["HrmResource"]}};
    if (!QuelorDBUtils::insertDataToHrmResource(reply)) ADD_FAILURE() << "the directory did not take the demo's people";
  }
  ~DemoDirectory() { QuelorDBUtils::setDatabaseProvider(nullptr); }
  DemoDirectory(const DemoDirectory&) = delete;
  DemoDirectory& operator=(const DemoDirectory&) = delete;
};

}  // namespace nimbra::test
