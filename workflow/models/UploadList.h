#pragma once
// The opinion's list of uploads: the pictures, the marked-up picture and the
// reviewed documents the server keeps for the opinion, in the order they
// were made. The form gets it at the next operation as
// "nimbra:upload:<key>;<file name>" entries joined by ",".
//
// Entries are found by their upload key, never by position: the panel lists
// pictures, documents and the marked-up picture apart, so a position among
// one kind says nothing about the place in this list. Removing or replacing
// the entry of one attachment therefore never touches another's.
//
// Main thread only (a value, kept by the process screen).
#include <optional>
#include <string>
#include <vector>

namespace nimbra::workflow {

class UploadList {
 public:
  struct Entry {
    std::string key;
    std::string fileName;
  };

  // "nimbra:upload:<key>;<file name>".
  static std::string entryText(const Entry& entry);

  // Appends an upload; an entry with the same key is replaced in place.
  void add(const std::string& key, const std::string& fileName);
  // Puts an upload where the entry of `oldKey` stood (appended when that
  // entry is gone or `oldKey` is empty).
  void replace(const std::string& oldKey, const std::string& key, const std::string& fileName);
  // Removes the entry of `key`; false when there is none.
  bool remove(const std::string& key);
  bool contains(const std::string& key) const;

  // The list as the form takes it ("" when empty).
  std::string text() const;
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace nimbra::workflow
