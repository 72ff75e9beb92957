// The headless program loads only what it draws: no desktop library is
// among the libraries its dynamic section asks the loader for.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

template <typename T>
bool readAt(std::ifstream& in, uint64_t offset, T& out, size_t count = 1) {
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&out), static_cast<std::streamsize>(sizeof(T) * count)));
}

// The DT_NEEDED names of a 64-bit ELF file, in order; empty when the file
// is no such ELF or has no dynamic section.
std::vector<std::string> neededLibraries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!readAt(in, 0, header) || std::string(reinterpret_cast<char*>(header.e_ident), 4) != ELFMAG ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
    return {};
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (sections.empty() || !readAt(in, header.e_shoff, sections[0], sections.size())) return {};
  std::vector<std::string> needed;
  for (const auto& section : sections) {
    if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    std::vector<char> names(strings.sh_size + 1, '\0');
    std::vector<Elf64_Dyn> entries(section.sh_size / sizeof(Elf64_Dyn));
    if (entries.empty() || !readAt(in, strings.sh_offset, names[0], strings.sh_size) ||
        !readAt(in, section.sh_offset, entries[0], entries.size()))
      return {};
    for (const auto& entry : entries) {
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size) needed.emplace_back(&names[entry.d_un.d_val]);
    }
  }
  return needed;
}

// The desktop's libraries: GTK (GDK is part of it), WebKit with its
// JavaScript engine, and the sound server the desktop host plays through.
std::vector<std::string> desktopLibraries(const std::vector<std::string>& needed) {
  std::vector<std::string> found;
  for (const auto& name : needed)
    for (const char* prefix : {"libgtk", "libgdk-", "libwebkit", "libjavascriptcoregtk", "libpulse"})
      if (name.rfind(prefix, 0) == 0) found.push_back(name);
  return found;
}

TEST(HeadlessLinkTest, TheHeadlessProgramNeedsNoDesktopLibraryTheDesktopProgramDoes) {
  const auto headless = neededLibraries(NIMBRA_PROGRAM);
  ASSERT_FALSE(headless.empty()) << "no dynamic section read from " NIMBRA_PROGRAM;
  EXPECT_NE(std::find(headless.begin(), headless.end(), std::string("libpangocairo-1.0.so.0")), headless.end())
      << "it still draws its text itself";
  EXPECT_EQ(desktopLibraries(headless), std::vector<std::string>{}) << NIMBRA_PROGRAM;

  // The same reading finds them where they belong, so the check above
  // cannot pass by reading nothing.
  const auto desktop = desktopLibraries(neededLibraries(NIMBRA_DESKTOP_PROGRAM));
  EXPECT_NE(std::find(desktop.begin(), desktop.end(), std::string("libgtk-4.so.1")), desktop.end());
  EXPECT_NE(std::find(desktop.begin(), desktop.end(), std::string("libwebkitgtk-6.0.so.4")), desktop.end());
}

// Libraries that serve one screen each are opened when that screen needs
// them: PDF reading (poppler, in our own module), the code reader (zbar)
// and the voice clips (libmpg123 to play, LAME to record); libcurl, with
// the two dozen libraries it brings, by the first request; SQLite by the
// first database, which no start opens before its login screen; libstrophe
// when chat first connects, and OpenSSL by the first digest, certificate
// or TLS connection. Neither program names them, so no start loads them
// and what they bring (nimbra-desktop names OpenSSL for the demo server it
// carries).
TEST(HeadlessLinkTest, LibrariesOfSingleScreensAreNotLinkedButOpenedOnDemand) {
  auto onDemand = [](const std::vector<std::string>& needed, std::vector<const char*> prefixes) {
    std::vector<std::string> found;
    for (const auto& name : needed)
      for (const char* prefix : prefixes)
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    return found;
  };
  const std::vector<const char*> everywhere{"libpoppler", "libzbar", "libnimbra-pdf", "libmpg123", "libmp3lame",
                                            "libcurl", "libsqlite3", "libstrophe"};
  for (const char* program : {NIMBRA_PROGRAM, NIMBRA_DESKTOP_PROGRAM}) {
    const auto needed = neededLibraries(program);
    ASSERT_FALSE(needed.empty()) << program;
    EXPECT_EQ(onDemand(needed, everywhere), std::vector<std::string>{}) << program;
  }
  EXPECT_EQ(onDemand(neededLibraries(NIMBRA_PROGRAM), {"libssl", "libcrypto"}), std::vector<std::string>{});
  // The module is where poppler went: it names it itself.
  const auto module = neededLibraries(NIMBRA_PDF_MODULE);
  EXPECT_NE(std::find(module.begin(), module.end(), std::string("libpoppler-glib.so.8")), module.end()) << NIMBRA_PDF_MODULE;
}

// --demo's server brings the HTTP server library, whose static
// initialiser sets up TLS with all its error texts on every start of a
// program that names it. Only nimbra-desktop carries the demo (nimbra hands
// --demo over to it), so the headless start loads none of that.
TEST(HeadlessLinkTest, OnlyTheDesktopProgramCarriesTheDemoServer) {
  auto httpServer = [](const std::vector<std::string>& needed) {
    return std::count_if(needed.begin(), needed.end(),
                         [](const std::string& name) { return name.rfind("libcpp-httplib", 0) == 0; });
  };
  const auto headless = neededLibraries(NIMBRA_PROGRAM);
  ASSERT_FALSE(headless.empty()) << NIMBRA_PROGRAM;
  EXPECT_EQ(httpServer(headless), 0) << NIMBRA_PROGRAM;
  EXPECT_EQ(httpServer(neededLibraries(NIMBRA_DESKTOP_PROGRAM)), 1) << NIMBRA_DESKTOP_PROGRAM;
}

TEST(HeadlessLinkTest, WhatIsNoElfFileGivesNoLibraries) {
  EXPECT_TRUE(neededLibraries(__FILE__).empty());
  EXPECT_TRUE(neededLibraries("/nonexistent/nimbra").empty());
}

}  // namespace
