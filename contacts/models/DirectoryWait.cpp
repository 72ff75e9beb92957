/*
 * Turns the sync's progress into what a waiting screen shows. The step picks a localized text, and
 * its placeholders are filled with table counts, the grouped count of stored people or the reason
 * of a failure.
 */
#include "contacts/models/DirectoryWait.h"

#include "platform/base/Localization.h"
#include "platform/base/Strings.h"

namespace nimbra::contacts {

namespace {

std::string filled(const char* key, std::initializer_list<std::string> values) {
  std::string text = platform::localizedString(key);
  // Each "%@" in turn.
  for (const std::string& value : values) {
    const size_t at = text.find("%@");
    // Values left over once the text has no more placeholders are dropped.
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
  }
  return text;
}

}  // namespace

std::string groupedCount(size_t count) {
  std::string digits = std::to_string(count), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for 12345 that is at
    // i = 2, giving "12,345". The i > 0 test keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::optional<DirectoryWait> directoryWait(const DirectoryProgress& progress) {
  using Step = DirectoryProgress::Step;
  switch (progress.step) {
    case Step::Ready:
      return std::nullopt;
    case Step::Waiting:
    case Step::Asking:
      return DirectoryWait{true, platform::localizedString("DirectoryAsking")};
    case Step::Fetching:
      return DirectoryWait{true, filled("DirectoryFetching", {std::to_string(progress.tablesDone),
                                                              std::to_string(progress.tablesTotal)})};
    case Step::Storing:
      return DirectoryWait{true, filled("DirectoryStoringPeople", {groupedCount(progress.peopleStored)})};
    case Step::Listing:
      return DirectoryWait{true, platform::localizedString("DirectoryListing")};
    case Step::Failed:
      return DirectoryWait{false, filled("DirectoryFailed", {progress.failure})};
  }
  // Every case above returns, so only a step value outside them gets here, and it counts as
  // nothing to wait for.
  return std::nullopt;
}

}  // namespace nimbra::contacts
