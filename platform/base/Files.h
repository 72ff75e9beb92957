#pragma once
// The sandbox ($NIMBRA_HOME with Documents/, Library/ and tmp/), the bundle's
// resource folder and file operations.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

// The sandbox root: $NIMBRA_HOME, else ~/.local/share/nimbra. Created on use.
std::string home();
// Points the sandbox at another root (tests use a fresh one each).
void setHome(const std::string& root);
std::string documentsDir();    // <home>/Documents
std::string libraryDir();      // <home>/Library
std::string cachesDir();       // <home>/Library/Caches
std::string preferencesDir();  // <home>/Library/Preferences
std::string tmpDir();          // <home>/tmp
// The bundle's resources: $NIMBRA_RESOURCES, else the source tree's resources/.
std::string resourceDir();
std::string resourcePath(const std::string& relative);

std::string join(const std::string& a, const std::string& b);
std::string lastComponent(const std::string& path);
std::string parentDir(const std::string& path);
std::string extension(const std::string& path);  // without the dot; "" when none

// A single file or folder name that stays inside its folder: not empty, not
// "." or "..", no "/" and no NUL.
[[nodiscard]] bool isSafeName(const std::string& name);

[[nodiscard]] bool exists(const std::string& path);
[[nodiscard]] bool isDirectory(const std::string& path);
[[nodiscard]] bool makeDir(const std::string& path, bool parents = true);
[[nodiscard]] bool move(const std::string& from, const std::string& to);
[[nodiscard]] bool copy(const std::string& from, const std::string& to);
// Removes a file or a whole folder; true when nothing is left.
[[nodiscard]] bool remove(const std::string& path);
std::vector<std::string> list(const std::string& dir);  // names, sorted
[[nodiscard]] std::optional<long long> fileSize(const std::string& path);
// Seconds since 1970 of the last change, or nullopt.
[[nodiscard]] std::optional<double> modificationTime(const std::string& path);

// What tells one version of a file from another without reading it: a file
// replaced by an atomic write has a new inode, one changed in place a new
// size or change time.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  long long size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at `path`, or nullopt when there is none.
[[nodiscard]] std::optional<FileStamp> fileStamp(const std::string& path);

[[nodiscard]] std::optional<std::string> readFile(const std::string& path);
// Writes through a temporary file renamed into place, so readers never see
// half a file; the file is flushed to disk (fsync) before the rename, so a
// power failure leaves the old or the new content, never an empty file.
// `mode` sets the permission bits (0600 for private files).
[[nodiscard]] bool writeFileAtomic(const std::string& path, const std::string& bytes, unsigned mode = 0644);
// The same; `written`, when given, receives the stamp of the file as this
// write left it (taken before the rename, so a writer racing in after it
// shows as a different file).
[[nodiscard]] bool writeFileAtomic(const std::string& path, std::string_view bytes, unsigned mode,
                                   FileStamp* written);
// The same for content made piece by piece, so a large file never stands in
// memory whole: `produce` calls `write` with each piece in order (write
// answers false once writing has failed) and returns false to give up. The
// file is replaced only when every piece was written.
using ChunkWriter = std::function<bool(std::string_view piece)>;
[[nodiscard]] bool writeFileAtomicStreaming(const std::string& path,
                                            const std::function<bool(const ChunkWriter& write)>& produce,
                                            unsigned mode = 0644, FileStamp* written = nullptr);

// How many flushes to disk (fsync of a file or a folder) ran on the main
// thread since the process started: a probe for tests that durable writes
// stay off the thread that draws.
long long syncsOnMainThread();

// Takes the permissions of group and others off an existing file or folder
// (a file written 0644 by an earlier version that holds a key). True when
// nothing is left to take or it was taken; false when the path is missing
// or its mode cannot be changed.
[[nodiscard]] bool restrictToOwner(const std::string& path);

}  // namespace platform::fs
