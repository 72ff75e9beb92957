/*
 * Checks that values written as a property list, directly or through the user defaults, come back
 * with the same kind, order and bytes, and that missing or damaged input reads as nothing. The
 * property list tests go straight through a file or a text. The defaults tests set values by key,
 * let synchronizeAndWait bring them to disk where the file itself matters, and then look through a
 * second object, a reload or stat. Several of them share the standard instance and its file, so
 * each sets the keys it reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"

using platform::Bytes;
using platform::UserDefaults;
using platform::Value;
namespace fs = platform::fs;
namespace plist = platform::plist;

TEST(PropertyList, RoundTripKeepsKindsOrderAndData) {
  Value v = Value::object();
  v["zeta"] = "文本 <&>";
  v["alpha"] = -42;
  // This is 2^53 + 1, the first whole number a double cannot hold: a reader that went through
  // double would return 9007199254740992.
  v["big"] = int64_t{9007199254740993};
  v["pi"] = 3.25;
  v["yes"] = true;
  v["blob"] = plist::dataValue(Bytes{0, 1, 2, 255});
  // The same text the four bytes of "blob" make in base64, so the two entries differ only in kind.
  // Losing the mark that dataValue sets would make them alike.
  v["text that looks like data"] = "AAEC/w==";
  v["list"] = Value::array({1, "two", Value::object({{"three", 3}})});
  v["dropped"] = nullptr;

  std::string path = fs::join(fs::documentsDir(), "Nimbra.plist");
  ASSERT_TRUE(plist::writeFile(path, v));
  auto back = plist::readFile(path);
  ASSERT_TRUE(back);
  v.erase("dropped");  // null has no plist form
  EXPECT_EQ(*back, v);
  // Member order as written.
  std::vector<std::string> keys;
  for (auto& [k, _] : back->items()) keys.push_back(k);
  // "zeta" was put in first but sorts after every other key here, so a container or writer that
  // sorted its keys would bring "alpha" to the front.
  EXPECT_EQ(keys.front(), "zeta");
  EXPECT_TRUE(plist::isData((*back)["blob"]));
  EXPECT_FALSE(plist::isData((*back)["text that looks like data"]));
  EXPECT_EQ(plist::dataOf((*back)["blob"]), (Bytes{0, 1, 2, 255}));
  EXPECT_EQ((*back)["big"].get<int64_t>(), 9007199254740993);
}

TEST(PropertyList, MissingOrDamagedFilesReadAsNothing) {
  EXPECT_FALSE(plist::readFile(fs::join(fs::documentsDir(), "absent.plist")));
  std::string path = fs::join(fs::documentsDir(), "bad.plist");
  // Cut off inside the dictionary, after a key with no value: what was read up to there must not
  // come back as a partial result.
  ASSERT_TRUE(fs::writeFileAtomic(path, "<plist><dict><key>a</key>"));
  EXPECT_FALSE(plist::readFile(path));
  EXPECT_FALSE(plist::parse(""));
  // A date reads as seconds since 1970.
  auto d = plist::parse(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><date>2001-01-01T00:00:10Z</date></plist>");
  ASSERT_TRUE(d);
  // 2001-01-01 00:00:00 UTC is 978307200 seconds after 1970, and the text adds ten.
  EXPECT_DOUBLE_EQ(d->get<double>(), 978307210.0);
}

TEST(UserDefaults, ValuesSurviveReopen) {
  std::string path;
  {
    auto& d = UserDefaults::standardUserDefaults();
    path = d.path();
    EXPECT_EQ(fs::parentDir(path), fs::preferencesDir());
    EXPECT_TRUE(d.setString("https", "serverProtocol"));
    ASSERT_TRUE(d.setInteger(-7, "count"));
    ASSERT_TRUE(d.setDouble(4.59, "serverversion"));
    ASSERT_TRUE(d.setBool(true, "autologin"));
    // The zero in the middle shows that data keeps its full length; handled as a C string it would
    // end after the first byte.
    ASSERT_TRUE(d.setData(Bytes{'a', 0, 'b'}, "archive"));
    ASSERT_TRUE(d.setObject(Value::array({"x", Value::object({{"k", "v"}})}), "arForTable"));
    ASSERT_TRUE(d.setString("gone", "temporary"));
    // Set and removed before the file is synchronized: the reopened object must not find the key.
    ASSERT_TRUE(d.removeObjectForKey("temporary"));
    EXPECT_TRUE(d.synchronizeAndWait());
  }
  // A new process: a fresh object on the same file.
  UserDefaults reopened(path);
  EXPECT_EQ(reopened.stringForKey("serverProtocol"), "https");
  EXPECT_EQ(reopened.integerForKey("count"), -7);
  EXPECT_DOUBLE_EQ(reopened.doubleForKey("serverversion"), 4.59);
  EXPECT_TRUE(reopened.boolForKey("autologin"));
  EXPECT_EQ(reopened.dataForKey("archive"), (Bytes{'a', 0, 'b'}));
  EXPECT_EQ(reopened.arrayForKey("arForTable"), Value::array({"x", Value::object({{"k", "v"}})}));
  EXPECT_FALSE(reopened.objectForKey("temporary"));

  // The shared instance reads the file again after a reset.
  UserDefaults::standardUserDefaults().reload();
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("serverProtocol"), "https");
}

TEST(UserDefaults, TheFileIsReadableByItsOwnerOnly) {
  // The defaults keep the last login reply, session key included; a file
  // left readable by others by an older version is tightened at the next write.
  auto& d = UserDefaults::standardUserDefaults();
  ASSERT_TRUE(fs::writeFileAtomic(d.path(), "", 0644));
  d.reload();
  ASSERT_TRUE(d.setString("{\"sessionkey\":\"K\"}", "jsonString"));
  ASSERT_TRUE(d.synchronizeAndWait());
  struct stat info {};
  ASSERT_EQ(::stat(d.path().c_str(), &info), 0);
  // st_mode also carries the file type, so the mask leaves just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UserDefaults, TypedReadersConvertLikeThePlatform) {
  UserDefaults d(fs::join(fs::preferencesDir(), "t.plist"));
  ASSERT_TRUE(d.setString("12abc", "s"));
  ASSERT_TRUE(d.setString("YES", "flag"));
  ASSERT_TRUE(d.setInteger(3, "n"));
  ASSERT_TRUE(d.setObject(Value::object({{"a", 1}}), "dict"));
  // Leading digits count and the rest is dropped, so "12abc" reads as 12.
  EXPECT_EQ(d.integerForKey("s"), 12);
  EXPECT_TRUE(d.boolForKey("flag"));
  EXPECT_EQ(d.stringForKey("n"), "3");
  // A dictionary has no text, list or number form to convert to, so a typed reader of another kind
  // gives nothing; the integer 3 above does become "3".
  EXPECT_FALSE(d.stringForKey("dict"));
  EXPECT_FALSE(d.arrayForKey("dict"));
  EXPECT_FALSE(d.dataForKey("s"));
  // A missing number reads as 0 and a missing flag as false, the same as a stored 0 or false. Use
  // objectForKey to tell them apart.
  EXPECT_EQ(d.integerForKey("missing"), 0);
  EXPECT_FALSE(d.boolForKey("missing"));
  // Setting null removes the key.
  ASSERT_TRUE(d.setObject(nullptr, "n"));
  EXPECT_FALSE(d.objectForKey("n"));
}

TEST(UserDefaults, SharedInstanceFollowsTheSandbox) {
  auto& d = UserDefaults::standardUserDefaults();
  ASSERT_TRUE(d.setString("value", "key"));
  platform::runResetHooks();  // same sandbox: the file is read again
  // The reference taken before the reset stays in use: the reset refreshes the shared instance in
  // place.
  EXPECT_EQ(d.stringForKey("key"), "value");
  ASSERT_TRUE(fs::remove(d.path()));
  platform::runResetHooks();
  // With the file gone nothing may be left over in memory, or one test's values would show in the
  // next.
  EXPECT_FALSE(d.objectForKey("key"));
}
