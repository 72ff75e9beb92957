#pragma once
// The A-Z sections of a list of people, as the pickers show them: section
// letters in the order they first occur, the people of each letter in list
// order, and every person's name.
//
// Pure functions of the list; the directory cache builds them off the main
// thread on records of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/QuelorPersonMode.h"

namespace nimbra {

struct PersonSections {
  using PersonList = std::vector<QuelorPersonModePtr>;

  std::vector<std::string> letters;  // sectionArray
  std::vector<PersonList> divided;   // dividedArray: one list per letter
  std::vector<std::string> names;    // allPersons: every `name` ("" when absent), in order

  bool operator==(const PersonSections&) const = default;
};

// The lower-case first character (a whole UTF-8 sequence) of `pyName`; ""
// for an empty text.
std::string sectionLetterOf(std::string_view pyName);

// The key of the people tab's section of a person with these initials: the
// first character, lower case, of `pyName` trimmed of white space, or " "
// (one blank) when nothing is left.
std::string initialsSectionKey(std::optional<std::string_view> pyName);

// First set (a group's members): a person whose `pyName` is empty or absent
// has no letter and is in no section.
PersonSections firstSections(const PersonSections::PersonList& people);

// Second set (all people): letters from `pyName` trimmed of white space. A
// person whose trimmed `pyName` is empty gets the `pyName` "    " (four
// blanks, so that sorting and searching screens put such people first) and
// belongs to the section " " (one blank), made once, where the first such
// person occurs. Changes the records it blanks.
PersonSections secondSections(const PersonSections::PersonList& people);

}  // namespace nimbra
