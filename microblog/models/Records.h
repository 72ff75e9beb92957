#pragma once
// The micro-blog's records: an entry (Status), its comments (Reply), its
// positions (LocationModel), and one picture of the full-screen browser
// (PhotoModel). Plain values read once from the server's dictionaries;
// layouts and screens read only these.
//
// Reading never fails: a member that is missing or of a type the record
// cannot use (an object where a text belongs, a list that is no list) is
// read as absent, so one damaged member costs only itself. Texts and
// numbers read as text ("id": 7 and "id": "7" agree).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Coordinate.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace nimbra::microblog {

// Two numbers joined by "," read as a position, the one rule every screen
// uses: a first number beyond ±90 can only be a longitude, so the pair is
// longitude, latitude; otherwise it is latitude, longitude (the order the
// servers write). Text that does not hold exactly two numbers, or numbers
// off the globe, is no position.
std::optional<platform::LocationCoordinate> coordinateFromText(std::string_view text);

// One position recorded with an entry.
struct LocationModel {
  std::string createtime;    // the position's time, as display text
  std::string location;      // the coordinates: two numbers joined by ","
  std::string locationName;  // the place; may be empty

  static LocationModel initWithDict(const platform::Value& dict);

  // What its button reads, "%@ %@": the time, then the place or, without
  // one, the coordinates.
  std::string buttonText() const;
  // The map's title: the place, or the coordinates.
  std::string title() const;
  // Where it is (coordinateFromText); none opens nothing.
  std::optional<platform::LocationCoordinate> coordinate() const { return coordinateFromText(location); }

  bool operator==(const LocationModel&) const = default;
};

// One comment of an entry.
class Reply {
 public:
  static Reply initWithDict(const platform::Value& dict);

  std::string bediscussantid;  // the author of the commented entry (whose blog it is)
  std::string comefrom;
  std::string commentType;     // "0" public, any other value private
  std::string content;         // the text, with markup
  std::string discussid;       // the commented entry
  std::string Id;              // the comment's own id
  std::string imageurl;        // the commenter's avatar path
  std::string userid;          // the commenter
  std::string username;
  std::string workdate;        // the work day of the commented entry

  // "%d年%d月%d日 HH:mm": the day without leading zeros, then the time to
  // the minute (2015年3月7日 09:05). "" when the day cannot be read; the
  // day alone when the time cannot.
  std::string createdate() const;
  // The stored day and time joined by a blank ("2015-03-07 09:05:00").
  std::string createtime() const;
  // As the server sent them: "yyyy-MM-dd" and "HH:mm:ss".
  const std::string& storedCreatedate() const { return createdate_; }
  const std::string& storedCreatetime() const { return createtime_; }
  void setStoredCreatedate(std::string day) { createdate_ = std::move(day); }
  void setStoredCreatetime(std::string time) { createtime_ = std::move(time); }

  // Any commentType but "0" (read as a number) is private.
  bool isPrivate() const;

  bool operator==(const Reply&) const = default;

 private:
  std::string createdate_;
  std::string createtime_;
};

// One entry of a blog.
class Status {
 public:
  static Status initWithDict(const platform::Value& dict);

  std::string content;
  // The body: "htmlstr" (text with markup) and "imageids" (picture ids
  // joined by ","); null when the server sent none, null or no object.
  platform::Value contents;
  std::string username;
  std::string comefrom;
  std::string createdate;  // the day of writing, "yyyy-MM-dd"; "" for a day without an entry
  std::string Id;
  std::string imageurl;
  std::string jobtitle;
  std::string lastUpdatetime;
  std::string managerid;   // the author's manager, who alone may rate the entry
  std::string score;       // 0 to 5 stars
  std::string userid;      // the author (the blog's id)
  std::string workdate;    // the work day it reports on, "yyyy-MM-dd"
  bool isHasLocation = false;
  std::string isnew;       // "0" while unread
  std::string isReplenish; // "1": written after its work day
  // The mood: its "id"; null when the server sent none, null or no object.
  platform::Value appItemVo;
  // The comments, in the server's order, and the last of them.
  std::vector<Reply> replyVoArray;
  std::optional<Reply> reply;
  // Every position, the first three (those on show) and the last.
  std::vector<LocationModel> locationList;
  std::vector<LocationModel> locationArray;
  std::optional<LocationModel> locationModel;

  // The time of writing to the minute, "yyyy-MM-dd HH:mm" (the stored day
  // and time read as "yyyy-MM-dd HH:mm:ss"); "" when they do not read so.
  std::string createtime() const;
  // "HH:mm:ss", as the server sent it.
  const std::string& storedCreatetime() const { return createtime_; }
  void setStoredCreatetime(std::string time) { createtime_ = std::move(time); }

  void setLocationList(std::vector<LocationModel> list) { locationList = std::move(list); }
  void setLocationArray(std::vector<LocationModel> list) { locationArray = std::move(list); }

 private:
  std::string createtime_;
};

// One picture of the full-screen browser. Shared between the browser's
// list and the page that shows it: the page keeps the picture it loaded in
// `image`, so a page shown again has it at once.
struct PhotoModel {
  std::string imageUrl;
  // Its place in the entry, counted from 1.
  int index = 0;
  // The thumbnail's rectangle in the browser's (full-screen) coordinates:
  // where the picture grows from and flies back to.
  platform::Rect srcFrame;
  platform::Image::Ptr image;
  // Set when made; the page then grows the picture out of srcFrame.
  bool firstShow = true;

  static std::shared_ptr<PhotoModel> photoWithURL(std::string url, int index, platform::Rect srcFrame);
};

}  // namespace nimbra::microblog
