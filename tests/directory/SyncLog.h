#pragma once
// What the demo server heard of the directory sync.
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"

namespace nimbra::test {

// The change questions (with `tablename`), in the order they came.
inline std::vector<RecordedRequest> syncQuestions(const TestServer& server) {
  std::vector<RecordedRequest> out;
  for (auto& r : server.requestsTo("client.do", "syncData"))
    if (r.param("tablename")) out.push_back(r);
  return out;
}

// The tables downloaded (`type`), in the order they were asked for.
inline std::vector<std::string> syncDownloads(const TestServer& server) {
  std::vector<std::string> out;
  for (auto& r : server.requestsTo("client.do", "syncData"))
    if (auto type = r.param("type")) out.push_back(*type);
  return out;
}

// The stamp a question sent for each table.
inline std::map<std::string, std::string> stampsOf(const RecordedRequest& question) {
  std::map<std::string, std::string> out;
  std::string table;
  for (const auto& [name, value] : question.query) {
    if (name == "tablename") table = value;
    if (name == "timestamp") out[table] = value;
  }
  return out;
}

}  // namespace nimbra::test
