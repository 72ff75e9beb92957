#pragma once
// What the person picker's "Selected(" list (QuelorContactsSelectedCtrl)
// tells the picker that slid it up; the picker implements it, and the list
// knows nothing else of it.
namespace nimbra::contacts {

// What the list tells the picker that slid it up (held weakly: the picker
// holds its list).
class SelectedListHost {
 public:
  virtual ~SelectedListHost() = default;
  // Back: the list slides away and the picker redraws its count.
  virtual void selectPersonback() = 0;
  // OK: the list slides away (the picker's "reloadData" follows).
  virtual void selectPersonbackAndSubmit() = 0;
  // The choice changed: the picker redraws its tabs and its count.
  virtual void reloadData() = 0;
};

}  // namespace nimbra::contacts
