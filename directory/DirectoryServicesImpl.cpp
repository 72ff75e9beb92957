// Hands the core the directory queries and the person record's fields,
// straight from QuelorDBUtils and the records.
#include "directory/DirectoryServicesImpl.h"

#include <mutex>
#include <utility>

#include "directory/PeopleSearch.h"
#include "directory/QuelorDBUtils.h"
#include "directory/QuelorPersonMode.h"
#include "workflow/pickers/WorkFlowSettingMode.h"
#include "platform/base/Archive.h"

namespace nimbra {

namespace {

// The last list queryData() made on this thread, with its index.
thread_local directory::IndexedPeople lastQueried;

class DirectoryServicesImpl final : public services::DirectoryServices {
 public:
  [[nodiscard]] platform::Result<void> createTable() override { return QuelorDBUtils::createTable(); }
  PersonList queryData() override {
    directory::IndexedPeople read = QuelorDBUtils::queryPeople();
    // The index comes from the keys stored with the people; it is handed
    // out with this very list (indexOfPeople, on the same thread, next).
    lastQueried = read;
    return std::move(read.people);
  }
  std::shared_ptr<const platform::PackedValue> queryOrganisationTree() override {
    return QuelorDBUtils::queryOrganisationTree();
  }
  PersonList queryInformationByID(const std::string& personId) override {
    return QuelorDBUtils::queryInformationByID(personId);
  }
  PersonList queryInformationBydepartmentID(const std::string& departmentId) override {
    return QuelorDBUtils::queryInformationBydepartmentID(departmentId);
  }
  PersonList querySubordinateByManagerName(const std::string& managerName) override {
    return QuelorDBUtils::querySubordinateByManagerName(managerName);
  }
  WorkFlowList queryWorkFlowSettingArray() override {
    return QuelorDBUtils::queryWorkFlowSettingArray();
  }

  QuelorPersonModePtr newPerson() override { return std::make_shared<QuelorPersonMode>(); }
  std::optional<std::string> uId(const QuelorPersonMode& person) override { return person.uId(); }
  void setUId(QuelorPersonMode& person, std::optional<std::string> id) override {
    person.setUId(std::move(id));
  }
  std::optional<std::string> name(const QuelorPersonMode& person) override { return person.name(); }
  std::optional<std::string> departmnetID(const QuelorPersonMode& person) override {
    return person.departmnetID();
  }
  std::optional<double> date(const QuelorPersonMode& person) override { return person.date(); }
  void setDate(QuelorPersonMode& person, std::optional<double> date) override {
    person.setDate(date);
  }
  platform::Value archivePerson(const QuelorPersonMode& person) override {
    return platform::Archive::archive(person);
  }
  QuelorPersonModePtr unarchivePerson(const platform::Value& archive) override {
    if (!archive.is_object()) return nullptr;
    return std::make_shared<QuelorPersonMode>(platform::Archive::unarchive<QuelorPersonMode>(archive));
  }

  std::optional<long long> dsporder(const WorkFlowSettingMode& node) override {
    return node.dsporder();
  }

};

}  // namespace

std::shared_ptr<const directory::PeopleIndex> indexOfPeople(const directory::PersonList& people) {
  auto made = std::exchange(lastQueried, {});
  if (made.index && made.people == people) return made.index;
  // A list read from elsewhere (the caches): its texts folded now.
  return directory::PeopleIndex::of(people);
}

std::shared_ptr<services::DirectoryServices> makeDirectoryServices() {
  return std::make_shared<DirectoryServicesImpl>();
}

}  // namespace nimbra
