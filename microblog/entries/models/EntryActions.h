#pragma once
// What a user's touch on an entry asks for, decided once for every screen
// that shows entries (the timeline, the comments addressed to the user, a
// colleague's blog): the comment editor's request fields, title and
// preset for a comment on an entry or an answer to a comment, public or
// private; the map point a position row opens; the picture browser's
// list; where a tapped avatar leads. Plain values, no views, no server.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "microblog/models/Records.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"
#include "platform/base/Coordinate.h"
#include "platform/graphics/Geometry.h"

namespace nimbra::microblog {

// What the comment editor is opened with: the saveBlogReply fields (the
// session key and "content" are the request's and the editor's), the
// bar's title and the text it starts with ("@name" for an answer).
struct CommentRequest {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string title;
  std::string userName;

  std::string field(const std::string& name) const;
};

// A position to show on the map.
struct MapPoint {
  std::string title;
  platform::LocationCoordinate coordinate;
};

// The browser's pictures and the page it opens on.
struct PhotoOpening {
  std::vector<std::shared_ptr<PhotoModel>> photos;
  int currentIndex = 0;
};

enum class AvatarTarget { MyBlogTab, UserBlog };

class EntryActions {
 public:
  // A comment on `entry`: relatedid "0", the entry's workdate, its author
  // as blogid, commentType "0" or "1"; no preset text.
  static CommentRequest commentOn(const Status& entry, bool privately);
  // An answer to `comment`: relatedid the commenter, the comment's
  // workdate, the commented blog's owner as blogid; "@name" preset.
  static CommentRequest answerTo(const Reply& comment, bool privately);

  // The position whose row reads `rowText` (LocationModel::buttonText),
  // titled by its place or its coordinates; none when no row reads so or
  // its coordinates are no position.
  static std::optional<MapPoint> positionForRow(const std::vector<LocationModel>& positions,
                                                const std::string& rowText);

  // Every address in order, indexed from 1, each growing out of
  // `tappedFrame` (the thumbnail in the browser's coordinates); the page
  // of thumbnail `tappedTag` (counted from 1).
  static PhotoOpening photos(const std::vector<std::string>& urls, const platform::Rect& tappedFrame, int tappedTag);

  // A reminder to `blogid` to write the entry of `day`'s work day: the
  // "sendRemind" fields after "userid" (the session key is the request's).
  static std::vector<std::pair<std::string, std::string>> reminderFields(const Status& day,
                                                                         const std::string& blogid);
  // "Alert Success" or "Alert Failed,please try again", localised.
  static std::string reminderWords(bool sent);

  // One's own avatar leads to one's own blog tab; a colleague's to his blog.
  static AvatarTarget avatarTarget(const Status& entry, const std::string& currentUser);
};

}  // namespace nimbra::microblog
