/*
 * Copies seven keys of one list entry into optional text; the follow toggle is not among them and
 * stays unset until a row writes it.
 */
#include "microblog/models/AttentionModel.h"

namespace nimbra::microblog {

namespace {

AttentionModel::Text textAt(const platform::Value& dict, const char* key) {
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return platform::textOf(*it);
}

}  // namespace

AttentionModel::Ptr AttentionModel::initWithDict(const platform::Value& dict) {
  auto model = std::make_shared<AttentionModel>();
  // An entry that is no object still gives a model, with all members unset, so the caller must
  // test the entry itself, as AttentionServer::readPage does.
  if (!dict.is_object()) return model;
  model->userid_ = textAt(dict, "userid");
  model->username_ = textAt(dict, "username");
  model->deptName_ = textAt(dict, "deptName");
  model->subName_ = textAt(dict, "subName");
  model->jobtitle_ = textAt(dict, "jobtitle");
  model->imageUrl_ = textAt(dict, "imageUrl");
  model->isnew_ = textAt(dict, "isnew");
  return model;
}

bool AttentionModel::isNew() const { return isnew_ && !isnew_->empty() && *isnew_ != "0"; }

}  // namespace nimbra::microblog
