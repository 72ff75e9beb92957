#pragma once
// What the core uses of subsystems that are built on top of it: the
// organisation directory store, the contacts screens and the chat engine.
//
// The core may not include their headers (dependencies point down only), so
// each is reached through a small interface here that the owning subsystem
// implements and registers when the application starts. Nothing here stands
// in for them: without a registered implementation the core gets empty
// results and sends nothing.
//
// The contacts screens (address book, person card) need nothing more than
// NetAccessDelegate (core/NetAccessDelegate.h): they register themselves in
// the request helper's slots.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace nimbra {

// Records of the directory (directory/QuelorPersonMode.h,
// directory/WorkFlowSettingMode.h). The core only holds and passes them on;
// what it reads or sets on them goes through DirectoryServices.
class QuelorPersonMode;
class WorkFlowSettingMode;
using QuelorPersonModePtr = std::shared_ptr<QuelorPersonMode>;
using WorkFlowSettingModePtr = std::shared_ptr<WorkFlowSettingMode>;

// The per-server directory database and its person record. All calls may
// come from background threads.
class DirectoryServices {
 public:
  using PersonList = std::vector<QuelorPersonModePtr>;
  using WorkFlowList = std::vector<WorkFlowSettingModePtr>;

  virtual ~DirectoryServices() = default;

  // The implementation registered at start (null when none).
  static std::shared_ptr<DirectoryServices> shared();
  static void setShared(std::shared_ptr<DirectoryServices> services);

  // ---- the directory database ------------------------------------------
  // Creates the missing directory tables. False when it failed.
  [[nodiscard]] virtual bool createTable() = 0;
  // Every person, by first pinyin letter, then name.
  virtual PersonList queryData() = 0;
  // The organisation tree: plain values only (nested "level", "name", "ID",
  // "Objects").
  virtual platform::Value queryDataHrmCompany() = 0;
  virtual PersonList queryInformationByID(const std::string& personId) = 0;
  virtual PersonList queryInformationBydepartmentID(const std::string& departmentId) = 0;
  virtual PersonList querySubordinateByManagerName(const std::string& managerName) = 0;
  // Workflow types with their workflows attached.
  virtual WorkFlowList queryWorkFlowSettingArray() = 0;

  // ---- the person record ------------------------------------------------
  // A new empty record.
  virtual QuelorPersonModePtr newPerson() = 0;
  virtual std::optional<std::string> uId(const QuelorPersonMode& person) = 0;
  virtual void setUId(QuelorPersonMode& person, std::optional<std::string> id) = 0;
  virtual std::optional<std::string> name(const QuelorPersonMode& person) = 0;
  virtual std::optional<std::string> departmnetID(const QuelorPersonMode& person) = 0;
  // Seconds since 1970 of the last contact.
  virtual std::optional<double> date(const QuelorPersonMode& person) = 0;
  virtual void setDate(QuelorPersonMode& person, std::optional<double> date) = 0;
  // The record's keyed archive (a JSON object) and back; null for an
  // archive that is not an object.
  virtual platform::Value archivePerson(const QuelorPersonMode& person) = 0;
  virtual QuelorPersonModePtr unarchivePerson(const platform::Value& archive) = 0;

  // ---- the workflow record ----------------------------------------------
  virtual std::optional<long long> dsporder(const WorkFlowSettingMode& node) = 0;
};

// The chat engine ("MessageData", the process-wide chat manager).
class ChatEngine {
 public:
  virtual ~ChatEngine() = default;

  // The engine registered at start (null when none).
  static std::shared_ptr<ChatEngine> shared();
  static void setShared(std::shared_ptr<ChatEngine> engine);

  // Ends the chat session: offline and disconnected when logged in, a login
  // under way given up; the stream is torn down in every case.
  virtual void disconnect() = 0;
};

}  // namespace nimbra
