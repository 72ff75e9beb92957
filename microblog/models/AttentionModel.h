#pragma once
// One person of the micro-blog's attention lists (whom one follows, who
// follows one), read once from an entry of a list answer. The people rows
// of the home read it through services::AttentionModel and write back the
// follow toggle's state.
//
// A key the entry lacks, or holds as something other than text or a
// number, leaves its member unset; numbers read as text ("userid": 7 and
// "7" agree).
#include <memory>
#include <optional>
#include <string>

#include "home/services/MicroBlog.h"
#include "platform/base/Value.h"

namespace nimbra::microblog {

class AttentionModel final : public services::AttentionModel {
 public:
  using Ptr = std::shared_ptr<AttentionModel>;
  using Text = std::optional<std::string>;

  static Ptr initWithDict(const platform::Value& dict);

  // As read; unset where the entry had no such key.
  Text userid_, username_, deptName_, subName_, jobtitle_, imageUrl_, isnew_;
  // The row's follow toggle: unset as read, "1" once a cancel succeeded,
  // "0" once a follow succeeded.
  Text isFoucus_;

  // services::AttentionModel: unset members read as "".
  std::string userid() const override { return userid_.value_or(""); }
  std::string username() const override { return username_.value_or(""); }
  std::string jobtitle() const override { return jobtitle_.value_or(""); }
  std::string subName() const override { return subName_.value_or(""); }
  std::string deptName() const override { return deptName_.value_or(""); }
  std::string imageUrl() const override { return imageUrl_.value_or(""); }
  std::string isFoucus() const override { return isFoucus_.value_or(""); }
  void setIsFoucus(std::string value) override { isFoucus_ = std::move(value); }

  // The server's new mark, the one rule of every people list's row: set,
  // and neither "" nor "0".
  bool isNew() const;
};

}  // namespace nimbra::microblog
