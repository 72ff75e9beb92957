#pragma once
// What the shared request helper (NetAccess) calls on the screens that
// register in its slots: the left menu, the personal centre, the work
// centre, the workflow alert settings and new-workflow picker, the address
// book and the person card.
//
// Every operation is optional: the default does nothing, so a screen
// overrides only the operations of the tags it asks for. Reply arguments are
// the reply body parsed as JSON (null when the body was empty or not JSON),
// or the combined dictionary {"<info key>": user info, "requestdict": reply}
// of tags 8 to 11. Every call, replies and the two directory notices alike,
// arrives on the main thread.
#include "platform/base/Value.h"

namespace nimbra {

class NetAccessDelegate {
 public:
  virtual ~NetAccessDelegate() = default;

  // Tag 1: `module` is the module dictionary the badge was asked for;
  // `unread` the reply's "unread" value (null when the reply had none).
  virtual void updateBadge(const platform::Value& module, const platform::Value& unread) {}
  // Tag 2.
  virtual void deliverUserinfoParam(const platform::Value& reply) {}
  virtual void deliverUserinfoParamFailed() {}
  // Tag 5.
  virtual void checkSignStatus(const platform::Value& reply) {}
  virtual void checkSignStatusFailed() {}
  // Tag 6.
  virtual void signInOrSignOut(const platform::Value& reply) {}
  virtual void signInOrSignOutFailed() {}
  // Tag 8: {"cateiddict": {"cateid": id}, "requestdict": reply}.
  virtual void getWorkCenterCount(const platform::Value& combined) {}
  // Directory notices: the colleague lists and the whole-directory lists of
  // NetAccess have been replaced.
  virtual void changeHrmResourceDataForWorkMateAndSubMate() {}
  virtual void changeHrmResourceDataForOrgArrayAndAllPerson() {}
  // Never called by NetAccess; kept for screens that share the protocol.
  virtual void changeWorkFlowArray() {}
  // Tag 3.
  virtual void getBlackWorkFlow(const platform::Value& reply) {}
  virtual void getBlackWorkFlowFailed() {}
  // Tag 4.
  virtual void setBlackWorkFlow(const platform::Value& reply) {}
  virtual void setBlackWorkFlowFailed() {}
  // Tag 7.
  virtual void getWorkCenterList(const platform::Value& reply) {}
  virtual void getWorkCenterListFailed() {}
  // Tag 9: {"orginDict": the asked dictionary, "requestdict": reply}.
  virtual void getSingalListItem(const platform::Value& combined) {}
  // Tag 10: {"cateiddict": {"cateid": id}, "requestdict": reply}.
  virtual void getUserCount(const platform::Value& combined) {}
  // Tag 11: {"keyWord": {"keyWord": keyword or "orgin"}, "requestdict": reply}.
  virtual void getNewWorkFlowSource(const platform::Value& combined) {}
  // No answer, an error reply or one that is not an object: the picker
  // hides its indicator rather than waiting for an answer that will not come.
  virtual void getNewWorkFlowSourceFailed() {}
};

}  // namespace nimbra
