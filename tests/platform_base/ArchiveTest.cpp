/*
 * Checks that records written to a keyed archive come back unchanged, and that a class registry
 * builds objects from names. Person and Department supply the encode and decode pair that the
 * archive calls: a value goes through encode into a file, and decode fills a fresh object from it.
 * Further archives are parsed from literal JSON to pin down what readers return for absent or
 * mistyped members. The registry cases mostly use a local instance, and only the last one touches
 * the shared registry.
 */
#include <gtest/gtest.h>

#include "platform/base/Archive.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"

using namespace platform;

namespace {
struct Department {
  std::string name;
  void encode(Archive& a) const { a.encode("name", name); }
  void decode(const Archive& a) { name = a.decodeString("name"); }
};

// Has one member for each kind of value the archive stores, including a nested record and a list
// of records. The keys in encode and decode must match: a misspelt one raises no error and reads
// as a fallback.
struct Person {
  std::string uId;
  std::string name;
  long long phoneId = 0;
  double date = 0;
  bool manager = false;
  Bytes photo;
  Department department;
  std::vector<Department> history;
  Value extra;

  void encode(Archive& a) const {
    a.encode("uId", uId);
    a.encode("name", name);
    a.encode("phoneId", phoneId);
    a.encode("date", date);
    a.encode("manager", manager);
    a.encode("photo", photo);
    a.encodeObject("department", department);
    a.encodeObjects("history", history);
    a.encodeValue("extra", extra);
  }
  void decode(const Archive& a) {
    uId = a.decodeString("uId");
    name = a.decodeString("name");
    phoneId = a.decodeInt64("phoneId");
    date = a.decodeDouble("date");
    manager = a.decodeBool("manager");
    // An absent photo and an empty one both end up as empty Bytes here.
    photo = a.decodeBytes("photo").value_or(Bytes{});
    department = a.decodeObject<Department>("department").value_or(Department{});
    history = a.decodeObjects<Department>("history");
    extra = a.decodeValue("extra");
  }
};
}  // namespace

TEST(Archive, RecordsRoundTripThroughAFile) {
  Person p;
  p.uId = "42";
  p.name = "张三";
  // Passing through a double would round it to 9007199254740992, so the exact comparison below
  // catches a lossy path.
  p.phoneId = 9007199254740993LL;  // not representable as a double
  p.date = 1772438400.25;
  p.manager = true;
  // The zero byte would cut a C string short, and 0xFF is never valid in UTF-8.
  p.photo = {0, 0xFF, 'x'};
  p.department.name = "研发部";
  p.history = {{"A"}, {"B"}};
  // "z" comes before "a" so that a container sorting its keys would change the dump.
  p.extra = Value::object({{"z", 1}, {"a", Value::array({"x"})}});

  std::string path = fs::join(fs::documentsDir(), "lastperson.archive");
  ASSERT_TRUE(archiveToFile(p, path));
  auto back = unarchiveFromFile<Person>(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uId, "42");
  EXPECT_EQ(back->name, "张三");
  EXPECT_EQ(back->phoneId, 9007199254740993LL);
  EXPECT_DOUBLE_EQ(back->date, 1772438400.25);
  EXPECT_TRUE(back->manager);
  EXPECT_EQ(back->photo, (Bytes{0, 0xFF, 'x'}));
  EXPECT_EQ(back->department.name, "研发部");
  ASSERT_EQ(back->history.size(), 2u);
  EXPECT_EQ(back->history[1].name, "B");
  EXPECT_EQ(back->extra.dump(), p.extra.dump());  // member order kept
}

TEST(Archive, ReadersToleratMissingAndMistypedMembers) {
  // Scalars convert across types: "12" reads as 12, 7 as "7" and "YES" as true. A wrong structure
  // yields nothing instead.
  auto a = Archive::parse(R"({"n":"12","s":7,"b":"YES","o":"not an object","l":{"x":1}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->decodeInt64("n"), 12);
  EXPECT_EQ(a->decodeString("s"), "7");
  EXPECT_TRUE(a->decodeBool("b"));
  EXPECT_FALSE(a->decodeObject<Department>("o"));
  EXPECT_TRUE(a->decodeObjects<Department>("l").empty());
  EXPECT_EQ(a->decodeString("missing", "fb"), "fb");
  EXPECT_EQ(a->decodeInt("missing", -1), -1);
  EXPECT_FALSE(a->decodeBytes("s"));
  EXPECT_FALSE(a->decodeOptionalString("missing"));

  // A number the archive cannot write back (infinite) reads as the fallback,
  // so what is decoded survives being archived again.
  auto big = Archive::parse(R"({"text":"1e400","negative":"-1e999","fine":"2.5"})");
  ASSERT_TRUE(big);
  for (const char* key : {"text", "negative"}) EXPECT_EQ(big->decodeDouble(key, -3), -3) << key;
  EXPECT_EQ(big->decodeDouble("fine"), 2.5);

  // Valid JSON is not enough: the root has to be an object.
  EXPECT_FALSE(Archive::parse("[1,2]"));
  EXPECT_FALSE(Archive::parse("not json"));
  EXPECT_FALSE(Archive::loadFromFile(fs::join(fs::documentsDir(), "absent")));
}

namespace {
struct Screen {
  virtual ~Screen() = default;
  virtual std::string title() const = 0;
};
struct LoginView : Screen {
  std::string title() const override { return "login"; }
};
// Unrelated to Screen, so a lookup under the wrong base must give null.
struct Other {};
}  // namespace

TEST(ClassRegistry, CreatesRegisteredClassesByName) {
  ClassRegistry registry;
  registry.registerClass<Screen, LoginView>("LoginView");
  registry.registerFactory<Other>("Other", [] { return std::make_shared<Other>(); });
  auto screen = registry.create<Screen>("LoginView");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "login");
  EXPECT_NE(registry.create<Screen>("LoginView"), screen);  // a new object each time
  EXPECT_FALSE(registry.create<Screen>("MissingView"));
  EXPECT_FALSE(registry.create<Screen>("Other"));  // registered under another base
  EXPECT_TRUE(registry.createAny("Other"));
  EXPECT_TRUE(registry.has("LoginView"));
  registry.unregister("LoginView");
  EXPECT_FALSE(registry.create<Screen>("LoginView"));

  // Registers in the shared registry on construction, hence a name of its own; being static, it
  // outlives the test body.
  static ClassRegistrar<Screen, LoginView> reg("RegisteredLoginView");
  EXPECT_TRUE(ClassRegistry::shared().create<Screen>("RegisteredLoginView"));
}
