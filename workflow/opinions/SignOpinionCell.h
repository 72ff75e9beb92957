#pragma once
// The row of one earlier opinion ("TPGestureTableViewCell"): a white card
// on a light grey ground with the avatar, department, name and time, the
// opinion text, the three lists of links, the signature pictures, the
// voice clip's button and track, and, expanded, the node, the operation
// and the receivers. It lays itself out from its record alone; links post
// "loadDocuments", "showNextProcess" and "downloadAnnex".
//
// The pictures fetched for a record belong to it: an answer that arrives
// after the cell shows another record is dropped.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/device/Audio.h"
#include "platform/ui/TableView.h"
#include "workflow/opinions/SignOpinionRecord.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Timer;
}  // namespace platform

namespace nimbra::workflow {
class ProcessChannel;
}  // namespace nimbra::workflow

namespace nimbra::workflow::opinions {

class SignOpinionCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "DidoduBasicCell";

  SignOpinionCell();
  ~SignOpinionCell() override;
  std::string className() const override { return "SignOpinionCell"; }

  // Stores the record and lays the card out again; a new record first
  // clears the pictures of the last one.
  void setItemData(const SignOpinionRecord& record);
  const SignOpinionRecord& itemData() const { return itemData_; }

  void layoutSubviews() override;

  // Where the links are posted: the channel of the process screen that
  // shows the list (nothing is posted without one).
  std::weak_ptr<ProcessChannel> channel;

  // Link actions (the entry's index in its list).
  void checkDocuments(size_t index);
  void checkProcess(size_t index);
  void checkAffixs(size_t index);

  // ---- Full-screen pictures ----
  // Opens `view`'s picture over the window (style key of its kind).
  void checkPicture(const std::shared_ptr<platform::ImageView>& view, const std::string& style);
  // The full-screen picture of `style` was closed.
  void showhandWrittenViewIn(const std::string& style);
  std::shared_ptr<platform::View> zoomView;

  // ---- The voice clip ----
  // Plays the record's clip, or, while one plays, stops every cell's
  // ("stopPlayer").
  void playSpeech();
  void stopPlayer();
  void progressRun();
  bool isPlay = false;
  double duration = 0;
  double pValue = 0;
  std::shared_ptr<platform::AudioPlayer> player;
  std::shared_ptr<platform::Timer> timer;

  // ---- Views (public for the list, the tests and the render) ----
  std::shared_ptr<platform::View> backView;
  std::shared_ptr<platform::ImageView> manView;
  std::shared_ptr<platform::Label> titleLabel, nameLab, timeLabel, detailLable;
  std::shared_ptr<platform::ImageView> handView, signatureView, remarkSignatureView, customSignatureView;
  std::shared_ptr<platform::Button> palyBtn;
  std::shared_ptr<platform::View> view1, view2;
  std::shared_ptr<platform::View> moreView;
  std::vector<std::shared_ptr<platform::Label>> moreArr;
  std::shared_ptr<platform::ImageView> hintView;
  // The link buttons of the last layout, in block order.
  std::vector<std::shared_ptr<platform::Button>> linkButtons;
  // Block tops of the last layout (card coordinates), in block order.
  std::vector<std::pair<std::string, double>> blockTops;
  double textHeight = 0;

 private:
  void loadPictures();
  void showPicture(const std::shared_ptr<platform::ImageView>& view, const std::shared_ptr<platform::Image>& image);
  void addLinks(const platform::Value& list, const char* icon, double& top, double clampedX, int kind);
  void post(const char* name, platform::Value info);

  SignOpinionRecord itemData_;
  bool shownOnce_ = false;
  bool sameRecord(const SignOpinionRecord& other) const;
  // The picture loads of the record shown: they end with it.
  platform::SubscriptionSet pictureLoads_;
  platform::SubscriptionSet controls_;
  platform::SubscriptionSet rowControls_;
  platform::SubscriptionSet observers_;
  platform::Subscription zoomClosed_;
};

}  // namespace nimbra::workflow::opinions
