#pragma once
// The entry editor's screen: the title bar ("Write Weibo", back and
// confirm), the text, the function bar (voice, album, mood), the picture
// strip under it and, for a new entry, the position button above it.
// Everything it shows and decides is its EntryDraft's; this controller
// lays out, forwards touches and shows what the draft says.
//
// Registered by class name ("NewBlogViewController"): made that way it
// writes a new entry with no opener (the personal centre's write button).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "microblog/editor/models/EntryDraft.h"
#include "microblog/editor/EntryEditor.h"
#include "platform/base/Subscription.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Location.h"
#include "platform/device/ReverseGeocoder.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"
#include "widgets/VoiceImageView.h"

namespace nimbra::microblog {

class NewBlogViewController : public platform::ViewController,
                              public platform::ImagePickerControllerDelegate,
                              public platform::LocationManagerDelegate,
                              public platform::ReverseGeocoderDelegate {
 public:
  static constexpr const char* kClassName = "NewBlogViewController";
  // Tags.
  static constexpr int kVoiceTag = 1, kAlbumTag = 2, kMoodTag = 3;
  static constexpr int kMoodLabelTag = 23;
  static constexpr int kPlusTag = 11;
  static constexpr int kBadgeTag = 22;
  static constexpr double kBarHeight = 95, kStripHeight = 128;
  static constexpr double kCloseDelay = 1.0;

  static void registerClass();

  explicit NewBlogViewController(EntryKind kind = EntryKind::New, Status status = {},
                                 std::weak_ptr<EntryEditorHost> host = {});
  ~NewBlogViewController() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  EntryDraft& draft() { return *draft_; }

  // ---- What a finger does ----
  void barClick(int tag);       // 1 leave, 2 save
  void functionClick(int tag);  // 1 voice, 2 album, 3 mood
  void positionClick();
  void plusClick() { showSourceSheet(); }
  void tileTapped(size_t index);
  void tileLongPressed() { draft_->longPress(); showBadges(); }
  void deleteTile(size_t index);
  void closeVoice();
  // Dictated words, appended to the text.
  void showText(const std::string& words);

  // ---- What it shows (tests) ----
  const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
  const MyNavBar::Ptr& bar() const { return bar_; }
  std::shared_ptr<platform::Button> confirmButton() const;
  const platform::View::Ptr& funcView() const { return funcView_; }
  const platform::View::Ptr& strip() const { return strip_; }
  const std::vector<std::shared_ptr<platform::ImageView>>& tiles() const { return tiles_; }
  const std::shared_ptr<platform::Button>& plusButton() const { return plus_; }
  const std::shared_ptr<platform::Button>& positionButton() const { return positionButton_; }
  const std::shared_ptr<VoiceImageView>& voiceView() const { return voiceView_; }
  const std::shared_ptr<platform::ProgressHUD>& HUD() const { return hud_; }

  // ---- Delegates ----
  void didFinishPickingMedia(platform::ImagePickerController& picker, const platform::PickedMedia& media) override;
  void didCancel(platform::ImagePickerController& picker) override;
  void didUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                           const std::optional<platform::Location>& oldLocation) override;
  void didFailWithError(platform::LocationManager& manager, const platform::Error& error) override;
  void onGetReverseGeoCodeResult(platform::ReverseGeocoder& geocoder,
                                 const std::optional<platform::ReverseGeoCodeResult>& result) override;
  void onGetReverseGeoCodeFailed(platform::ReverseGeocoder& geocoder, const platform::Error& error) override;

 private:
  std::shared_ptr<NewBlogViewController> self();
  void buildFunctionBar();
  void buildStrip();
  void layStrip();
  void showBadges();
  void placeBarAndStrip();
  void showPositionButton();
  void showSourceSheet();
  void sourceAnswer(int index);
  void addPicked(const platform::Image::Ptr& image);
  void startPositioning();
  void savingChanged();
  void outcome(const EntryDraft::Outcome& outcome);
  void close();

  std::unique_ptr<EntryDraft> draft_;
  std::weak_ptr<EntryEditorHost> host_;
  MyNavBar::Ptr bar_;
  std::shared_ptr<platform::TextView> textView_;
  platform::View::Ptr funcView_, strip_;
  std::shared_ptr<platform::Button> moodButton_, plus_, positionButton_;
  std::shared_ptr<platform::Label> moodLabel_;
  std::vector<std::shared_ptr<platform::ImageView>> tiles_;
  std::shared_ptr<VoiceImageView> voiceView_;
  std::shared_ptr<platform::Button> voiceClose_;
  std::shared_ptr<platform::ProgressHUD> hud_;
  platform::LocationManager::Ptr locationManager_;
  std::shared_ptr<platform::ReverseGeocoder> search_;
  std::vector<platform::Subscription> actions_, tileActions_, loads_;
  // The bar's top while the strip is hidden.
  double barTop_ = 0;
  uint64_t closeTimer_ = 0;
};

}  // namespace nimbra::microblog
