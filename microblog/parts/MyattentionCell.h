#pragma once
// The compact person row of the micro-blog's attention lists (a colleague's
// followed people and followers, the list of one's own followers): the
// avatar in a circle, the name and job title on the first line, the
// sub-company and department below, and a separator. The row is 56 points
// high whatever frame its table gives it, and shows no selection.
//
// A person the server marks new (AttentionModel::isNew) gets the corner
// mark "blog_angle.png" at the row's top left.
//
// Main thread only.
#include <memory>
#include <string>

#include "microblog/models/AttentionModel.h"
#include "platform/base/Subscription.h"
#include "platform/ui/TableView.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace nimbra::microblog {

class MyattentionCell : public platform::TableViewCell {
 public:
  static constexpr double kHeight = 56;
  static constexpr const char* kPlaceholder = "main_user_avatar.png";
  static constexpr const char* kNewMark = "blog_angle.png";

  static std::shared_ptr<MyattentionCell> initWithStyle(platform::TableViewCellStyle style,
                                                        const std::string& reuseIdentifier);
  MyattentionCell(platform::TableViewCellStyle style, std::string reuseIdentifier);
  std::string className() const override { return "MyattentionCell"; }

  // Keeps the origin and width; the height is always 56.
  void setFrame(const platform::Rect& frame) override;
  // No selection look.
  void setSelected(bool selected, bool animated = false) override;

  // Fills the row with `person`: the texts as they are (an unset one
  // empty), the avatar from the server's base address followed by its
  // path (the placeholder until it comes, or without a path), the new mark.
  void fill(const AttentionModel& person);

  std::shared_ptr<platform::ImageView> imageUrlView;
  std::shared_ptr<platform::Label> usernameLabel, jobtitleLabel, subNameLabel, deptNameLabel;
  std::shared_ptr<platform::ImageView> isnewImageView;
  platform::View::Ptr separator;

 private:
  void build();
  platform::Subscription avatarLoad_;
};

}  // namespace nimbra::microblog
