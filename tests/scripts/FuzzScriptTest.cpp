// scripts/fuzz: the targets it lists are the registry's, and `all` runs
// every one of them in turn and ends with a table that counts what each run
// found. The fuzz programs here are stand-ins that print what libFuzzer
// prints (building the real ones takes clang and an hour); the real runs
// are the lead's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct ScriptRun {
  int status = -1;
  std::string out;
};

ScriptRun runScript(const std::string& command) {
  ScriptRun r;
  FILE* pipe = nimbra::test::openShell(command, "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  const int status = nimbra::test::closeShell(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string kScript = std::string(NIMBRA_SOURCE_DIR) + "/scripts/fuzz";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The registry's names, as the C++ table spells them.
std::vector<std::string> registered() {
  std::ifstream in(std::string(NIMBRA_SOURCE_DIR) + "/tests/fuzz/Entries.h");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  const auto table = text.find("kTargets[] = {");
  for (size_t at = text.find("{\"", table); at != std::string::npos; at = text.find("{\"", at + 1))
    names.push_back(text.substr(at + 2, text.find('"', at + 2) - at - 2));
  return names;
}

TEST(FuzzScript, ListsEveryRegisteredTarget) {
  const ScriptRun listed = runScript("'" + kScript + "' --list 2>&1");
  ASSERT_EQ(listed.status, 0) << listed.out;
  const auto names = registered();
  EXPECT_EQ(lines(listed.out), names);
  // Among them the two that were once missing from a typed list.
  EXPECT_NE(std::find(names.begin(), names.end(), "chat_body"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "chat_room_list"), names.end());
}

TEST(FuzzScript, AllRunsEveryTargetInTurnAndTabulatesWhatEachFound) {
  const fs::path build = fs::path(nimbra::test::sandboxRoot()) / "build-fuzz";
  fs::create_directories(build / "tests/fuzz");
  const auto names = registered();
  for (const std::string& name : names) {
    std::string body = "#!/usr/bin/env bash\n";
    body += "for a in \"$@\"; do case $a in -artifact_prefix=*) artifacts=${a#-artifact_prefix=};; "
            "-max_total_time=*) seconds=${a#-max_total_time=};; esac; done\n";
    body += "echo \"" + name + " $seconds\" >> '" + (build / "ran").string() + "'\n";
    if (name == "pdf") {
      // Found something: libFuzzer writes the input and stops.
      body += "echo '==1==ERROR: AddressSanitizer: heap-buffer-overflow' >&2\n"
              "echo x > \"${artifacts}crash-0123abcd\"\n"
              "echo 'stat::number_of_executed_units: 77' >&2\nexit 1\n";
    } else if (name == "url") {
      // Could not start at all.
      body += "echo 'cannot open shared object' >&2\nexit 127\n";
    } else if (name == "plist") {
      // A slow input, found by the first run only.
      body += "[ -e \"${artifacts}slow-unit-77aa\" ] || echo x > \"${artifacts}slow-unit-77aa\"\n";
    }
    body += "echo '#4096\tDONE   cov: 321 ft: 654 corp: 10/1Kb exec/s: 100 rss: 50Mb' >&2\n"
            "echo 'stat::number_of_executed_units: 4096' >&2\nexit 0\n";
    const fs::path program = build / "tests/fuzz" / ("fuzz_" + name);
    std::ofstream(program) << body;
    fs::permissions(program, fs::perms::owner_all);
  }
  const ScriptRun all = runScript("NIMBRA_FUZZ_SKIP_BUILD=1 NIMBRA_FUZZ_BUILD_DIR='" + build.string() + "' '" + kScript +
                      "' all 0.5 2>/dev/null");
  EXPECT_NE(all.status, 0) << "targets with findings fail the run";

  // Every target ran once, in the registry's order, for its 30 seconds.
  std::ifstream ranFile(build / "ran");
  std::string ran((std::istreambuf_iterator<char>(ranFile)), std::istreambuf_iterator<char>());
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(name + " 30");
  EXPECT_EQ(lines(ran), expected);

  const auto table = lines(all.out);
  ASSERT_EQ(table.size(), names.size() + 2) << all.out;
  EXPECT_EQ(table[0], "| target | executions | coverage (edges) | features | findings |");
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string& row = table[i + 2];
    EXPECT_EQ(row.rfind("| " + names[i] + " |", 0), 0u) << row;
    if (names[i] == "pdf") {
      EXPECT_EQ(row, "| pdf | 77 | ? | ? | 1 (1 crash) |");
    } else if (names[i] == "url") {
      EXPECT_EQ(row, "| url | 0 | ? | ? | 1 (did not run, exit 127) |");
    } else if (names[i] == "plist") {
      EXPECT_EQ(row, "| plist | 4096 | 321 | 654 | 1 (1 slow-unit) |");
    } else {
      EXPECT_EQ(row, "| " + names[i] + " | 4096 | 321 | 654 | 0 |");
    }
  }
  // The table is kept, and the logs of the runs that found something.
  EXPECT_TRUE(fs::exists(build / "fuzz-table.md"));
  EXPECT_TRUE(fs::exists(build / "logs/pdf.log"));
  EXPECT_FALSE(fs::exists(build / "logs/json_reply.log"));

  // A second run, of two targets, counts only what it found itself: the
  // slow unit the first run of "plist" left is not counted again.
  const ScriptRun again = runScript("NIMBRA_FUZZ_SKIP_BUILD=1 NIMBRA_FUZZ_TARGETS='url plist' NIMBRA_FUZZ_BUILD_DIR='" +
                                    build.string() + "' '" + kScript + "' all 0.5 2>/dev/null");
  EXPECT_EQ(lines(again.out), (std::vector<std::string>{"| target | executions | coverage (edges) | features | findings |",
                                                        "|---|---:|---:|---:|---|",
                                                        "| plist | 4096 | 321 | 654 | 0 |",
                                                        "| url | 0 | ? | ? | 1 (did not run, exit 127) |"}))
      << again.out;
}

}  // namespace
