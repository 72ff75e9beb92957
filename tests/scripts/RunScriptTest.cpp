// scripts/run in a planted tree where the package check, cmake and the
// client only say what they were asked: the steps come in order, each told
// before it starts, the demo server is built with the client, the client is
// started with --demo and the person's options, and --help starts nothing.
// (The chat server beside the demo is left out here: NIMBRA_NO_CHAT=1.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcesses.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;  // stdout and stderr together
};

void plant(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  fs::permissions(file, fs::perms::owner_all);
}

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(nimbra::test::sandboxRoot()) / "tree";
    fs::create_directories(root_ / "scripts");
    fs::copy_file(NIMBRA_RUN_SCRIPT, root_ / "scripts/run");
    plant(root_ / "scripts/install-deps", "#!/bin/sh\necho 'step: install-deps'\n");
    plant(root_ / "bin/cmake", "#!/bin/sh\necho \"step: cmake $*\"\n");
  }
  void plantClient() {
    plant(root_ / "build/app/nimbra", "#!/bin/sh\necho \"step: nimbra $*\"\n");
    plant(root_ / "build/app/nimbra-desktop", "#!/bin/sh\necho \"step: nimbra-desktop $*\"\n");
  }
  Outcome run(const std::string& args) {
    Outcome outcome;
    const std::string command = "cd '" + root_.string() + "' && PATH='" + (root_ / "bin").string() +
                                ":'\"$PATH\" NIMBRA_NO_CHAT=1 NIMBRA_BUILD_DIR=build scripts/run " + args + " 2>&1";
    FILE* pipe = nimbra::test::openShell(command, "r");
    if (!pipe) return outcome;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      outcome.lines.push_back(text);
    }
    const int status = nimbra::test::closeShell(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }
  fs::path root_;
};

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

TEST_F(RunScriptTest, EveryStepIsToldBeforeItStartsAndTheDemoServerIsBuilt) {
  plantClient();
  const Outcome out = run("--scale 2");
  ASSERT_EQ(out.status, 0);
  ASSERT_FALSE(out.lines.empty());
  EXPECT_TRUE(startsWith(out.lines.front(), "scripts/run: ")) << "the first thing said is the script's own: "
                                                              << out.lines.front();
  // Each step's own output follows a line of the script saying what it is.
  std::string build, client;
  for (size_t i = 0; i < out.lines.size(); ++i) {
    const std::string& line = out.lines[i];
    if (!startsWith(line, "step: ")) continue;
    ASSERT_GT(i, 0u);
    EXPECT_TRUE(startsWith(out.lines[i - 1], "scripts/run: ")) << line;
    if (startsWith(line, "step: cmake --build")) build = line;
    if (startsWith(line, "step: nimbra")) client = line;
  }
  EXPECT_NE(build.find("nimbra-desktop "), std::string::npos) << build;
  EXPECT_NE(build.find("nimbra-demo-server"), std::string::npos) << build;
  EXPECT_EQ(client, "step: nimbra-desktop --demo --scale 2");
}

TEST_F(RunScriptTest, HelpBuildsNothingAndStartsNothing) {
  // Not built yet: it says how to ask the client once it is.
  Outcome out = run("--help");
  EXPECT_EQ(out.status, 0);
  std::string all;
  for (const auto& line : out.lines) all += line + "\n";
  EXPECT_NE(all.find("usage: scripts/run"), std::string::npos) << all;
  EXPECT_EQ(all.find("step: "), std::string::npos) << all;
  // Built: the client's own options follow.
  plantClient();
  out = run("-h");
  EXPECT_EQ(out.status, 0);
  ASSERT_FALSE(out.lines.empty());
  EXPECT_EQ(out.lines.back(), "step: nimbra --help");
}

}  // namespace
