// The screens run the same code headless and on the desktop: nothing in a
// product folder asks which host runs it or reaches for the desktop's
// libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace nimbra::test {
namespace {

namespace stdfs = std::filesystem;

// Paths are relative to NIMBRA_SOURCE_DIR; a new product folder goes unchecked until it is added
// here.
const char* const kProductFolders[] = {"core",      "widgets", "shell", "home",      "content",
                                       "workflow",  "directory", "contacts", "schedule", "im",
                                       "chat",      "microblog", "speech",   "handwriting"};

TEST(OneCodePathTest, ProductFoldersNeitherAskForTheHostNorUseItsLibraries) {
  // Matches preprocessor conditions only, in either case, with the word anywhere inside a macro's
  // name. DISPLAY must stand alone: "#ifdef DISPLAY" is caught, "#ifdef DISPLAY_WIDTH" is not.
  const std::regex hostCondition(
      R"(^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(\w*HOST\w*|\w*GTK\w*|\w*GDK\w*|\w*WEBKIT\w*|\w*DESKTOP\w*|\w*HEADLESS\w*|\w*X11\w*|DISPLAY)\b)",
      std::regex::icase);
  // The path must begin with one of these: "host/x.h" matches, "platform/host/x.h" does not.
  // "glib" has no slash, so <glib.h> and <glib-object.h> both count.
  const std::regex desktopInclude(R"(^\s*#\s*include\s*[<"](gtk/|gdk/|webkit/|glib|gio/|X11/|pulse/|host/))");
  std::vector<std::string> found;
  size_t files = 0;
  for (const char* folder : kProductFolders) {
    stdfs::path dir = stdfs::path(NIMBRA_SOURCE_DIR) / folder;
    if (!stdfs::is_directory(dir)) continue;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
      auto ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      // Counts from 1, so a finding reads path:line: text.
      for (int n = 1; std::getline(in, line); ++n)
        if (std::regex_search(line, hostCondition) || std::regex_search(line, desktopInclude))
          found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
    }
  }
  // If every folder were skipped, nothing would be found and the test would pass without reading a
  // line.
  EXPECT_GT(files, 0u) << "no product sources found under " << NIMBRA_SOURCE_DIR;
  for (const auto& f : found) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace nimbra::test
