#pragma once
// The A-Z lists of the person pickers' people and groups tabs, without
// views: which section each person is filed under, the order of the
// sections, where a letter of the index scrolls to and what a search
// keeps. The tabs lay their tables out over these; tests drive them with
// plain lists of records.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "directory/PeopleSearch.h"
#include "directory/QuelorPersonMode.h"

namespace nimbra::contacts {

using PersonList = std::vector<QuelorPersonModePtr>;

struct PersonListSections {
  std::vector<std::string> sectionArray;  // one key a section: a lower-case character, " " for the blank
  std::vector<PersonList> dividedArray;   // the people of each section, in list order
  bool operator==(const PersonListSections&) const = default;
};

// What a blank pinyin becomes, so that such people sort first.
inline constexpr const char* kBlankPinyin = "    ";

// The people tab: a person's key is the first character, lower case, of
// `pyName` (the initials) trimmed of white space; a person whose trimmed
// initials are empty gets `pyName` "    " and the key " ". Sections are
// sorted by the locale's standard comparison (" " first, then digits, then
// letters). Changes the records it blanks.
PersonListSections sectionsByInitials(const PersonList& people);
// The same from the section keys `index` holds for `people` (its list),
// reading no record: for a list of all people, filed off the main thread.
// The records of the blank section keep their initials until
// blankSectionInitials() runs on the main thread.
PersonListSections sectionsByInitials(const PersonList& people, const directory::PeopleIndex& index);
void blankSectionInitials(const PersonListSections& sections);

// The groups tab: the same over `convertedPyName` (the full pinyin), not
// trimmed; an empty or absent one becomes "    " (key " ").
PersonListSections sectionsByFullPinyin(const PersonList& people);

// The names of the people in list order ("" for none): `allPersons`.
std::vector<std::string> namesOf(const PersonList& people);

// The people whose `pyName` (initials), `name` or full pinyin
// (`convertedPyName`, compared without the blanks between syllables, so
// "lisi" and "li" find 李四) contains `text`, ignoring case, in list order.
PersonList filterPeople(const PersonList& people, std::string_view text);
// The same over the given fields; an absent field never matches.
PersonList filterPeople(const PersonList& people, std::string_view text,
                        std::initializer_list<QuelorPersonMode::Field> fields);

// Where a touched index title scrolls: the section of that letter, else the
// first section of a later letter a to z (keys outside a to z are passed
// over), else the last section; -1 when there are no sections.
int sectionForIndexTitle(const std::vector<std::string>& sectionArray, std::string_view title);

// The header text of a section key: upper case, nothing for the blank one.
std::string sectionHeaderTitle(const std::string& key);

// The 26 titles of the A-Z index, always all of them.
const std::vector<std::string>& indexTitles();

}  // namespace nimbra::contacts
