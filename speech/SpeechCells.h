#pragma once
// The two kinds of rows of the speech assistant's table. A dialogue cell
// holds two bubbles and shows the one of its record (the assistant's on the
// left, the user's flush with the right edge), sized by calcHeight. A help
// cell shows a command kind's icon, title and example, and, opened, its
// three sample sentences; the screen opens and closes it (setOpen).
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "speech/SpeechRows.h"

namespace nimbra::speech {

class DialogueCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuse = "cellReuse";
  static constexpr const char* kAssistantBubble = "speechBackground22.png";
  static constexpr const char* kUserBubble = "speechBackground11.png";
  DialogueCell();
  std::string className() const override { return "DialogueCell"; }
  // Shows the row in a bubble of its text's `size` (calcHeight's).
  void fillData(const DialogueModel& row, const platform::Size& size);
  void fillData(const DialogueModel& row) { fillData(row, calcHeight(row)); }
  // The bubble text's size: MicrosoftYaHei 12 within the screen's width
  // less 30, at most 446 high. The row is 40 higher.
  static platform::Size calcHeight(const DialogueModel& row);
  // Texts laid out by calcHeight since the program began (any thread).
  static long measuredTexts();

  const std::shared_ptr<platform::ImageView>& leftImageView() const { return leftImageView_; }
  const std::shared_ptr<platform::ImageView>& rightImageView() const { return rightImageView_; }
  const std::shared_ptr<platform::Label>& leftLabel() const { return leftLabel_; }
  const std::shared_ptr<platform::Label>& rightLabel() const { return rightLabel_; }

 private:
  std::shared_ptr<platform::ImageView> leftImageView_, rightImageView_;
  std::shared_ptr<platform::Label> leftLabel_, rightLabel_;
};

// The bubble sizes of a dialogue, each text measured once. The table asks
// for every row's height at each reload, and a reload comes with every row
// said: laying out each text again (a hundred namesakes shaped with Pango)
// made each new row cost the whole dialogue. A text is measured the first
// time it is asked for at the screen's width; equal texts share their size
// (the side does not change it).
class DialogueHeights {
 public:
  platform::Size size(const DialogueModel& row);

 private:
  double width_ = 0;
  std::unordered_map<std::string, platform::Size> sizes_;
};

class VoiceTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuse = "cellid";
  static constexpr int kSampleTag = 100;  // 100, 101, 102
  VoiceTableViewCell();
  std::string className() const override { return "VoiceTableViewCell"; }
  void fillData(const VoiceModel& row);
  // Opened: the arrow up, the samples shown, the line under them.
  void setOpen(bool open);

  const std::shared_ptr<platform::Button>& moreButton() const { return moreButton_; }
  const platform::View::Ptr& helpView() const { return helpView_; }
  const platform::View::Ptr& lineView() const { return lineView_; }
  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }

 private:
  std::shared_ptr<platform::ImageView> iconImageView_;
  std::shared_ptr<platform::Label> titleLabel_, subTitleLabel_;
  std::shared_ptr<platform::Button> moreButton_;
  platform::View::Ptr helpView_, lineView_;
};

}  // namespace nimbra::speech
