#pragma once
// The device's secure store of small secrets, kept in one property-list file
// under Library/ that only the owner may read or write (mode 0600).
//
// Items are generic passwords, found by service and account; each holds a
// value as bytes and an accessibility attribute. Safe to use from any thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"

namespace platform {

class Keychain {
 public:
  // Items readable once the device has been unlocked after a restart.
  static constexpr const char* kAccessibleAfterFirstUnlock = "afterFirstUnlock";

  struct Item {
    std::string service;
    std::string account;
    std::string accessible = kAccessibleAfterFirstUnlock;
    Bytes data;
  };

  // <Library>/keychain.plist of the current sandbox.
  static std::string path();

  // Adds an item. False when an item with the same service and account
  // already exists (nothing changes) or the file could not be written.
  static bool add(const Item& item);
  // Replaces the value of an existing item, or adds it. False when the file
  // could not be written.
  static bool set(const Item& item);
  // Sets every item as set() does, with one read and one write of the file
  // for all of them. False when the file could not be written (then none
  // is set).
  static bool setAll(const std::vector<Item>& items);
  // The item of `service` and `account`, or nullopt.
  static std::optional<Item> find(const std::string& service, const std::string& account);
  // Removes the item; false when there was none (or the write failed).
  static bool remove(const std::string& service, const std::string& account);
  // Every item, in the order they were added.
  static std::vector<Item> items();
};

}  // namespace platform
