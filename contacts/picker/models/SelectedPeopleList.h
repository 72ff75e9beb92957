#pragma once
// The list of people chosen in the person picker, as its "Selected(" list
// edits it, without views: the rows shown, a search among them, removing
// one, moving one, and emptying the list.
//
// The list edits the picker's own chosen people and login ids (the same
// objects) and the shared selection, so whoever is no longer chosen is
// gone from all three: a chat purpose never reaches someone removed here.
// A search filters the chosen records themselves (each chosen person
// once, even two of one name), and removing a person found removes that
// person.
#include <memory>
#include <string>
#include <vector>

#include "contacts/models/PersonListSections.h"
#include "directory/BrowserData.h"

namespace nimbra::contacts {

class SelectedPeopleList {
 public:
  SelectedPeopleList(std::shared_ptr<PersonList> chosen, std::shared_ptr<std::vector<std::string>> loginIds,
                     std::shared_ptr<SharedSelection> selection);

  // The rows shown: every chosen person, or those a search found.
  const PersonList& rows() const { return rows_; }
  const PersonList& chosen() const { return *chosen_; }
  bool isSearching() const { return !text_.empty(); }

  // Rows whose name contains `text`, ignoring case and diacritics; an
  // empty text shows every chosen person again.
  void search(const std::string& text);
  // Removes the person at `row`: `isClicked` "0", out of the chosen people,
  // their login id and the shared selection.
  void remove(size_t row);
  // Moves a row (the order the picker answers in follows).
  void move(size_t from, size_t to);
  // Removes everybody (`isClicked` no value), empties the login ids and the
  // shared selection.
  void empty();
  // The count form of the "Empty" button: "Selected(" and the count and ")".
  std::string countTitle() const;

 private:
  void refresh();

  std::shared_ptr<PersonList> chosen_;
  std::shared_ptr<std::vector<std::string>> loginIds_;
  std::shared_ptr<SharedSelection> selection_;
  PersonList rows_;
  std::string text_;
};

}  // namespace nimbra::contacts
