/*
 * Answers the directory sync from state kept per server: a stamp and a ready-made JSON text for
 * each table. Requests, generation and the stamp functions find that state through stateOf, lock
 * it and call loadFromData before using it, so whichever comes first does the loading. The sync
 * method then either compares the client's stamps with the held ones or sends one table's text.
 * generateDirectory swaps row texts for made-up ones, while touchDirectoryTable changes a stamp so
 * that the next question reports a difference.
 */
#include "server/DemoDirectory.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace nimbra::server {

using platform::Value;

namespace {

// One server's tables. Hold `mutex` to read or write the other members.
struct State {
  std::mutex mutex;
  bool loaded = false;
  std::map<std::string, std::string> stamps;
  // Each table's reply rows, as text ("[...]"), made once.
  std::map<std::string, std::shared_ptr<const std::string>> rows;
  // Shared by all tables and only ever counted up, so no two touches of a server give the same
  // stamp.
  unsigned long long touches = 0;
};

std::mutex gStatesMutex;
// Keyed by the server's address. gStatesMutex guards this map, not the states it points to.
std::map<const DemoServer*, std::shared_ptr<State>> gStates;

// Creates the state on first use. The caller shares ownership, so a request still running when
// forgetDirectory erases the entry keeps a live state. The map's lock is released on return,
// before the caller takes the state's own.
std::shared_ptr<State> stateOf(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  auto& state = gStates[&server];
  if (!state) state = std::make_shared<State>();
  return state;
}

bool knownTable(const std::string& table) {
  return std::any_of(std::begin(kDirectoryTables), std::end(kDirectoryTables),
                     [&](const char* name) { return table == name; });
}

// Anything but an array becomes an empty list, so a download's "data" is an array even when the
// table is missing from the data.
std::shared_ptr<const std::string> rowsText(const Value& rows) {
  return std::make_shared<const std::string>(rows.is_array() ? rows.dump() : "[]");
}

// directory.json, read at the first request (under the state's lock).
void loadFromData(DemoServer& server, State& state) {
  // Loading again would overwrite generated rows and touched stamps, hence once per state.
  if (state.loaded) return;
  state.loaded = true;
  const Value& doc = server.data("directory");
  for (const char* table : kDirectoryTables) {
    state.stamps[table] = doc.is_object() && doc.contains("stamps") ? platform::stringOf(doc["stamps"], table) : "";
    // With no known table left without a stamp, a client that asks with an empty timestamp is told
    // "1".
    if (state.stamps[table].empty()) state.stamps[table] = "2026-03-01 09:00:00";
    state.rows[table] = rowsText(doc.is_object() && doc.contains(table) ? doc[table] : Value::array());
  }
}

Reply question(DemoServer& server, const Request& request) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  loadFromData(server, *state);
  Value entries = Value::array();
  std::string table;
  // A name is held until the next timestamp closes the pair. For tablename=A, tablename=B,
  // timestamp=t only B is answered, because B replaces A before any stamp arrives.
  for (const auto& [name, value] : request.query) {
    if (name == "tablename") {
      table = value;
      continue;
    }
    if (name != "timestamp" || table.empty()) continue;
    if (knownTable(table))
      entries.push_back({{"tablename", table}, {"hasSync", value == state->stamps[table] ? "0" : "1"}});
    // Cleared for unknown tables too, so a second timestamp in a row has no name to go with and is
    // skipped.
    table.clear();
  }
  return Reply::json(Value{{"data", entries}});
}

Reply download(DemoServer& server, const std::string& table) {
  auto state = stateOf(server);
  std::shared_ptr<const std::string> rows;
  std::string stamp;
  {
    // Only the pointer and the stamp are taken under the lock. The long copy below runs outside
    // it, and a generateDirectory meanwhile installs new texts without changing the one held here.
    std::lock_guard lock(state->mutex);
    loadFromData(server, *state);
    // Must come before the lookups: operator[] would add an unknown name with a null rows pointer,
    // which is dereferenced below.
    if (!knownTable(table)) return Reply::error("no such table: " + table, "404");
    rows = state->rows[table];
    stamp = state->stamps[table];
  }
  // Written around the rows' text: a generated directory's people are
  // tens of megabytes, never parsed again.
  std::string body = "{\"timestamp\":" + Value(stamp).dump() + ",\"data\":";
  body.reserve(body.size() + rows->size() + 1);
  body += *rows;
  body += '}';
  return Reply::text(std::move(body), "application/json; charset=utf-8");
}

// ---------------------------------------------------------------------------
// A generated organisation

const char* const kSurnames[][2] = {{"王", "w"}, {"李", "l"}, {"张", "z"}, {"刘", "l"}, {"陈", "c"},
                                    {"杨", "y"}, {"黄", "h"}, {"赵", "z"}, {"吴", "w"}, {"周", "z"},
                                    {"徐", "x"}, {"孙", "s"}, {"马", "m"}, {"朱", "z"}, {"胡", "h"},
                                    {"郭", "g"}, {"何", "h"}, {"高", "g"}, {"林", "l"}, {"罗", "l"}};
const char* const kGiven[][2] = {{"伟", "w"}, {"芳", "f"}, {"娜", "n"}, {"敏", "m"}, {"静", "j"}, {"丽", "l"},
                                 {"强", "q"}, {"磊", "l"}, {"军", "j"}, {"洋", "y"}, {"勇", "y"}, {"艳", "y"},
                                 {"杰", "j"}, {"娟", "j"}, {"涛", "t"}, {"明", "m"}, {"超", "c"}, {"秀", "x"},
                                 {"霞", "x"}, {"平", "p"}, {"刚", "g"}, {"桂", "g"}, {"英", "y"}, {"华", "h"},
                                 {"玉", "y"}, {"萍", "p"}, {"红", "h"}, {"鹏", "p"}, {"辉", "h"}, {"建", "j"}};
constexpr int kSurnameCount = sizeof kSurnames / sizeof kSurnames[0];
constexpr int kGivenCount = sizeof kGiven / sizeof kGiven[0];

struct Unit {
  int id;
  int parent;  // 0: top
  int subCompany;
};

// Sub-companies are dealt departments in turn; `seen` counts those each has had and `last` holds
// its latest. With two sub-companies, departments 1, 3, 5 and 7 fall to the first: 1 is top, 3 is
// under 1, 5 is under 3, and 7 (k = 3) is top again.
std::vector<Unit> generatedDepartments(int departments, int subCompanies) {
  // Three deep within each sub-company: a top department, its child, the
  // child's child, then the next top one.
  std::vector<Unit> out;
  std::vector<int> seen(static_cast<size_t>(subCompanies) + 1, 0), last(static_cast<size_t>(subCompanies) + 1, 0);
  for (int d = 1; d <= departments; ++d) {
    const int sub = (d - 1) % subCompanies + 1;
    const int k = seen[static_cast<size_t>(sub)]++;
    out.push_back({d, k % 3 == 0 ? 0 : last[static_cast<size_t>(sub)], sub});
    last[static_cast<size_t>(sub)] = d;
  }
  return out;
}

// Everything derives from the person's number, so the same arguments give the same text.
// `departments` must not be empty, since its size is the divisor that spreads people over it. Each
// row is dumped and appended by itself, so the whole list never exists as one Value.
std::string generatedPeople(int people, const std::vector<Unit>& departments) {
  std::string text = "[";
  // Room for about 480 bytes a row, to spare regrowth; longer rows still fit. The cast comes first
  // so that the product is not computed in int.
  text.reserve(static_cast<size_t>(people) * 480);
  for (int p = 1; p <= people; ++p) {
    const Unit& dept = departments[static_cast<size_t>((p - 1) % static_cast<int>(departments.size()))];
    const auto& surname = kSurnames[p % kSurnameCount];
    // The three indexes act as digits of p, so a full name repeats only after 20 * 30 * 30 = 18000
    // people.
    const auto& first = kGiven[(p / kSurnameCount) % kGivenCount];
    const auto& second = kGiven[(p / (kSurnameCount * kGivenCount)) % kGivenCount];
    const std::string login = "user" + std::to_string(p);
    // Pictures go to every fourth person, cycling through four files: p = 1, 5, 9, 13 get 1 to 4,
    // and 17 gets 1 again. Managers are the first of each run of twenty numbers: 21 to 40 all have
    // managerID 21.
    Value row{{"ID", p},
              {"showorder", std::to_string(p % 50)},
              {"Name", std::string(surname[0]) + first[0] + second[0]},
              {"HeaderURL", p % 4 == 1 ? "/avatars/" + std::to_string(p % 16 / 4 + 1) + ".png" : ""},
              {"SubCompanyID", dept.subCompany},
              {"SubCompanyName", "分公司 " + std::to_string(dept.subCompany)},
              {"locationID", dept.subCompany % 3 + 1},
              {"locationName", "办公室 " + std::to_string(dept.subCompany % 3 + 1)},
              {"DepartmentID", dept.id},
              {"DepartmentName", "部门 " + std::to_string(dept.id)},
              {"mobile", "139" + std::to_string(10000000 + p)},
              {"tel", "010-" + std::to_string(60000000 + p)},
              {"email", login + "@nimbra.example"},
              {"title", p % 20 == 1 ? "经理" : "职员"},
              {"managerID", p - (p - 1) % 20},
              {"managerName", "经理 " + std::to_string(dept.id)},
              {"statusName", "正式"},
              {"loginid", login}};
    // The initials of the same three characters: person 1, 李伟伟, gets "lww".
    if (p % 3 != 0) row["PYName"] = std::string(surname[1]) + first[1] + second[1];
    if (p > 1) text += ',';
    text += row.dump();
  }
  text += ']';
  return text;
}

}  // namespace

void installDirectory(DemoServer& server) {
  server.addMethod("syncData", [](DemoServer& s, const Request& r) {
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    if (auto type = r.param("type")) return download(s, *type);
    return question(s, r);
  });
}

// A later server may be created at the same address and would otherwise find this one's tables.
void forgetDirectory(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  gStates.erase(&server);
}

void generateDirectory(DemoServer& server, int people) {
  people = std::max(1, people);
  const int departments = std::max(1, people / 20);
  // 1000 people give 50 departments and 2 sub-companies. The lower bounds of 1 keep the divisors
  // in the generators above zero.
  const int subCompanies = std::clamp(departments / 20, 1, 50);
  const std::vector<Unit> units = generatedDepartments(departments, subCompanies);

  Value subs = Value::array();
  // Sub-company 1 is the root. Every fourth one hangs under its predecessor (4 under 3, 8 under
  // 7), the others directly under 1.
  for (int s = 1; s <= subCompanies; ++s)
    subs.push_back({{"ID", s},
                    {"showorder", std::to_string(s)},
                    {"Name", "分公司 " + std::to_string(s)},
                    {"supSubCompanyID", s == 1 ? 0 : (s % 4 == 0 ? s - 1 : 1)},
                    {"supSubCompanyName", ""},
                    {"companyID", 1}});
  Value depts = Value::array();
  for (const Unit& u : units)
    depts.push_back({{"ID", u.id},
                     {"Name", "部门 " + std::to_string(u.id)},
                     {"supDepartmentID", u.parent},
                     {"showorder", std::to_string(u.id % 9)},
                     {"supDepartmentName", u.parent ? "部门 " + std::to_string(u.parent) : ""},
                     {"SubCompanyID", u.subCompany},
                     {"SubCompanyName", "分公司 " + std::to_string(u.subCompany)}});
  Value groups = Value::array(), members = Value::array();
  for (int g = 1; g <= 3; ++g) {
    groups.push_back({{"ID", g}, {"Name", "群组 " + std::to_string(g)}, {"groupType", 1}, {"UserID", 1}});
    // Group g takes every g-th person, at most thirty: group 2 holds 2, 4, up to 60. With fewer
    // people than g it stays empty.
    for (int p = g; p <= std::min(people, 30 * g); p += g) members.push_back({{"GroupID", g}, {"UserID", p}});
  }

  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  // Load first: this fills the workflow and schedule tables and sets `loaded`, so that no later
  // request replaces the rows set below. Stamps stay as they are.
  loadFromData(server, *state);
  state->rows["HrmCompany"] = rowsText(Value::array({Value{{"ID", 1}, {"Name", "Nimbra 演示集团"}}}));
  state->rows["HrmSubCompany"] = rowsText(subs);
  state->rows["HrmDepartment"] = rowsText(depts);
  state->rows["HrmGroup"] = rowsText(groups);
  state->rows["HrmGroupMember"] = rowsText(members);
  state->rows["HrmResource"] = std::make_shared<const std::string>(generatedPeople(people, units));
}

std::string touchDirectoryTable(DemoServer& server, const std::string& table) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  loadFromData(server, *state);
  if (!knownTable(table)) return "";
  return state->stamps[table] = "2026-03-02 10:00:00." + std::to_string(++state->touches);
}

// Looks up with find, so asking for an unknown table adds no entry.
std::string directoryStamp(DemoServer& server, const std::string& table) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  loadFromData(server, *state);
  auto it = state->stamps.find(table);
  return it == state->stamps.end() ? "" : it->second;
}

}  // namespace nimbra::server
