/*
 * Opens a SQLite file for each directory test and points the static QuelorDBUtils at it. SetUp
 * registers the provider before it creates the tables, because createTable() takes no database and
 * finds it through that provider. TearDown removes the provider, so a later test does not inherit
 * this file. Tests go through QuelorDBUtils, while the helpers read the same queue with plain SQL.
 */
#pragma once
// A real directory database file in the test's sandbox, wired into the store
// the way the central session wires the active server's file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra::test {

class DirectoryTest : public ::testing::Test {
 protected:
  static constexpr const char* kServer = "10.1.2.3_8080";

  void SetUp() override {
    folder = platform::fs::join(platform::fs::join(platform::fs::documentsDir(), "PersistStore"), kServer);
    path = platform::fs::join(folder, std::string(kServer) + "_db.sqlite");
    // A failed open becomes null, so the assertion below ends the set-up before anything uses the
    // queue.
    queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
    ASSERT_TRUE(queue);
    wire();
    ASSERT_TRUE(QuelorDBUtils::createTable());
  }
  void TearDown() override { QuelorDBUtils::setDatabaseProvider(nullptr); }

  void wire() {
    // Local copies let the provider hold its own share of the queue instead of a pointer to the
    // fixture.
    auto q = queue;
    auto p = path;
    QuelorDBUtils::setDatabaseProvider([q, p] { return DirectoryDatabase{q, p, kServer}; });
  }
  void select(std::set<std::string> ids) {
    QuelorDBUtils::setSelectionCheck([ids](const std::string& id) { return ids.count(id) > 0; });
  }

  // One column of every row of a statement, as text ("NULL" for NULL).
  std::vector<std::string> column(const std::string& sql, const platform::SqlValues& values = {}) {
    std::vector<std::string> out;
    queue->inDatabase([&](platform::Db& db) {
      auto result = db.query(sql, values);
      EXPECT_TRUE(result.ok) << sql << ": " << result.error;
      for (const auto& row : result) out.push_back(row.at(0).isNull() ? "NULL" : row.at(0).toText());
    });
    return out;
  }
  std::string stamp(const std::string& table) {
    auto v = column("SELECT syncLastTime FROM SyncInfo WHERE syncType = ? AND syncServer = ?", {table, kServer});
    // A missing or repeated row gives text such as "<0 rows>", which no real stamp equals.
    return v.size() == 1 ? v[0] : "<" + std::to_string(v.size()) + " rows>";
  }
  bool tableExists(const std::string& table) {
    bool exists = false;
    queue->inDatabase([&](platform::Db& db) { exists = db.tableExists(table); });
    return exists;
  }

  std::string folder, path;
  std::shared_ptr<platform::DatabaseQueue> queue;
};

}  // namespace nimbra::test
