#pragma once
// The sandbox ($NIMBRA_HOME with Documents/, Library/ and tmp/), the bundle's
// resource folder and file operations.
//
// Everything the client keeps is its user's alone (session keys, passwords,
// mail, voice, the directory): folders are made 0700 and files 0600 unless
// a caller asks otherwise. Operations that change the disk return a Result
// whose error says what failed and why ("cannot write …: No space left on
// device").
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace platform::fs {

// Permission bits of what the client makes: its user's alone.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// The sandbox root: $NIMBRA_HOME, else ~/.local/share/nimbra. Created on use
// (0700), as are the folders below; a folder an earlier version left open to
// others is closed when the sandbox is first used.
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
// Makes the folder (and with `parents` the missing folders above it) 0700.
// Success when the folder exists afterwards, made now or before.
[[nodiscard]] Result<void> makeDir(const std::string& path, bool parents = true);
[[nodiscard]] Result<void> move(const std::string& from, const std::string& to);
[[nodiscard]] Result<void> copy(const std::string& from, const std::string& to);
// Removes a file or a whole folder; success when nothing is left.
[[nodiscard]] Result<void> remove(const std::string& path);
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
// `mode` sets the permission bits. Missing folders above it are made.
// Only a file is replaced: a path that names a device, a named pipe, a
// socket or a folder is refused with the reason and left as it is, and a
// link is followed only to a place inside the sandbox (the file it leads
// to is written, the link stays); a link that leads out of it is refused.
// The same holds for every write below that renames into place.
[[nodiscard]] Result<void> writeFileAtomic(const std::string& path, const std::string& bytes,
                                           unsigned mode = kPrivateFileMode);
// The same; `written`, when given, receives the stamp of the file as this
// write left it (taken before the rename, so a writer racing in after it
// shows as a different file).
[[nodiscard]] Result<void> writeFileAtomic(const std::string& path, std::string_view bytes, unsigned mode,
                                           FileStamp* written);
// The same for content made piece by piece, so a large file never stands in
// memory whole: `produce` calls `write` with each piece in order (write
// answers false once writing has failed) and returns false to give up. The
// file is replaced only when every piece was written.
using ChunkWriter = std::function<bool(std::string_view piece)>;
[[nodiscard]] Result<void> writeFileAtomicStreaming(const std::string& path,
                                                    const std::function<bool(const ChunkWriter& write)>& produce,
                                                    unsigned mode = kPrivateFileMode, FileStamp* written = nullptr);

// A file written piece by piece as its content arrives (a download),
// through a temporary file beside `path` that commit() flushes and renames
// into place: until then readers see the old file or none, and a writer
// dropped before commit() (a cut transfer, a failed write) leaves nothing
// behind. Missing folders above it are made. One thread at a time.
class AtomicFile {
 public:
  [[nodiscard]] static Result<std::unique_ptr<AtomicFile>> open(const std::string& path,
                                                                unsigned mode = kPrivateFileMode);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends a piece; after a failure every later write and commit fails.
  [[nodiscard]] Result<void> write(std::string_view piece);
  // Flushes the data to disk and puts the file in place. `written`, when
  // given, receives the stamp of the file as it was put there.
  [[nodiscard]] Result<void> commit(FileStamp* written = nullptr);
  // Bytes written so far.
  long long size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  AtomicFile(std::string path, std::string temporary, int fd);
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  long long size_ = 0;
  bool placed_ = false;
};

// Writes a file a person named for the program's output (a picture of the
// screen): a new or ordinary file as writeFileAtomic does; an existing
// character device or named pipe in place, opened for writing and never
// made, cut or renamed over, so the node stays what it was (a pipe must be
// open for reading already: one nobody reads is refused, as the open would
// wait for ever); a folder, a socket, a disk or a link out of the sandbox
// refused with the reason.
[[nodiscard]] Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

// Opens a file for writing as fopen() does with "wb" ("ab" with `append`),
// but a file it creates gets `mode`, not the umask's 0644. Null, with errno
// set, when it cannot. For files written as they are made (a recording, a
// conversion); whole files go through writeFileAtomic.
[[nodiscard]] std::FILE* openForWriting(const std::string& path, bool append = false,
                                        unsigned mode = kPrivateFileMode);

// Takes the permissions of group and others off an existing file or folder
// (a file written 0644 by an earlier version that holds a key). Success when
// nothing is left to take or it was taken; an error when the path is missing
// or its mode cannot be changed.
[[nodiscard]] Result<void> restrictToOwner(const std::string& path);

}  // namespace platform::fs
