/*
 * Files people into keyed sections, searches them and maps index letters to sections. The filing
 * functions differ in where a person's key comes from; each feeds a Filing, which groups people in
 * list order and sorts the sections once at the end. Filing from the records overwrites blank
 * pinyin on the way, so it changes what it reads. Filing from an index leaves the records alone,
 * and blankSectionInitials() makes up for that afterwards.
 */
#include "contacts/models/PersonListSections.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

#include "directory/PersonSections.h"
#include "platform/base/Strings.h"

namespace nimbra::contacts {

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `needle` is ASCII and already lower case: bytes of other characters in
// the haystack never match it, so a byte-wise search is exact.
bool containsAsciiFolded(std::string_view haystack, std::string_view needle) {
  // Also keeps the unsigned subtraction below from wrapping round when the needle is the longer
  // one.
  if (needle.size() > haystack.size()) return false;
  const size_t last = haystack.size() - needle.size();
  for (size_t i = 0; i <= last; ++i) {
    size_t j = 0;
    while (j < needle.size() && asciiLower(haystack[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

// Opens sections in the order their keys first appear. The two arrays of sections_ grow in step,
// so one position serves both, and ascii_ and index_ map a key to that position. finish() moves
// the contents out and must be the last call.
class Filing {
 public:
  // Keys of one ASCII character (nearly every key) are found in a table;
  // others in a map.
  void add(const std::string& key, const QuelorPersonModePtr& person) {
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x80) {
      addAscii(key[0], person);
      return;
    }
    // The size before open() is the position the new section will get. For a key already filed,
    // try_emplace keeps the stored position and `fresh` is false.
    auto [it, fresh] = index_.try_emplace(key, sections_.dividedArray.size());
    if (fresh) open(key);
    sections_.dividedArray[it->second].push_back(person);
  }
  void addAscii(char key, const QuelorPersonModePtr& person) {
    int& at = ascii_[static_cast<unsigned char>(key)];
    // -1 marks a character that has no section yet.
    if (at < 0) {
      at = static_cast<int>(sections_.dividedArray.size());
      open(std::string(1, key));
    }
    sections_.dividedArray[static_cast<size_t>(at)].push_back(person);
  }
  PersonListSections finish() {
    const size_t n = sections_.sectionArray.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    const auto& keys = sections_.sectionArray;
    // Positions are sorted instead of the keys, so that each key can take its people along. Keys
    // that compare equal stay in order of first appearance.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return platform::localizedCompare(keys[a], keys[b]) < 0; });
    PersonListSections sorted;
    for (size_t i : order) {
      sorted.sectionArray.push_back(std::move(sections_.sectionArray[i]));
      sorted.dividedArray.push_back(std::move(sections_.dividedArray[i]));
    }
    return sorted;
  }

 private:
  void open(std::string key) {
    sections_.sectionArray.push_back(std::move(key));
    sections_.dividedArray.emplace_back();
  }
  PersonListSections sections_;
  std::unordered_map<std::string, size_t> index_;
  std::array<int, 128> ascii_ = [] {
    std::array<int, 128> a{};
    a.fill(-1);
    return a;
  }();
};

}  // namespace

PersonListSections sectionsByInitials(const PersonList& people) {
  Filing filing;
  for (const auto& person : people) {
    if (!person) continue;
    const std::string key = initialsSectionKey(person->textView(QuelorPersonMode::kPyName));
    if (key == " ") person->setPyName(std::string(kBlankPinyin));
    filing.add(key, person);
  }
  return filing.finish();
}

PersonListSections sectionsByInitials(const PersonList& people, const directory::PeopleIndex& index) {
  Filing filing;
  // Entry i of the index belongs to people[i], so a null person is skipped without shifting the
  // others, and the loop ends with the shorter of the two.
  for (size_t i = 0; i < people.size() && i < index.size(); ++i)
    if (people[i]) filing.add(std::string(index.sectionKey(i)), people[i]);
  return filing.finish();
}

void blankSectionInitials(const PersonListSections& sections) {
  for (size_t i = 0; i < sections.sectionArray.size(); ++i) {
    if (sections.sectionArray[i] != " ") continue;
    // Records already holding the blank text are left alone, so a second run writes nothing.
    for (const auto& person : sections.dividedArray[i])
      if (person && person->textView(QuelorPersonMode::kPyName) != kBlankPinyin) person->setPyName(std::string(kBlankPinyin));
  }
}

PersonListSections sectionsByFullPinyin(const PersonList& people) {
  Filing filing;
  for (const auto& person : people) {
    if (!person) continue;
    const auto pinyin = person->textView(QuelorPersonMode::kConvertedPyName);
    if (!pinyin || pinyin->empty()) {
      person->setConvertedPyName(std::string(kBlankPinyin));
      filing.add(" ", person);
    } else if (static_cast<unsigned char>(pinyin->front()) < 0x80) {
      // "Li si" is filed under "l". A pinyin that starts with a blank, as one does after an
      // earlier run blanked it, lands in the same " " section as an empty one, since add() passes
      // one-character ASCII keys on to addAscii().
      filing.addAscii(asciiLower(pinyin->front()), person);
    } else {
      filing.add(sectionLetterOf(*pinyin), person);
    }
  }
  return filing.finish();
}

std::vector<std::string> namesOf(const PersonList& people) {
  std::vector<std::string> names;
  names.reserve(people.size());
  for (const auto& person : people) {
    const auto name = person ? person->textView(QuelorPersonMode::kName) : std::nullopt;
    names.emplace_back(name ? *name : std::string_view());
  }
  return names;
}

PersonList filterPeople(const PersonList& people, std::string_view text) {
  return filterPeople(people, text,
                      {QuelorPersonMode::kPyName, QuelorPersonMode::kName, QuelorPersonMode::kConvertedPyName});
}

PersonList filterPeople(const PersonList& people, std::string_view text,
                        std::initializer_list<QuelorPersonMode::Field> fields) {
  PersonList found;
  // An empty search finds nobody, not everybody.
  if (text.empty()) return found;
  const bool ascii = isAscii(text);
  std::string needle(text);
  // containsAsciiFolded() folds only the haystack, so the needle has to be lower case beforehand.
  if (ascii) std::transform(needle.begin(), needle.end(), needle.begin(), asciiLower);
  auto contains = [&](std::optional<std::string_view> field) {
    if (!field) return false;
    return ascii ? containsAsciiFolded(*field, needle) : platform::containsInsensitive(*field, text);
  };
  // The full pinyin is kept with blanks between the syllables ("li si"),
  // while people type it run together ("lisi") or with blanks of their own:
  // both sides are compared without them.
  std::string runTogether;
  for (char c : needle)
    if (c != ' ') runTogether += c;
  auto containsPinyin = [&](std::optional<std::string_view> field) {
    // A needle of blanks alone is empty by now and would match every pinyin, so it is turned away
    // here. Text with characters outside ASCII is not looked for in pinyin.
    if (!field || !ascii || runTogether.empty()) return false;
    std::string plain;
    for (char c : *field)
      if (c != ' ') plain += c;
    return containsAsciiFolded(plain, runTogether);
  };
  for (const auto& person : people) {
    if (!person) continue;
    for (const auto field : fields) {
      const auto value = person->textView(field);
      // Only the full pinyin is compared without blanks; in the other fields a blank in the text
      // has to match. The first matching field ends the loop, so a person is listed once however
      // many fields match.
      if (field == QuelorPersonMode::kConvertedPyName ? containsPinyin(value) : contains(value)) {
        found.push_back(person);
        break;
      }
    }
  }
  return found;
}

int sectionForIndexTitle(const std::vector<std::string>& sectionArray, std::string_view title) {
  if (sectionArray.empty()) return -1;
  const std::string t = platform::toLower(title);
  for (size_t i = 0; i < sectionArray.size(); ++i)
    if (sectionArray[i] == t) return static_cast<int>(i);
  for (size_t i = 0; i < sectionArray.size(); ++i) {
    const std::string& key = sectionArray[i];
    // Relies on the sections being sorted, so that the first later letter is also the nearest.
    // With " ", "a" and "l", title "C" gives index 2; "Z" finds no later letter and falls through
    // to the last section.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z' && key >= t) return static_cast<int>(i);
  }
  return static_cast<int>(sectionArray.size()) - 1;
}

std::string sectionHeaderTitle(const std::string& key) { return key == " " ? std::string() : platform::toUpper(key); }

const std::vector<std::string>& indexTitles() {
  // Built on the first call and kept for the life of the program, so callers may hold on to the
  // reference.
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> out;
    for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
    return out;
  }();
  return titles;
}

}  // namespace nimbra::contacts
