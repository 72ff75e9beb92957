/*
 * Copies a person into a device contact record and saves it, turning the asynchronous access
 * answer into a plain return value by blocking a worker thread. That value is a localisation key,
 * which exportPerson both shows in the result alert and hands to its callback.
 */
#include "contacts/cards/ContactExport.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"

namespace nimbra::contacts {

platform::ContactRecord contactOf(const Person& person) {
  platform::ContactRecord record;
  if (const std::string& name = person.shownName(); !name.empty()) record.firstName = name;
  // Both phone entries and the e-mail entry are put in even when the person's text is empty, so
  // the record's shape does not vary.
  record.phones = {{platform::kContactLabelMobile, person.mobile}, {platform::kContactLabelMain, person.officePhone}};
  record.emails = {{platform::kContactLabelWork, person.email}};
  record.jobTitle = person.duty;
  record.organization = person.subCompany;
  record.department = person.department;
  return record;
}

std::string addToAddressBook(const Person& person, double accessWait) {
  platform::ContactRecord record = contactOf(person);
  // The answer comes on the access queue; this thread waits for it, but not
  // for ever.
  struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<bool> granted;
  };
  // Shared by this thread and the callback: an answer that comes after the wait has ended still
  // finds a live mutex to lock.
  auto answer = std::make_shared<Answer>();
  platform::ContactsAccess::requestAccess([answer](bool granted) {
    std::lock_guard lock(answer->mutex);
    answer->granted = granted;
    answer->arrived.notify_all();
  });
  bool granted = false;
  {
    // The predicate is tested under the lock before sleeping, so an answer that came first ends
    // the wait at once and a stray wake-up does not end it.
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_for(lock, std::chrono::duration<double>(accessWait),
                             [&] { return answer->granted.has_value(); });
    granted = answer->granted.value_or(false);
  }
  // No answer in time counts as not granted, yet the system's status has the last word. With a
  // wait of 10 seconds and an answer at 12, the export still goes on if the status already reads
  // Authorized.
  if (!granted && platform::ContactsAccess::authorizationStatus() !=
                      platform::ContactsAuthorizationStatus::Authorized)
    return kFailedToAdd;
  platform::AddressBook book;
  if (!book.addRecord(record).ok()) return kFailedToAdd;
  if (!book.save().ok()) return kFailedToAdd;
  return kAddedToContacts;
}

// The task keeps its own copy of the person, since the reference need not outlive this call.
void exportPerson(const Person& person, platform::ActivityIndicatorStyle style,
                  std::function<void(const std::string&)> done) {
  auto progress = platform::AlertView::make("", platform::localizedString(kAddingToContacts));
  auto spinner = std::make_shared<platform::ActivityIndicator>(style);
  spinner->setFrame(platform::Rect(126, 55, 32, 32));
  spinner->startAnimating();
  progress->accessoryView = spinner;
  progress->show();
  // The reply holds the alert itself, not the card: the alert closes even
  // when the card is gone by then.
  platform::postTaskAndReply(
      nullptr, [person] { return addToAddressBook(person); },
      [progress, spinner, done = std::move(done)](std::string key) {
        spinner->stopAnimating();
        // The progress alert goes before the result alert is made, so the two are not stacked.
        progress->dismissWithClickedButtonIndex(0, true);
        auto result = platform::AlertView::make(platform::localizedString("messageXiaoxi"),
                                                platform::localizedString(key), {},
                                                platform::localizedString("Dismiss"));
        result->show();
        if (done) done(key);
      });
}

}  // namespace nimbra::contacts
