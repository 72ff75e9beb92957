#pragma once
// The organisation directory as the client's directory sync reads it:
// client.do?method=syncData, in two forms.
//
//   The change question: `tablename` / `timestamp` pairs in order. The reply
//   is {"data": [{"tablename", "hasSync"}]} with one entry per table the
//   server knows, in the order asked: "hasSync" "1" when the stamp asked
//   with differs from the table's stamp, else "0". Tables it does not know
//   are left out.
//
//   The table download: `type` = a table name. The reply is {"data": rows,
//   "timestamp": the table's stamp}; an unknown table is answered with the
//   error envelope ("404").
//
// Both need a session ("005" without one). The tables come from the data
// folder's directory.json (nested units, about forty people, three groups,
// the workflow and schedule types) or, after generateDirectory(), from a
// generated organisation of any size. Tests mark tables changed with
// touchDirectoryTable().
#include <string>

#include "server/DemoServer.h"

namespace nimbra::server {

// The tables the server answers for, in the order the client asks them.
inline constexpr const char* kDirectoryTables[] = {"HrmResource",    "HrmDepartment", "HrmSubCompany",
                                                   "HrmGroup",       "HrmGroupMember", "HrmCompany",
                                                   "WorkPlanType",   "WorkFlowType"};

void installDirectory(DemoServer& server);

// Drops the directory state of a server that is going away.
void forgetDirectory(const DemoServer& server);

// Replaces directory.json by a generated organisation: one company, its
// sub-companies, `people` / 20 departments (at least one) nested three
// deep, and `people` people spread over them (every third without
// "PYName"), three groups; the workflow and schedule types stay those of
// the data folder. The people reply is made once, as text.
void generateDirectory(DemoServer& server, int people);

// Gives `table` a new stamp, as a change on the server would; returns it.
std::string touchDirectoryTable(DemoServer& server, const std::string& table);
// The stamp `table` is answered with now ("" for an unknown table).
std::string directoryStamp(DemoServer& server, const std::string& table);

}  // namespace nimbra::server
