#pragma once
// Finding people by what a user types: a name or part of one (Chinese or
// Latin), pinyin initials, full pinyin (syllables run together: "lisi",
// "li" find 李四), or, in the address book, digits of a mobile number.
// Letter case is ignored; nothing else is folded.
//
// The texts are folded once, not at every keystroke: the store keeps each
// person's transliteration and folded keys beside the people table (written
// with it at each sync, see DirectoryWrites.cpp), and a list of all people
// is made with its PeopleIndex, off the main thread, before the list is
// handed out (the directory's person lists keep the two together). A keystroke then
// scans the index's packed texts, one run over each field, and never
// touches a person record: it runs on the global pool and answers on the
// main thread, where only the newest keystroke of a search is heard (an
// older one still under way gives up early).
//
// Results are the people of the list that match, in list order, as the
// screens' own filters found them (a person is listed once, whichever
// field matched).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Services.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/RunLoop.h"

namespace nimbra::directory {

using PersonList = std::vector<QuelorPersonModePtr>;

// A text folded for search: letter case ignored (full Unicode case
// folding; ASCII and the CJK ideographs, which have no case, are passed
// through without ICU).
std::string foldForSearch(std::string_view text);
// Full pinyin as the search keeps it: folded, without the blanks that
// separate the syllables ("Li Si" -> "lisi").
std::string foldPinyin(std::string_view pinyin);

// What a search looks in.
enum class SearchFields {
  NameAndPinyin,           // the pickers: name, initials, full pinyin
  NamePinyinAndMobile,     // the address book: the same and the mobile number
  FullPinyin,              // by sound (the speech assistant): the full pinyin alone
};

// The search keys of one list of people, position by position.
class PeopleIndex final {
 public:
  // The keys of one person: folded name, folded initials, folded full
  // pinyin (foldPinyin), and the mobile number as it is.
  struct Keys {
    std::string name, initials, pinyin, mobile;
  };
  // Collects the keys of a list, one add() per person in list order.
  class Builder {
   public:
    explicit Builder(size_t expected = 0);
    // `sectionKey`: the person's initialsSectionKey() (PersonSections.h).
    void add(std::string_view name, std::string_view initials, std::string_view pinyin, std::string_view mobile,
             std::string_view sectionKey);
    // The keys folded here from a person's own texts.
    void addPerson(const QuelorPersonMode& person);
    std::shared_ptr<const PeopleIndex> finish();

   private:
    std::shared_ptr<PeopleIndex> index_;
  };

  // The index of `people`, folded from the records' texts. For records no
  // other thread can reach yet (the list being made), or on the main thread.
  static std::shared_ptr<const PeopleIndex> of(const PersonList& people);

  size_t size() const { return count_; }
  // The section key of the person at `position` (< size()) as the list was
  // made: a list of all people is filed into its A-Z sections from the
  // index, off the main thread, without reading a record.
  std::string_view sectionKey(size_t position) const;
  // Positions of the people whose keys hold `text`, ascending. Empty for
  // an empty text. `stop`, when given, is polled between fields: a search
  // made stale by a newer keystroke gives up early (the result is then
  // incomplete and is not used).
  std::vector<uint32_t> find(std::string_view text, SearchFields fields,
                             const std::atomic<bool>* stop = nullptr) const;

 private:
  PeopleIndex() = default;
  // One key of every person, packed: each followed by a NUL, `starts` the
  // offset where each person's key begins.
  struct Field {
    std::string text;
    std::vector<uint32_t> starts;
    void add(std::string_view key);
    void findInto(std::string_view needle, std::vector<uint64_t>& hits) const;
  };
  Field name_, initials_, pinyin_, mobile_, section_;
  size_t count_ = 0;
};

// The index of the people a query of the store made, kept with the records
// it describes: QuelorDBUtils::queryPeople() hands both out, and the
// directory's services give it to the person lists for the very list it
// was made with (indexOfPeople, DirectoryServicesImpl.h).
struct IndexedPeople {
  PersonList people;
  std::shared_ptr<const PeopleIndex> index;
};

// One search field's keystrokes (a screen holds one). Main thread only.
class PeopleSearch {
 public:
  using Done = std::function<void(PersonList found)>;

  PeopleSearch();
  ~PeopleSearch();
  PeopleSearch(const PeopleSearch&) = delete;
  PeopleSearch& operator=(const PeopleSearch&) = delete;

  // Searches `people` for `text` off the main thread. `done` runs on the
  // main thread with the people found (records of `people`, in its order),
  // unless search() is called again first: only the newest keystroke is
  // answered. `index` is the list's index when it has one (the request
  // helper's list of all people has); without one it is made here, on the
  // main thread, which is for short lists.
  void search(std::shared_ptr<const PersonList> people, std::shared_ptr<const PeopleIndex> index, std::string text,
              SearchFields fields, Done done);
  // The request helper's list of all people, with its index.
  void searchEveryone(std::string text, SearchFields fields, Done done);
  // Drops the search under way: its answer is not heard.
  void cancel();
  // A search asked and not yet answered.
  bool isSearching() const { return pending_; }

 private:
  uint64_t generation_ = 0;
  bool pending_ = false;
  // Set when a newer keystroke (or cancel) makes the one under way stale.
  std::shared_ptr<std::atomic<bool>> stale_;
  // An index made here for a list without one, kept while the list is.
  std::weak_ptr<const PersonList> indexedList_;
  std::shared_ptr<const PeopleIndex> madeIndex_;
  platform::WeakPtrFactory<PeopleSearch> weakFactory_{this};
};

}  // namespace nimbra::directory
