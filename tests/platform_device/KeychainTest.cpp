// The keychain file of the platform layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/device/Keychain.h"

namespace platform {
namespace {

TEST(KeychainTest, ItemsByServiceAndAccount) {
  EXPECT_FALSE(Keychain::find("svc", "acct"));
  Keychain::Item item{"svc", "acct", Keychain::kAccessibleAfterFirstUnlock, Bytes{0, 1, 2, 255}};
  EXPECT_TRUE(Keychain::add(item));
  EXPECT_FALSE(Keychain::add(item));  // a duplicate is refused
  Keychain::Item other{"svc", "other", Keychain::kAccessibleAfterFirstUnlock, bytesOf("x")};
  EXPECT_TRUE(Keychain::add(other));

  auto found = Keychain::find("svc", "acct");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data, (Bytes{0, 1, 2, 255}));
  EXPECT_EQ(found->accessible, Keychain::kAccessibleAfterFirstUnlock);

  item.data = bytesOf("new");
  EXPECT_TRUE(Keychain::set(item));
  EXPECT_EQ(Keychain::find("svc", "acct")->data, bytesOf("new"));
  EXPECT_EQ(Keychain::items().size(), 2u);

  EXPECT_TRUE(Keychain::remove("svc", "acct"));
  EXPECT_FALSE(Keychain::remove("svc", "acct"));
  EXPECT_FALSE(Keychain::find("svc", "acct"));
  EXPECT_TRUE(Keychain::find("svc", "other"));

  struct stat info {};
  ASSERT_EQ(::stat(Keychain::path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Many items in one write: each set as set() would (an existing one
// replaced in its place, a new one added after the others), the rest kept.
TEST(KeychainTest, SetAllSetsEachItemAsSetDoes) {
  ASSERT_TRUE(Keychain::add({"a", "a", Keychain::kAccessibleAfterFirstUnlock, bytesOf("1")}));
  ASSERT_TRUE(Keychain::add({"b", "b", Keychain::kAccessibleAfterFirstUnlock, bytesOf("2")}));
  std::vector<Keychain::Item> batch;
  batch.push_back({"b", "b", Keychain::kAccessibleAfterFirstUnlock, bytesOf("20")});
  for (int i = 0; i < 50; ++i) batch.push_back({"n" + std::to_string(i), "x", "afterFirstUnlock", bytesOf("v")});
  batch.push_back({"n7", "x", Keychain::kAccessibleAfterFirstUnlock, bytesOf("last")});  // named twice: the later wins
  ASSERT_TRUE(Keychain::setAll(batch));
  const auto items = Keychain::items();
  ASSERT_EQ(items.size(), 52u);
  EXPECT_EQ(items[0].service, "a");
  EXPECT_EQ(items[0].data, bytesOf("1"));
  EXPECT_EQ(items[1].service, "b");
  EXPECT_EQ(items[1].data, bytesOf("20"));
  EXPECT_EQ(items[2].service, "n0");
  EXPECT_EQ(Keychain::find("n7", "x")->data, bytesOf("last"));
  EXPECT_TRUE(Keychain::setAll({}));
  EXPECT_EQ(Keychain::items().size(), 52u);
}

// The file is kept as read or written while it stays as this process left
// it: another program's file in its place (of the same size, too) is read,
// and so is a file removed.
TEST(KeychainTest, AnotherProgramsFileInItsPlaceIsRead) {
  ASSERT_TRUE(Keychain::setAll({{"a", "a", Keychain::kAccessibleAfterFirstUnlock, bytesOf("1")},
                                {"b", "b", Keychain::kAccessibleAfterFirstUnlock, bytesOf("2")}}));
  ASSERT_EQ(Keychain::find("a", "a")->data, bytesOf("1"));
  std::string text = fs::readFile(Keychain::path()).value_or("");
  ASSERT_NE(text.find("<string>a</string>"), std::string::npos);
  // "a" renamed "c" by another program, the file replaced whole.
  for (size_t at; (at = text.find("<string>a</string>")) != std::string::npos;) text.replace(at, 18, "<string>c</string>");
  ASSERT_TRUE(fs::writeFileAtomic(Keychain::path(), text, 0600));
  EXPECT_FALSE(Keychain::find("a", "a"));
  ASSERT_TRUE(Keychain::find("c", "c"));
  EXPECT_EQ(Keychain::find("c", "c")->data, bytesOf("1"));
  ASSERT_TRUE(Keychain::set({"d", "d", Keychain::kAccessibleAfterFirstUnlock, bytesOf("4")}));
  EXPECT_EQ(Keychain::items().size(), 3u) << "the write kept the other program's items";
  ASSERT_TRUE(fs::remove(Keychain::path()));
  EXPECT_TRUE(Keychain::items().empty());
}

}  // namespace
}  // namespace platform

// A keychain file nested far too deep (it overflowed the reader's stack) is
// refused before it is parsed, kept aside whole, and the keychain carries
// on empty.
TEST(KeychainTest, AFileTooDeepIsKeptAsideAndTheKeychainStartsEmpty) {
  std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  for (int i = 0; i < 200000; ++i) deep += "<array>";
  for (int i = 0; i < 200000; ++i) deep += "</array>";
  deep += "</plist>\n";
  ASSERT_TRUE(platform::fs::writeFileAtomic(platform::Keychain::path(), deep, 0600));
  EXPECT_TRUE(platform::Keychain::items().empty());
  EXPECT_EQ(platform::fs::readFile(platform::Keychain::path() + ".unreadable").value_or(""), deep);
  platform::Keychain::Item item;
  item.service = "nimbra";
  item.account = "demo";
  item.data = {1, 2, 3};
  EXPECT_TRUE(platform::Keychain::add(item));
  ASSERT_TRUE(platform::Keychain::find("nimbra", "demo"));
}
