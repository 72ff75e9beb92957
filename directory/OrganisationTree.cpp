// The organisation tree: companies, their sub-companies, departments and
// people as nested plain values, written straight into a packed value (a
// tree of a large directory as Values would take several times the memory).
//
// The four tables are read once, in one block on the database queue, and the
// tree is put together in memory: children are found through maps keyed by
// parent id instead of one statement per unit, so building the tree grows
// with the number of rows, not with units times rows. The orders are those of
// the unit statements ("showorder, Name" within a parent, SQLite's ordering of
// mixed values), with the row id breaking ties.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "directory/DirectorySql.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Strings.h"

namespace nimbra {

using platform::PackedValue;
using platform::SqlValue;
using platform::Statement;
using platform::Value;

namespace {

// A column value ordered as SQLite orders values: NULL, then numbers (by
// value), then texts (byte-wise), then blobs.
struct SortValue {
  int kind = 0;  // 0 NULL, 1 number, 2 text, 3 blob
  bool isInteger = false;
  long long integer = 0;
  double real = 0;
  std::string bytes;

  static SortValue of(const Statement& s, int column) {
    SortValue v;
    switch (const SqlValue::Type type = s.type(column)) {
      case SqlValue::Type::Integer:
        v.kind = 1;
        v.isInteger = true;
        v.integer = s.int64(column);
        break;
      case SqlValue::Type::Real:
        v.kind = 1;
        v.real = s.dbl(column);
        break;
      case SqlValue::Type::Text:
      case SqlValue::Type::Blob:
        v.kind = type == SqlValue::Type::Text ? 2 : 3;
        v.bytes.assign(s.textView(column));
        break;
      case SqlValue::Type::Null:
        break;
    }
    return v;
  }

  int compare(const SortValue& o) const {
    if (kind != o.kind) return kind < o.kind ? -1 : 1;
    if (kind == 1) {
      if (isInteger && o.isInteger) return integer < o.integer ? -1 : (integer > o.integer ? 1 : 0);
      const double a = isInteger ? static_cast<double>(integer) : real;
      const double b = o.isInteger ? static_cast<double>(o.integer) : o.real;
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (kind >= 2) {
      int c = bytes.compare(o.bytes);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return 0;
  }
};

// A parent or unit id as the statements compare it: only an integer value
// equals the decimal text of an id; NULL or other text matches no parent.
struct Key {
  bool valid = false;
  long long id = 0;
  static Key of(const Statement& s, int column) {
    if (s.type(column) != SqlValue::Type::Integer) return {};
    return {true, s.int64(column)};
  }
};

struct Unit {
  long long id = 0;
  Key parent;     // supSubCompanyID / supDepartmentID
  Key owner;      // companyID / SubCompanyID
  SortValue ownerOrder;  // SubCompanyID as ordered (departments)
  SortValue showorder;
  SortValue name;
  std::string nameText;  // "" for NULL
};

// A person's texts are written to the packed tree as the row is read; its
// entry (with its level, known once its department is placed, and its
// transliterated name, made after the database is released) is put
// together when it is placed.
enum PersonText { Name, HeaderURL, PyName, SubCompanyName, DepartmentName, Mobile, Tel, Email, ManagerName,
                  StatusName, Title, Id, Loginid, LocationName, kPersonTexts };

struct PersonRow {
  Key department;
  SortValue showorder;
  std::array<PackedValue::Builder::Offset, kPersonTexts> text{};
  bool hasLoginid = false, hasLocationName = false;
};

constexpr const char* kPersonSelect =
    "SELECT resourceid, DepartmentID, showorder, Name, HeaderURL, PYName, SubCompanyName, DepartmentName, mobile, "
    "tel, email, managerName, statusName, title, loginid, locationName FROM HrmResource ORDER BY resourceid";

using Children = std::unordered_map<long long, std::vector<size_t>>;
using Offset = PackedValue::Builder::Offset;
using Member = PackedValue::Builder::Member;

// Texts that many people share (their units' names, their manager, status,
// title and office, an avatar or a telephone left empty) are written to the
// tree once and pointed at by every entry that holds them, as the levels
// are: the tree reads the same, and a large directory's tree holds each
// such text once instead of once a person. A field whose texts keep coming
// out different stops being remembered after kMaxRemembered of them, so
// that what the remembering costs while the tree is made stays bounded.
class SharedTexts {
 public:
  Offset of(PackedValue::Builder& out, std::string_view text) {
    if (auto it = known_.find(text); it != known_.end()) return it->second;
    const Offset at = out.string(text);
    if (known_.size() < kMaxRemembered) known_.emplace(std::string(text), at);
    return at;
  }

 private:
  static constexpr size_t kMaxRemembered = 1 << 16;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Offset, Hash, std::equal_to<>> known_;
};

class TreeBuilder {
 public:
  TreeBuilder() {
    for (const char* name : {"level", "name", "Objects", "Name", "HeaderURL", "pyName", "subCompanyName",
                             "departmnetName", "mobile", "tel", "email", "managerName", "statusName", "title", "ID",
                             "loginid", "locationName", "convertedPyName"})
      keys_.emplace(name, out_.key(name));
  }

  // Reads the four tables; false when the company table cannot be read.
  bool read(platform::Db& db) {
    db_ = &db;
    auto companyRows = db.prepare("SELECT * FROM HrmCompany");
    if (!companyRows ||
        !companyRows->each([&](const Statement& s) { companies_.emplace_back(s.int64("ID"), s.string("Name")); }))
      return false;
    // A table that cannot be read contributes no rows, as its statements
    // would give none.
    readSubCompanies();
    readDepartments();
    readPeople();
    db_ = nullptr;
    return true;
  }

  // Puts the tree together from what was read (no database needed).
  std::shared_ptr<const PackedValue> build() {
    std::vector<Offset> tree;
    for (const auto& [id, name] : companies_) {
      const Offset objects = out_.array(subCompanies(topSubCompanies_, id, 0));
      const Member members[] = {{key("level"), levelText(0)}, {key("name"), out_.string(name)},
                                {key("Objects"), objects}};
      tree.push_back(out_.object(members));
    }
    return out_.finish(out_.array(tree));
  }

 private:
  uint32_t key(const char* name) const { return keys_.at(name); }

  void readSubCompanies() {
    eachRow("SELECT id, showorder, Name, supSubCompanyID, companyID FROM HrmSubCompany ORDER BY id",
            [&](const Statement& s) {
              Unit u;
              u.id = s.int64(0);
              u.showorder = SortValue::of(s, 1);
              u.name = SortValue::of(s, 2);
              u.nameText = s.string(2);
              u.parent = Key::of(s, 3);
              u.owner = Key::of(s, 4);
              subs_.push_back(std::move(u));
            });
    for (size_t i = 0; i < subs_.size(); ++i) {
      const Unit& u = subs_[i];
      if (!u.parent.valid) continue;
      if (u.parent.id == 0 && u.owner.valid) topSubCompanies_[u.owner.id].push_back(i);
      childSubCompanies_[u.parent.id].push_back(i);
    }
    auto order = [&](size_t a, size_t b) {
      int c = subs_[a].showorder.compare(subs_[b].showorder);
      if (c == 0) c = subs_[a].name.compare(subs_[b].name);
      return c != 0 ? c < 0 : subs_[a].id < subs_[b].id;
    };
    for (auto* index : {&topSubCompanies_, &childSubCompanies_})
      for (auto& [key, list] : *index) std::sort(list.begin(), list.end(), order);
  }

  void readDepartments() {
    eachRow("SELECT ID, Name, supDepartmentID, SubCompanyID, showorder FROM HrmDepartment ORDER BY ID",
            [&](const Statement& s) {
              Unit u;
              u.id = s.int64(0);
              u.name = SortValue::of(s, 1);
              u.nameText = s.string(1);
              u.parent = Key::of(s, 2);
              u.owner = Key::of(s, 3);
              u.ownerOrder = SortValue::of(s, 3);
              u.showorder = SortValue::of(s, 4);
              departments_.push_back(std::move(u));
            });
    for (size_t i = 0; i < departments_.size(); ++i) {
      const Unit& u = departments_[i];
      if (!u.parent.valid) continue;
      if (u.parent.id == 0 && u.owner.valid) topDepartments_[u.owner.id].push_back(i);
      childDepartments_[u.parent.id].push_back(i);
    }
    // Children of a department may lie in other sub-companies: they are
    // ordered by sub-company first.
    auto order = [&](size_t a, size_t b) {
      const Unit& x = departments_[a];
      const Unit& y = departments_[b];
      int c = x.ownerOrder.compare(y.ownerOrder);
      if (c == 0) c = x.showorder.compare(y.showorder);
      if (c == 0) c = x.name.compare(y.name);
      return c != 0 ? c < 0 : x.id < y.id;
    };
    for (auto* index : {&topDepartments_, &childDepartments_})
      for (auto& [key, list] : *index) std::sort(list.begin(), list.end(), order);
  }

  void readPeople() {
    eachRow(kPersonSelect, [&](const Statement& s) {
      PersonRow p;
      p.department = Key::of(s, 1);
      p.showorder = SortValue::of(s, 2);
      // Ids, logins, mobiles and addresses are each person's own; the
      // other texts are often shared.
      auto put = [&](PersonText field, int column) { p.text[field] = out_.string(s.textView(column)); };
      auto share = [&](PersonText field, int column) { p.text[field] = shared_[field].of(out_, s.textView(column)); };
      share(Name, 3);
      share(HeaderURL, 4);
      share(PyName, 5);
      share(SubCompanyName, 6);
      share(DepartmentName, 7);
      put(Mobile, 8);
      share(Tel, 9);
      put(Email, 10);
      share(ManagerName, 11);
      share(StatusName, 12);
      share(Title, 13);
      p.text[Id] = out_.string(std::to_string(s.int64(0)));
      if ((p.hasLoginid = !s.isNull(14))) put(Loginid, 14);
      if ((p.hasLocationName = !s.isNull(15))) share(LocationName, 15);
      people_.push_back(std::move(p));
    });
    for (size_t i = 0; i < people_.size(); ++i)
      if (people_[i].department.valid) peopleOf_[people_[i].department.id].push_back(i);
    // Read in id order; a stable sort keeps that order among equal showorders.
    for (auto& [key, list] : peopleOf_)
      std::stable_sort(list.begin(), list.end(),
                       [&](size_t a, size_t b) { return people_[a].showorder.compare(people_[b].showorder) < 0; });
  }

  // A table that cannot be read contributes no rows, as its statement would
  // give none.
  template <typename RowFn>
  void eachRow(const char* sql, RowFn&& row) {
    if (auto rows = db_->prepare(sql)) (void)rows->each(row);
  }

  static const std::vector<size_t>* find(const Children& index, long long key) {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &it->second;
  }

  // Sub-companies under `key` (a company's top ones, or a sub-company's).
  std::vector<Offset> subCompanies(const Children& index, long long key, int parentLevel) {
    std::vector<Offset> list;
    const auto* children = find(index, key);
    if (!children) return list;
    for (size_t i : *children) {
      // A unit reached again through cyclic parent ids is not listed twice.
      if (!seenSubCompanies_.insert(subs_[i].id).second) continue;
      const Unit& u = subs_[i];
      std::vector<Offset> objects = departmentList(topDepartments_, u.id, parentLevel + 1);
      std::vector<Offset> childUnits = subCompanies(childSubCompanies_, u.id, parentLevel + 1);
      objects.insert(objects.end(), childUnits.begin(), childUnits.end());
      list.push_back(unit(parentLevel + 1, u.nameText, objects));
    }
    return list;
  }

  std::vector<Offset> departmentList(const Children& index, long long key, int parentLevel) {
    std::vector<Offset> list;
    const auto* children = find(index, key);
    if (!children) return list;
    for (size_t i : *children) {
      if (!seenDepartments_.insert(departments_[i].id).second) continue;
      const Unit& u = departments_[i];
      const int level = parentLevel + 1;
      std::vector<Offset> objects;
      if (const auto* members = find(peopleOf_, u.id))
        for (size_t p : *members) objects.push_back(personEntry(people_[p], level + 1));
      // A department that names itself as its parent has no sub-departments.
      if (!(u.parent.valid && u.parent.id == u.id)) {
        std::vector<Offset> childUnits = departmentList(childDepartments_, u.id, level);
        objects.insert(objects.end(), childUnits.begin(), childUnits.end());
      }
      list.push_back(unit(level, u.nameText, objects));
    }
    return list;
  }

  Offset unit(int level, const std::string& name, const std::vector<Offset>& objects) {
    const Offset list = out_.array(objects);
    const Member members[] = {{key("level"), levelText(level)}, {key("name"), out_.string(name)},
                              {key("Objects"), list}};
    return out_.object(members);
  }

  Offset personEntry(const PersonRow& p, int level) {
    std::array<Member, 16> members;
    size_t n = 0;
    auto add = [&](const char* name, Offset at) { members[n++] = {key(name), at}; };
    add("level", levelText(level));
    add("Name", p.text[Name]);
    add("HeaderURL", p.text[HeaderURL]);
    add("pyName", p.text[PyName]);
    add("subCompanyName", p.text[SubCompanyName]);
    add("departmnetName", p.text[DepartmentName]);
    add("mobile", p.text[Mobile]);
    add("tel", p.text[Tel]);
    add("email", p.text[Email]);
    add("managerName", p.text[ManagerName]);
    add("statusName", p.text[StatusName]);
    add("title", p.text[Title]);
    add("ID", p.text[Id]);
    if (p.hasLoginid) add("loginid", p.text[Loginid]);
    if (p.hasLocationName) add("locationName", p.text[LocationName]);
    add("convertedPyName", latinOf(p.text[Name]));
    return out_.object(std::span(members.data(), n));
  }

  // Levels are few: each text is written once.
  Offset levelText(int level) {
    auto it = levels_.find(level);
    if (it != levels_.end()) return it->second;
    return levels_.emplace(level, out_.string(std::to_string(level))).first->second;
  }

  // Transliteration is the costly part of a person entry; names repeat, and
  // so does the text written for them.
  Offset latinOf(Offset nameText) {
    std::string name(out_.stringAt(nameText));
    auto it = transliterated_.find(name);
    if (it != transliterated_.end()) return it->second;
    const Offset latin = out_.string(directory_detail::latinName(name));
    return transliterated_.emplace(std::move(name), latin).first->second;
  }

  platform::Db* db_ = nullptr;
  PackedValue::Builder out_;
  std::unordered_map<std::string, uint32_t> keys_;
  std::unordered_map<int, Offset> levels_;
  std::vector<std::pair<long long, std::string>> companies_;
  std::vector<Unit> subs_, departments_;
  std::vector<PersonRow> people_;
  std::array<SharedTexts, kPersonTexts> shared_;
  Children topSubCompanies_, childSubCompanies_, topDepartments_, childDepartments_, peopleOf_;
  std::unordered_set<long long> seenSubCompanies_, seenDepartments_;
  std::unordered_map<std::string, Offset> transliterated_;
};

}  // namespace

std::shared_ptr<const PackedValue> QuelorDBUtils::queryOrganisationTree() {
  const auto database = directory_detail::currentDatabase();
  if (!database.queue) return PackedValue::emptyArray();
  // Only the reading holds the queue; writers need not wait while the tree
  // is put together.
  TreeBuilder builder;
  bool ok = false;
  database.queue->inDatabase([&](platform::Db& db) { ok = builder.read(db); });
  std::shared_ptr<const PackedValue> tree = ok ? builder.build() : nullptr;
  return tree ? tree : PackedValue::emptyArray();
}

Value QuelorDBUtils::queryDataHrmCompany() { return queryOrganisationTree()->toValue(); }

}  // namespace nimbra
