/*
 * Compares two UTF-8 strings with an ICU collator that has numeric collation on, kept per thread
 * and per locale identifier. When no collator can be had or the comparison fails, plain byte order
 * decides, so the caller still gets -1, 0 or 1.
 */
#include "platform/base/StandardCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <map>
#include <memory>

#include "platform/base/Device.h"

namespace platform {

namespace {
icu::Collator* numericCollator(const std::string& locale) {
  thread_local std::map<std::string, std::unique_ptr<icu::Collator>> cache;
  auto& slot = cache[locale];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
    slot->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    // A collator that refuses the attribute is dropped, since it would put "10" before "2"; the
    // empty slot makes the next call try again.
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}
}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b, const std::string& locale) {
  auto* c = numericCollator(locale.empty() ? Device::localeIdentifier() : locale);
  if (!c) return a < b ? -1 : (a == b ? 0 : 1);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a < b ? -1 : (a == b ? 0 : 1);
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

}  // namespace platform
