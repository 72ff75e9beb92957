/*
 * Turns the server's JSON dictionaries into plain records. Each initWithDict picks its members by
 * key through a few small readers, which fall back to "", null, false or an empty list when a
 * member is missing or of the wrong kind, so a partial dictionary still gives a record. A Status
 * builds its replies and locations through listOf, which calls the nested record's own
 * initWithDict. Dates are kept as the server's text and parsed only when a formatting accessor is
 * called, so an unreadable one shows up there and not while reading.
 */
#include "microblog/models/Records.h"

#include <charconv>
#include <cmath>

#include "platform/base/Dates.h"

namespace nimbra::microblog {

using platform::Value;

namespace {

// Dates of the server are read in the device's zone with fixed digits.
constexpr const char* kDateLocale = "en_US";

// A member as text: strings as they are, numbers written out; anything
// else is absent.
std::string text(const Value& dict, const char* key) {
  if (!dict.is_object()) return "";
  auto it = dict.find(key);
  // A missing member, a null, a boolean and an empty string all come out as "", so a record cannot
  // tell them apart afterwards.
  if (it == dict.end() || !(it->is_string() || it->is_number())) return "";
  return platform::textOf(*it);
}

// A member that must be an object (the body, the mood); null otherwise.
Value object(const Value& dict, const char* key) {
  if (!dict.is_object()) return Value();
  auto it = dict.find(key);
  return it != dict.end() && it->is_object() ? *it : Value();
}

// Accepts a boolean, any number other than 0, or exactly one of the four spellings below. The
// match is case-sensitive and untrimmed: "True" and " 1" are false, and so is the text "2"
// although the number 2 is true.
bool flag(const Value& dict, const char* key) {
  if (!dict.is_object()) return false;
  auto it = dict.find(key);
  if (it == dict.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string s = it->get<std::string>();
    return s == "1" || s == "true" || s == "YES" || s == "yes";
  }
  return false;
}

// Each object of a list member, in order; a member that is no list gives
// none, and an element that is no object is passed over.
template <class Record>
std::vector<Record> listOf(const Value& dict, const char* key) {
  std::vector<Record> out;
  if (!dict.is_object()) return out;
  auto it = dict.find(key);
  if (it == dict.end() || !it->is_array()) return out;
  for (const Value& element : *it)
    if (element.is_object()) out.push_back(Record::initWithDict(element));
  return out;
}

// Reads the whole text as one finite number or gives nothing: "12.5 " is 12.5, "12abc" and "" are
// nothing.
std::optional<double> number(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // from_chars takes no leading plus sign and skips no blanks, so both are removed beforehand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end check rejects trailing characters; the finite check is needed because from_chars also
  // reads "inf" and "nan".
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// Takes the pair in either order where the numbers tell: "116.4,39.9" and "39.9,116.4" both give
// latitude 39.9, longitude 116.4. When both lie within ±90 the first is taken as the latitude. A
// second comma ends up in the second number's text and makes the whole pair unreadable.
std::optional<platform::LocationCoordinate> coordinateFromText(std::string_view location) {
  const auto comma = location.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto first = number(location.substr(0, comma));
  const auto second = number(location.substr(comma + 1));
  if (!first || !second) return std::nullopt;
  // No latitude lies beyond ±90: such a first number is the longitude.
  platform::LocationCoordinate c = std::abs(*first) > 90 ? platform::LocationCoordinate{*second, *first}
                                                         : platform::LocationCoordinate{*first, *second};
  if (!platform::isValidCoordinate(c)) return std::nullopt;
  return c;
}

// ---------------------------------------------------------------------------

LocationModel LocationModel::initWithDict(const Value& dict) {
  LocationModel m;
  m.createtime = text(dict, "createtime");
  m.location = text(dict, "location");
  m.locationName = text(dict, "locationName");
  return m;
}

std::string LocationModel::title() const { return locationName.empty() ? location : locationName; }

std::string LocationModel::buttonText() const { return createtime + " " + title(); }

// ---------------------------------------------------------------------------

Reply Reply::initWithDict(const Value& dict) {
  Reply r;
  r.bediscussantid = text(dict, "bediscussantid");
  r.comefrom = text(dict, "comefrom");
  r.commentType = text(dict, "commentType");
  r.content = text(dict, "content");
  // Date and time go in unparsed: the accessors createdate() and createtime() build their texts
  // from these two members.
  r.createdate_ = text(dict, "createdate");
  r.createtime_ = text(dict, "createtime");
  r.discussid = text(dict, "discussid");
  r.Id = text(dict, "id");
  r.imageurl = text(dict, "imageurl");
  r.userid = text(dict, "userid");
  r.username = text(dict, "username");
  r.workdate = text(dict, "workdate");
  return r;
}

// Month and day carry no leading zero, the time does: "2024-03-05" with "09:07:30" gives
// "2024年3月5日 09:07". An unreadable date gives "", while an unreadable time only leaves the time
// off.
std::string Reply::createdate() const {
  const auto day = platform::dates::parse(createdate_, "yyyy-MM-dd", "", kDateLocale);
  if (!day) return "";
  const auto parts = platform::dates::components(*day);
  std::string out = std::to_string(parts.year) + "年" + std::to_string(parts.month) + "月" +
                    std::to_string(parts.day) + "日";
  if (auto time = platform::dates::parse(createtime_, "HH:mm:ss", "", kDateLocale))
    out += " " + platform::dates::format(*time, "HH:mm", "", kDateLocale);
  return out;
}

// The server's own texts joined as they came, without parsing; the blank between them is there
// even when one is empty.
std::string Reply::createtime() const { return createdate_ + " " + createtime_; }

bool Reply::isPrivate() const {
  // Read as a whole number, as the server's "0" and 0 both are; text that
  // is no number counts as 0.
  const auto n = number(commentType);
  // Truncation makes "0.9" count as 0, hence not private, while "2" and "-1" are private.
  return n && std::trunc(*n) != 0;
}

// ---------------------------------------------------------------------------

Status Status::initWithDict(const Value& dict) {
  Status s;
  s.content = text(dict, "content");
  s.contents = object(dict, "contents");
  s.username = text(dict, "username");
  s.comefrom = text(dict, "comefrom");
  s.createdate = text(dict, "createdate");
  s.createtime_ = text(dict, "createtime");
  s.Id = text(dict, "id");
  s.imageurl = text(dict, "imageurl");
  s.jobtitle = text(dict, "jobtitle");
  s.lastUpdatetime = text(dict, "lastUpdatetime");
  s.managerid = text(dict, "managerid");
  s.score = text(dict, "score");
  s.userid = text(dict, "userid");
  s.workdate = text(dict, "workdate");
  s.isHasLocation = flag(dict, "isHasLocation");
  s.isnew = text(dict, "isnew");
  s.isReplenish = text(dict, "isReplenish");
  s.appItemVo = object(dict, "appItemVo");
  s.replyVoArray = listOf<Reply>(dict, "replyVoArray");
  // The last reply in the server's order; with no replies the member keeps its default.
  if (!s.replyVoArray.empty()) s.reply = s.replyVoArray.back();
  s.locationList = listOf<LocationModel>(dict, "locationList");
  // The first three locations at most, whereas locationModel below takes the last of the full
  // list: with five, locationArray holds the first to third and locationModel the fifth.
  for (size_t i = 0; i < s.locationList.size() && i < 3; ++i) s.locationArray.push_back(s.locationList[i]);
  if (!s.locationList.empty()) s.locationModel = s.locationList.back();
  return s;
}

// Date and time are parsed as one text, so if either is missing or malformed the result is "",
// unlike a reply's date, which survives a bad time. The seconds are dropped, not rounded:
// "09:07:59" shows as 09:07.
std::string Status::createtime() const {
  const auto moment = platform::dates::parse(createdate + " " + createtime_, "yyyy-MM-dd HH:mm:ss", "", kDateLocale);
  return moment ? platform::dates::format(*moment, "yyyy-MM-dd HH:mm", "", kDateLocale) : "";
}

// ---------------------------------------------------------------------------

std::shared_ptr<PhotoModel> PhotoModel::photoWithURL(std::string url, int index, platform::Rect srcFrame) {
  auto photo = std::make_shared<PhotoModel>();
  photo->imageUrl = std::move(url);
  photo->index = index;
  photo->srcFrame = srcFrame;
  return photo;
}

}  // namespace nimbra::microblog
