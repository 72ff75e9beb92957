/*
 * Turns a touched entry, comment, position, picture or avatar into plain values for the screen
 * that opens next. Each function works from its arguments alone and keeps no state, so they can be
 * called in any order. commentOn and answerTo share request(), and differ in whom the comment is
 * related to and in the preset name.
 */
#include "microblog/entries/models/EntryActions.h"

#include <algorithm>

#include "platform/base/Localization.h"

namespace nimbra::microblog {

namespace {

CommentRequest request(const std::string& relatedid, const std::string& workdate, const std::string& blogid,
                       bool privately) {
  CommentRequest r;
  r.fields = {{"relatedid", relatedid}, {"comefrom", "iPhone"},  {"workdate", workdate},
              {"blogid", blogid},       {"commentType", privately ? "1" : "0"}, {"location", ""}};
  r.title = platform::localizedString(privately ? "Write private comment" : "Write a comment");
  return r;
}

}  // namespace

std::string CommentRequest::field(const std::string& name) const {
  // The first field of that name wins. An absent name gives the same empty string as a field that
  // is present but empty, such as "location".
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return "";
}

CommentRequest EntryActions::commentOn(const Status& entry, bool privately) {
  return request("0", entry.workdate, entry.userid, privately);
}

CommentRequest EntryActions::answerTo(const Reply& comment, bool privately) {
  CommentRequest r = request(comment.userid, comment.workdate, comment.bediscussantid, privately);
  r.userName = "@" + comment.username;
  return r;
}

std::optional<MapPoint> EntryActions::positionForRow(const std::vector<LocationModel>& positions,
                                                     const std::string& rowText) {
  // Rows are matched by their text alone, so of two positions that read the same the first is
  // opened.
  auto it = std::find_if(positions.begin(), positions.end(),
                         [&](const LocationModel& p) { return p.buttonText() == rowText; });
  if (it == positions.end()) return std::nullopt;
  auto where = it->coordinate();
  if (!where) return std::nullopt;
  return MapPoint{it->title(), *where};
}

PhotoOpening EntryActions::photos(const std::vector<std::string>& urls, const platform::Rect& tappedFrame,
                                  int tappedTag) {
  PhotoOpening out;
  for (size_t i = 0; i < urls.size(); ++i)
    out.photos.push_back(PhotoModel::photoWithURL(urls[i], static_cast<int>(i) + 1, tappedFrame));
  // The tag counts from 1 and the page from 0. With three pictures, tag 2 gives page 1 and tag 9
  // is held to page 2; the inner max keeps the upper bound at 0 for an empty list, as clamp needs
  // bounds in order.
  out.currentIndex = std::clamp(tappedTag - 1, 0, std::max(0, static_cast<int>(urls.size()) - 1));
  return out;
}

std::vector<std::pair<std::string, std::string>> EntryActions::reminderFields(const Status& day,
                                                                              const std::string& blogid) {
  return {{"workdate", day.workdate}, {"blogid", blogid}};
}

std::string EntryActions::reminderWords(bool sent) {
  return platform::localizedString(sent ? "Alert Success" : "Alert Failed,please try again");
}

AvatarTarget EntryActions::avatarTarget(const Status& entry, const std::string& currentUser) {
  // Without a known current user no entry counts as one's own, even one whose userid is empty too.
  return !currentUser.empty() && entry.userid == currentUser ? AvatarTarget::MyBlogTab : AvatarTarget::UserBlog;
}

}  // namespace nimbra::microblog
