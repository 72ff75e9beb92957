/*
 * Answers the pages that start a request and takes over two types of the syncData method, passing
 * other types to the handler it replaced. What those two types need lives in a State found by the
 * server's address: the handler looks it up per request, so a test that sets an answer or reads
 * the saved lists works on the same object. Installation must follow that of the syncData handler
 * to be wrapped, and forgetNewProcess must run when a server ends, or a later one at the same
 * address would inherit its lists.
 */
#include "server/DemoNewProcess.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Strings.h"
#include "server/DemoWorkflowForms.h"

namespace nimbra::server {

using platform::Value;

namespace {

// The fields are read and written under `mutex`; gStatesMutex guards just the map that leads here.
struct State {
  std::mutex mutex;
  bool loaded = false;
  std::map<std::string, std::vector<std::string>> black;  // login id -> ids
  std::vector<std::string> saved;
  BlackWorkFlowAnswer answer = BlackWorkFlowAnswer::Normal;
};

std::mutex gStatesMutex;
std::map<const DemoServer*, std::shared_ptr<State>> gStates;

// Creates the state on first use, so a test may set an answer before any request has come. The
// shared pointer keeps the state alive for a caller even if forgetNewProcess drops the map's entry
// meanwhile.
std::shared_ptr<State> stateOf(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  auto& state = gStates[&server];
  if (!state) state = std::make_shared<State>();
  return state;
}

void loadOnce(DemoServer& server, State& state) {
  if (state.loaded) return;
  // Set before the data is looked at, so missing or malformed data counts as loaded too and is not
  // tried again.
  state.loaded = true;
  const Value& data = server.data("newprocess");
  if (!data.is_object() || !data.contains("blackWorkFlow") || !data["blackWorkFlow"].is_object()) return;
  for (const auto& [login, ids] : data["blackWorkFlow"].items()) {
    if (!ids.is_array()) continue;
    for (const Value& id : ids)
      if (id.is_string()) state.black[login].push_back(id.get<std::string>());
  }
}

// An empty keyword matches, which is how a request without one gets the full lists.
bool holds(const std::string& text, const std::string& keyword) {
  return keyword.empty() || text.find(keyword) != std::string::npos;
}

Reply workflowTypes(DemoServer& server, const Request& request) {
  // The plug-in reads its keyword as GB 18030 (the query item holds the
  // decoded bytes).
  const std::string raw = request.paramOr("keyword");
  // Bytes that do not decode are searched for as they came.
  const std::string keyword = platform::decodeText(raw, platform::TextEncoding::Gb18030).value_or(raw);
  const Value& data = server.data("newprocess");
  Value answer = Value::object();
  if (!data.is_object() || !data.contains("types") || !data["types"].is_object()) return Reply::json(answer);
  for (const auto& [key, list] : data["types"].items()) {
    if (!list.is_array()) continue;
    Value kept = Value::array();
    for (const Value& entry : list)
      if (holds(platform::stringOf(entry, "name"), keyword) || holds(platform::stringOf(entry, "typename"), keyword))
        kept.push_back(entry);
    if (!kept.empty()) answer[key] = kept;
  }
  return Reply::json(answer);
}

std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> ids;
  size_t at = 0;
  // The bound includes text.size() because a trailing comma leaves `at` there, where substr still
  // gives an empty string. "a,,b," is cut at 0, 2, 3 and 5 and yields a and b; the two empty
  // pieces are dropped.
  while (at <= text.size() && !text.empty()) {
    const size_t comma = text.find(',', at);
    const std::string id = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!id.empty()) ids.push_back(id);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return ids;
}

}  // namespace

void installNewProcess(DemoServer& server) {
  server.addPage("createwfdata.jsp", [](DemoServer& s, const Request& r) { return workflowTypes(s, r); });
  server.addPage("createwf.jsp", [](DemoServer& s, const Request& r) {
    const std::string id = r.paramOr("workflowid");
    // Workflow 12 is looked up as form "new-12". A 404 leads to the general form; other failures
    // are passed on as they are.
    Reply own = answerWorkflowForm(s, r, "new-" + id);
    return own.status == 404 ? answerWorkflowForm(s, r, "new") : own;
  });

  // Fetched before addMethod replaces it under the same name; a lookup inside the handler would
  // find that handler itself and recurse.
  DemoServer::MethodHandler earlier = server.methodHandler("syncData");
  server.addMethod("syncData", [earlier](DemoServer& s, const Request& r) {
    const std::string type = r.paramOr("type");
    if (type != "getBlackWorkFlow" && type != "setBlackWorkFlow")
      return earlier ? earlier(s, r) : Reply::error("unknown type", "999");
    auto state = stateOf(s);
    std::lock_guard lock(state->mutex);
    // Has to come before the save below: loading appends, so a later load would mix the demo ids
    // into the user's own.
    loadOnce(s, *state);
    auto session = s.sessionOf(r);
    if (!session) return DemoServer::sessionExpired();
    switch (state->answer) {
      case BlackWorkFlowAnswer::Normal: break;
      case BlackWorkFlowAnswer::Expired:
        // The session was checked first, so a request without one does not use up the single
        // Expired answer.
        state->answer = BlackWorkFlowAnswer::Normal;
        return DemoServer::sessionExpired();
      case BlackWorkFlowAnswer::Error: return Reply::error("服务器错误", "999");
      // Here and for NoResult a read goes on to the normal answer, while a save returns before
      // anything is stored.
      case BlackWorkFlowAnswer::NotStored:
        if (type == "setBlackWorkFlow") return Reply::json(Value{{"result", "0"}});
        break;
      case BlackWorkFlowAnswer::NoResult:
        if (type == "setBlackWorkFlow") return Reply::json(Value::object());
        break;
      case BlackWorkFlowAnswer::Unreadable: return Reply::text("<html>busy</html>", "text/html");
    }
    if (type == "getBlackWorkFlow") {
      Value ids = Value::array();
      // A user without an entry gets an empty one created here, and so an empty array as the
      // answer.
      for (const auto& id : state->black[session->loginId]) ids.push_back(id);
      return Reply::json(Value{{"data", ids}});
    }
    const std::string text = r.paramOr("workflow");
    state->saved.push_back(text);
    // Replaces the user's list, so an empty text clears it; `saved` keeps the text unsplit.
    state->black[session->loginId] = splitIds(text);
    return Reply::json(Value{{"result", "1"}});
  });
}

void setBlackWorkFlowAnswer(const DemoServer& server, BlackWorkFlowAnswer answer) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  state->answer = answer;
}

std::vector<std::string> savedBlackWorkFlows(const DemoServer& server) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  return state->saved;
}

std::vector<std::string> blackWorkFlowOf(const DemoServer& server, const std::string& loginId) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  // Uses find so that asking adds no entry, and does not load the demo data.
  auto it = state->black.find(loginId);
  return it == state->black.end() ? std::vector<std::string>{} : it->second;
}

void forgetNewProcess(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  gStates.erase(&server);
}

}  // namespace nimbra::server
