#pragma once
// A directory of Chinese names for the benchmarks that search people
// (bench_search, bench_speech): the names, the server's people reply, a
// sandbox whose store holds them and the client's list of all people made
// from it (with its search index), and the timing helpers those benchmarks
// share.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "bench/support/BenchBasics.h"
#include "bench/support/DirectoryUnits.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/PersonLists.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"

namespace nimbra::bench {

// Stops the benchmark `bench` with what it could not do.
inline void need(bool ok, const char* bench, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: could not %s\n", bench, what);
  std::exit(2);
}

// Two or three characters, as most names are: 20 surnames, 40 given names.
inline std::string personName(int i) {
  static const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                          "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
  static const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟",
                                       "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "鹏",
                                       "辉", "建", "文", "斌", "宇", "浩", "凯", "健", "俊", "帆", "帅", "旭"};
  std::string name = std::string(kSurnames[i % 20]) + kGiven[(i / 20) % 40];
  if (i % 4) name += kGiven[(i / 800) % 40];
  return name;
}

// The server's people reply: every person in a department, with a mobile
// number; two in three with the server's initials (the rest are made from
// the name when stored).
inline std::string peopleReplyText(int people) {
  const int departments = std::max(1, people / 20);
  std::string t;
  t.reserve(static_cast<size_t>(people) * 400);
  t += R"({"timestamp":"2026-03-01 10:00:00","data":[)";
  for (int i = 0; i < people; ++i) {
    const int dept = i % departments + 1;
    if (i) t += ',';
    t += R"({"ID":)" + std::to_string(i + 1) + R"(,"showorder":")" + std::to_string(i % 50) + '"';
    t += R"(,"Name":")" + personName(i) + '"';
    if (i % 3 != 0) t += R"(,"PYName":")" + QuelorDBUtils::initialsOfName(personName(i)).value_or("") + '"';
    t += R"(,"DepartmentID":)" + std::to_string(dept) + R"(,"DepartmentName":"Department )" + std::to_string(dept) + '"';
    t += R"(,"SubCompanyID":)" + std::to_string(dept % 50 + 1);
    t += R"(,"mobile":"13)" + std::to_string(800000000 + i * 7) + R"(","loginid":"user)" + std::to_string(i) + "\"}";
  }
  t += "]}";
  return t;
}

// A fresh sandbox (its root returned) whose directory holds `people` people,
// listed as the client lists them: NetAccess's list of all people, with its
// search index.
inline std::string sandboxWithPeople(const char* bench, int people) {
  std::string pattern = std::string("/tmp/nimbra-") + bench + "-XXXXXX";
  const char* root = mkdtemp(pattern.data());
  need(root != nullptr, bench, "make a sandbox");
  platform::fs::setHome(root);
  platform::MainLoop::shared().bindToCurrentThread();
  Session& data = Session::current();
  data.settings().setServerIP("bench.example");
  data.settings().setServerPort("80");
  data.login().setLoginID("bench");
  data.initDB();
  app::wireServices();
  need(QuelorDBUtils::createTable().ok(), bench, "create the tables");
  const char* failed = storeDirectoryUnits(std::max(1, people / 20));
  need(failed == nullptr, bench, failed ? failed : "");
  need(QuelorDBUtils::insertDataToHrmResourceText(peopleReplyText(people)).ok(), bench, "store the people");
  NetAccess& net = NetAccess::sharedNetAccess();
  net.reset();
  nimbra::PersonLists::sharedInstance()->getOrgArraAndPersonArrayFromCache(false);
  need(net.waitForJobs(600), bench, "list the people");
  need(nimbra::PersonLists::sharedInstance()->allPersonArray()->size() == static_cast<size_t>(people), bench, "list everyone");
  need(nimbra::PersonLists::sharedInstance()->allPersonIndex() != nullptr, bench, "have the list's search index");
  return root;
}

inline double millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Round `round` of a measurement and its floor, taking turns at going first.
inline void inTurns(int round, const std::function<void()>& measured, const std::function<void()>& floor) {
  if (round % 2) {
    floor();
    measured();
  } else {
    measured();
    floor();
  }
}

inline std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

}  // namespace nimbra::bench
