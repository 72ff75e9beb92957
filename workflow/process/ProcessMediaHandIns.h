#pragma once
// The reviewed copies of one workflow request that the server has not yet
// taken ("hand-ins"): what a review wrote on confirm, kept on disk from
// the moment it is made until an upload of it succeeds, so neither a
// failed upload nor a restart loses the person's marks.
//
// One folder per account and request under Library/HandIns, named by
// hashes of the server and login and of the request's own address: its
// group, module, scope and detail, and the address of the page it was
// opened on, if any, without the session key (two requests of one kind
// never share a folder; nothing a server sends reaches a path). In it, per
// copy, "<id>.json" (what the upload needs: the kind, file name, content
// type, the entry a reviewed picture replaces, the document's name as the
// panel shows it; and which document of the request was reviewed, with
// the name the person knows it by) and "<id>.bin" (the bytes as sent).
// Each document of a request has copies of its own: a newer copy of one
// document never takes the place of another's. Files 0600, written atomically, the bytes before their record:
// a pair cut short by a kill is no record and is left out on reading, as
// is a record of the wrong shape.
//
// Plain files and values: any thread (the screen writes and reads on
// workers, one request's folder at a time).
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "platform/base/Result.h"

namespace nimbra::workflow {

struct HandIn {
  enum class Kind { Picture = 1, Document = 2 };
  std::string id;  // made for the copy: letters, digits and '-' only
  Kind kind = Kind::Picture;
  std::string fileName;
  std::string contentType;
  std::string replaces;     // the upload a reviewed picture takes the place of ("": none)
  std::string pdfEditName;  // the reviewed document's name, as the panel shows it
  double made = 0;          // when the copy was made (the client's clock): the order they are read in
  std::string bytes;
  // What was reviewed: the document's own key within the request ("": a
  // copy kept before documents were told apart), and its name as the
  // person knows it ("minutes.pdf"; "" when it has none).
  std::string document;
  std::string documentName;
};

class HandInFolder {
 public:
  // The folder of the hand-ins of the request at `address` (opened on the
  // page `page`, as text without the session key; "" for none) for the
  // account logged in at `server` as `login`.
  static HandInFolder of(const std::string& server, const std::string& login, const ModuleAddress& address,
                         const std::string& page = "");
  explicit HandInFolder(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  [[nodiscard]] platform::Result<void> keep(const HandIn& handIn) const;
  // Gone once the server has it (a missing one is gone already).
  [[nodiscard]] platform::Result<void> remove(const std::string& id) const;
  // Every whole copy kept, oldest first.
  std::vector<HandIn> read() const;
  // Removes every other copy of `newest`'s document: a newer confirm
  // supersedes the marks of every earlier one of that document, which must
  // never be sent after it. Other documents' copies stay.
  void supersede(const HandIn& newest) const;
  // The server has `sent`: it goes, and so does every copy of its document
  // made before it.
  void removeSent(const HandIn& sent) const;

 private:
  std::string path_;
};

}  // namespace nimbra::workflow
