// The records as the server's dictionaries make them, and the one
// coordinate rule.
#include <gtest/gtest.h>

#include "microblog/models/Records.h"
#include "platform/base/Dates.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

using microblog::LocationModel;
using microblog::PhotoModel;
using Comment = microblog::Reply;
using microblog::Status;
using platform::Value;

// The name must be a single digit, as it also ends the time: "5" gives "09:05". The coordinates
// are the same for all, so only time and name tell positions apart.
Value place(const std::string& name) {
  return Value{{"createtime", "09:0" + name}, {"location", "39.9,116.3"}, {"locationName", "place " + name}};
}

// One list feeds three fields: locationList keeps all five, locationArray the first three, and
// locationModel the last one, here place 5, which is not in locationArray.
TEST(Records, PositionsAllTheFirstThreeAndTheLast) {
  Value positions = Value::array();
  for (const char* n : {"1", "2", "3", "4", "5"}) positions.push_back(place(n));
  const Status five = Status::initWithDict(Value{{"locationList", positions}});
  ASSERT_EQ(five.locationList.size(), 5u);
  ASSERT_EQ(five.locationArray.size(), 3u);
  EXPECT_EQ(five.locationArray[2].locationName, "place 3");
  ASSERT_TRUE(five.locationModel);
  EXPECT_EQ(five.locationModel->locationName, "place 5");
  EXPECT_EQ(five.locationList[4].createtime, "09:05");

  // Without the key both lists are empty and locationModel is unset, so a caller must test it
  // before use.
  const Status none = Status::initWithDict(Value{{"id", "1"}});
  EXPECT_TRUE(none.locationList.empty());
  EXPECT_TRUE(none.locationArray.empty());
  EXPECT_FALSE(none.locationModel);
}

TEST(Records, CommentsInOrderAndTheLastKept) {
  const Status entry = Status::initWithDict(Value{
      {"id", "3001"},
      {"replyVoArray", Value::array({Value{{"id", "1"}, {"content", "first"}}, Value{{"id", "2"}, {"content", "second"}},
                                     Value{{"id", "3"}, {"content", "third"}}})}});
  ASSERT_EQ(entry.replyVoArray.size(), 3u);
  EXPECT_EQ(entry.replyVoArray[0].content, "first");
  EXPECT_EQ(entry.replyVoArray[2].content, "third");
  ASSERT_TRUE(entry.reply);
  EXPECT_EQ(entry.reply->Id, "3");
  // With an empty list reply is unset, not a blank record.
  EXPECT_FALSE(Status::initWithDict(Value{{"replyVoArray", Value::array()}}).reply);
}

// The display functions join the stored date and time. A comment's createtime() keeps the seconds,
// an entry's drops them, and storedCreatetime() gives the entry's field as it came.
TEST(Records, DisplayDatesAndTimes) {
  const Comment comment = Comment::initWithDict(Value{{"createdate", "2015-03-07"}, {"createtime", "09:05:33"}});
  EXPECT_EQ(comment.createdate(), "2015年3月7日 09:05") << "no leading zeros in month and day";
  EXPECT_EQ(comment.createtime(), "2015-03-07 09:05:33");
  EXPECT_EQ(Comment::initWithDict(Value{{"createdate", "2015-12-25"}, {"createtime", "23:59:00"}}).createdate(),
            "2015年12月25日 23:59");
  // A time that cannot be read costs only the time, while a date that cannot be read empties the
  // whole text.
  EXPECT_EQ(Comment::initWithDict(Value{{"createdate", "2015-12-25"}, {"createtime", "noon"}}).createdate(),
            "2015年12月25日");
  EXPECT_EQ(Comment::initWithDict(Value{{"createdate", "yesterday"}, {"createtime", "09:05:33"}}).createdate(), "");

  const Status entry = Status::initWithDict(Value{{"createdate", "2015-03-07"}, {"createtime", "09:05:00"}});
  EXPECT_EQ(entry.createtime(), "2015-03-07 09:05");
  EXPECT_EQ(entry.storedCreatetime(), "09:05:00");
  // An entry's createtime() is stricter than a comment's createdate(): the unreadable time empties
  // the whole text although the date is good.
  EXPECT_EQ(Status::initWithDict(Value{{"createdate", "2015-03-07"}, {"createtime", "9 o'clock"}}).createtime(), "");
}

TEST(Records, FieldsOfTheWrongTypeReadAsAbsent) {
  // The number 3001 becomes text, while objects and lists have no text form and read as empty.
  // Each odd field is dropped by itself, so the good ones beside it still arrive.
  const Status entry = Status::initWithDict(Value{
      {"id", 3001},                      // a number: read as text
      {"username", Value::object()},     // no text
      {"userid", Value::array({"2"})},   // no text
      {"contents", "text, not an object"},
      {"appItemVo", nullptr},
      {"isHasLocation", "1"},
      {"replyVoArray", Value{{"id", "1"}}},  // no list
      {"locationList", Value::array({"39.9,116.3", place("1"), 7})},  // only the object counts
  });
  EXPECT_EQ(entry.Id, "3001");
  EXPECT_EQ(entry.username, "");
  EXPECT_EQ(entry.userid, "");
  EXPECT_TRUE(entry.contents.is_null());
  EXPECT_TRUE(entry.appItemVo.is_null());
  EXPECT_TRUE(entry.isHasLocation);
  EXPECT_TRUE(entry.replyVoArray.empty());
  // Of the three elements only the object makes a position; the text and the number are skipped
  // without leaving blank places.
  ASSERT_EQ(entry.locationList.size(), 1u);
  EXPECT_EQ(entry.locationList[0].locationName, "place 1");

  const Value body{{"htmlstr", "hi"}, {"imageids", "1,2"}};
  EXPECT_EQ(Status::initWithDict(Value{{"contents", body}}).contents, body);
  // Nothing that is no object at all breaks a record.
  for (const Value& odd : {Value(), Value(7), Value("x"), Value::array()}) {
    // Null, a number, a text and a list each give a record with empty fields, so a caller needs no
    // check of its own before making one.
    EXPECT_EQ(Status::initWithDict(odd).Id, "");
    EXPECT_EQ(Comment::initWithDict(odd).content, "");
    EXPECT_EQ(LocationModel::initWithDict(odd).location, "");
  }
  const Comment comment = Comment::initWithDict(Value{{"commentType", 1}, {"userid", 5}, {"content", nullptr}});
  EXPECT_TRUE(comment.isPrivate());
  EXPECT_EQ(comment.userid, "5");
  EXPECT_EQ(comment.content, "");
  // A comment is private by a number other than zero, not by the mere presence of text: "public"
  // is not private, 1 and "2" are.
  for (const char* type : {"0", "", "public"}) EXPECT_FALSE(Comment::initWithDict(Value{{"commentType", type}}).isPrivate()) << type;
  EXPECT_TRUE(Comment::initWithDict(Value{{"commentType", "2"}}).isPrivate());
}

TEST(Records, APositionsButtonAndTitle) {
  const auto named = LocationModel::initWithDict(
      Value{{"createtime", "09:12"}, {"location", "39.98,116.30"}, {"locationName", "中关村"}});
  EXPECT_EQ(named.buttonText(), "09:12 中关村");
  EXPECT_EQ(named.title(), "中关村");
  const auto bare = LocationModel::initWithDict(Value{{"createtime", "09:12"}, {"location", "39.98,116.30"}});
  // Without a name the coordinates take its place in both texts; only the button's text begins
  // with the time.
  EXPECT_EQ(bare.buttonText(), "09:12 39.98,116.30");
  EXPECT_EQ(bare.title(), "39.98,116.30");
}

// The first number is the latitude if it lies within ±90; otherwise the pair is turned round. So
// "-73.985700,40.748400" stays as written, while "-122.419400,37.774900" is swapped. "200,300"
// fits neither way and gives no coordinate.
TEST(Coordinates, OneRuleForEveryPair) {
  struct Case {
    const char* text;
    bool valid;
    double latitude, longitude;
  } cases[] = {
      {"39.984100,116.307500", true, 39.9841, 116.3075},    // latitude first
      {"116.307500,39.984100", true, 39.9841, 116.3075},    // longitude first
      {"-33.868800,151.209300", true, -33.8688, 151.2093},  // a negative latitude
      {"-73.985700,40.748400", true, -73.9857, 40.7484},    // within ±90 first: latitude, longitude
      {"40.748400,-73.985700", true, 40.7484, -73.9857},    // a negative longitude
      {"-122.419400,37.774900", true, 37.7749, -122.4194},  // a negative longitude first, beyond 90
      {"95.500000,30.100000", true, 30.1, 95.5},            // between 90 and 100, first
      {"30.100000,95.500000", true, 30.1, 95.5},
      {" 22.5431 , 114.0579 ", true, 22.5431, 114.0579},    // blanks around the numbers
      {"39.98", false, 0, 0},                                // one number
      {"39.98,", false, 0, 0},
      {"39.98,116.30,12", false, 0, 0},                      // three
      {"north,east", false, 0, 0},
      {"", false, 0, 0},
      {"200,300", false, 0, 0},                              // off the globe
      {"nan,inf", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto at = microblog::coordinateFromText(c.text);
    // This must be an ASSERT, since the lines below dereference the result. Rows that are not
    // valid carry 0, 0 as filler and are skipped before the comparison.
    ASSERT_EQ(at.has_value(), c.valid);
    if (!at) continue;
    EXPECT_NEAR(at->latitude, c.latitude, 1e-9);
    EXPECT_NEAR(at->longitude, c.longitude, 1e-9);
  }
  EXPECT_EQ(LocationModel::initWithDict(Value{{"location", "116.3,39.9"}}).coordinate(),
            (platform::LocationCoordinate{39.9, 116.3}));
}

// The photo keeps the index and the source frame it was given. Its image is empty at first, so
// code that shows it must cope with a photo that has only an address and a frame.
TEST(Records, ANewPhotoGrowsFromItsThumbnailAndHasNoPictureYet) {
  const auto photo = PhotoModel::photoWithURL("http://h/p.png", 2, platform::Rect(10, 20, 50, 50));
  EXPECT_TRUE(photo->firstShow);
  EXPECT_FALSE(photo->image);
  EXPECT_EQ(photo->index, 2);
  EXPECT_EQ(photo->srcFrame, platform::Rect(10, 20, 50, 50));
}

}  // namespace
}  // namespace nimbra::test
