#pragma once
// The entry form's tag plan: the fixed integer tags its views carry, so a
// test (or a desktop run) can name a control. Row r's controls are
// r × 100 + k. The form itself holds its views by name and never looks
// one up by its tag.
namespace nimbra {

struct ScheduleFormTagPlan {
  // Title bar.
  static constexpr int kTitleLabelTag = 11;
  static constexpr int kBackTag = 12;
  static constexpr int kSaveTag = 13;
  // Rows of the form.
  static constexpr int kTitleRow = 1001, kTimeRow = 1002, kRecipientRow = 1003, kTypeRow = 1004,
                       kUrgencyRow = 1005, kAlarmRow = 1006, kAlarmWayRow = 1007, kBeforeStartRow = 1008,
                       kBeforeEndRow = 1009, kNotesRow = 1010;
  static constexpr int kTitleFieldTag = 100101;
  static constexpr int kStartDateTag = 100201, kStartTimeTag = 100202, kEndDateTag = 100203, kEndTimeTag = 100204;
  static constexpr int kStartButtonTag = 100205, kEndButtonTag = 100206;
  static constexpr int kRecipientValueTag = 100303, kRecipientButtonTag = 100305;
  static constexpr int kAlarmWayValueTag = 100701, kAlarmWayButtonTag = 100703;
  static constexpr int kNotesFieldTag = 101001;
  // Bottom buttons, on the form's own view.
  static constexpr int kDeleteTag = 1011, kEndTag = 1012;
  // The notes keyboard's bar with "Completed".
  static constexpr int kNotesBarTag = 1013;
  // The reminder rows' controls.
  static constexpr int kAlarmValueTag = 100603, kAlarmArrowTag = 100604, kAlarmButtonTag = 100605;
  static constexpr int kTypeValueTag = 100403, kTypeButtonTag = 100405;
  static constexpr int kUrgencyMarkerTag = 100501, kUrgencyValueTag = 100503, kUrgencyButtonTag = 100505;
  static constexpr int kBeforeStartValueTag = 100802, kBeforeStartButtonTag = 100804;
  static constexpr int kBeforeEndValueTag = 100902, kBeforeEndButtonTag = 100904;
  // In the date and duration panels: the tap-to-close button over the
  // screen above the wheel, and the wheel.
  static constexpr int kPanelCloseTag = 100, kPanelWheelTag = 101;
  // In a chooser panel (row k's parts are the tag + 10 × k).
  static constexpr int kChooserHeaderTag = 100001, kChooserTitleTag = 10000101, kChooserBackTag = 10000102,
                       kChooserOkTag = 10000103, kChooserListTag = 100002, kChooserRowTag = 10000200,
                       kChooserLabelTag = 100002001, kChooserMarkTag = 100002002, kChooserRowButtonTag = 100002003;
};

}  // namespace nimbra
