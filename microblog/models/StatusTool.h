#pragma once
// The micro-blog's request helper for its screens and for the home's
// callers (services::MicroBlog): every operation goes to the operation
// page (microblog/HttpTool.h) with the micro-blog module's "module" and
// "scope" from the module entry the module container handed over.
//
// The entry belongs to the login that opened the micro-blog: the logout
// clears it, so a later login sends neither until its own entry is opened.
//
// Main thread only; every request ends once, on the main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ModuleAddress.h"
#include "home/services/MicroBlog.h"
#include "microblog/models/HttpTool.h"

namespace nimbra::microblog {

// The micro-blog's module entry (one per process, in the registry): what
// the module container hands over when it opens the micro-blog.
class ModuleEntry final : public services::MicroBlogModule {
 public:
  void setModuleconfig(const platform::Value& entry) override { entry_ = entry; }
  platform::Value moduleconfig() const override { return entry_; }

 private:
  platform::Value entry_;
};

class StatusTool final : public services::MicroBlog {
 public:
  // The module and scope of the registered module entry; none while no
  // entry is held (before the micro-blog was opened, after a logout). A
  // part the entry lacks stays unset, and no field is sent for it.
  static std::optional<ModuleAddress> moduleAddress();
  // The signed-in user's id, which most operations send as "userid".
  static std::string currentUserId();

  // The request for `operation` with the module entry; with a cursor,
  // "enddatestr" set to it (none without).
  static ServerRequest request(const BlogOperation& operation,
                               const std::optional<std::string>& enddatestr = std::nullopt);
  // Sends it; `done` runs once on the main thread. Returns the call's id.
  static uint64_t statuses(const BlogOperation& operation, BlogDone done);
  // The next page of a list paged by date.
  static uint64_t moreMystatuses(const BlogOperation& operation, const std::optional<std::string>& enddatestr,
                                 BlogDone done);

  // ---- Date labels of the server's days (device zone, platform::Clock) ----
  // The language the labels are written in: "zh-Hans" or "zh-Hant" for
  // Chinese in either script (as the device locale's region tells it:
  // zh_TW, zh_HK and zh_MO write Traditional), else the locale's language
  // ("en", "fr"). (The session's clientLanguage holds the language
  // alone, "zh", which tells neither script.)
  static std::string clientLanguage();
  // Each takes a day "yyyy-MM-dd" and the language ("" for the device's);
  // a text that is no such day gives "" (no label). Chinese ("zh-Hans",
  // "zh-Hant") writes "3月7日" and "星期六", any other language "Mar. 7"
  // and "Saturday"; "Today" and "Yesterday" come from the localisation
  // tables.
  // "3月7日/今天": the month-day, "/", then today, yesterday or the weekday.
  static std::string getDateFromString(const std::string& day, const std::string& language = "");
  // Today, yesterday or the weekday.
  static std::string getWorkDateFromString(const std::string& day, const std::string& language = "");
  // The weekday alone, never today or yesterday.
  static std::string getWeekDateFromString(const std::string& day, const std::string& language = "");
  // The month-day alone.
  static std::string getWorkDateFormatterFromString(const std::string& day, const std::string& language = "");

  // ---- Ages of the server's dates (device zone, platform::Clock) ----
  // A day or moment that cannot be read has no age: callers treat it as
  // neither recent nor within any number of days.
  // Days from `day` ("yyyy-MM-dd") to today: 0 today, 1 yesterday,
  // negative ahead. None for text that is no such day.
  static std::optional<double> getNumberFromDateString(const std::string& day);
  // Minutes from `moment` ("yyyy-MM-dd HH:mm:ss") to now, read to the
  // whole second. None for text that is no such moment.
  static std::optional<double> getMinuteFromDateString(const std::string& moment);

  // services::MicroBlog: `params` read as BlogOperation::fromParams; the
  // reply's object to `success`, or the reason in words to `failure`.
  void statusesWithSuccess(Success success, Failure failure, platform::Value params) override;
};

}  // namespace nimbra::microblog
