#pragma once
// The people the forward picker has ticked, as their login ids in ticking
// order, without views (SelectForwardViewController shows them).
#include "contacts/ContactsServices.h"
#include "directory/QuelorPersonMode.h"

namespace nimbra::contacts {

// The ticked login ids, without views.
class ForwardSelection {
 public:
  // Adds the person's login id, or removes it when it is there already;
  // false (nothing changes) for a person without one.
  bool toggle(const QuelorPersonMode& person);
  bool isSelected(const QuelorPersonMode& person) const;
  const LoginIds& selectLoginIdArr() const { return ids_; }

 private:
  LoginIds ids_;
};

}  // namespace nimbra::contacts
