#include "microblog/Classes.h"

#include <memory>

#include "core/Registry.h"
#include "microblog/people/AttentionMeViewController.h"
#include "microblog/tabs/BlogTabs.h"
#include "microblog/comments/CommentViewController.h"
#include "microblog/location/MapView.h"
#include "microblog/myblog/MeViewController.h"
#include "microblog/people/MyAttentionViewController.h"
#include "microblog/editor/NewBlogViewController.h"
#include "microblog/models/StatusTool.h"
#include "microblog/userblog/UserBlogViewController.h"

namespace nimbra::microblog {

void registerServices() {
  services::Registry::set<services::MicroBlog>(std::make_shared<StatusTool>());
  services::Registry::set<services::MicroBlogModule>(std::make_shared<ModuleEntry>());
  // "My concerned", which the personal centre pushes by class name.
  MyAttentionViewController::registerClass();
  // "Be Concerned Persons", which the personal centre's followers row pushes.
  AttentionMeViewController::registerClass();
  // The module itself, which the module container makes for the menu's
  // micro-blog entry.
  WeiboViewController::registerClass();
  // Its own-blog and comments tabs.
  MeViewController::registerClass();
  CommentViewController::registerClass();
  // The entry editor, which the personal centre pushes by class name.
  NewBlogViewController::registerClass();
  // The page of where an entry was written, which the main screen makes for
  // a page's position link.
  MapView::registerClass();
  // A colleague's blog, which the attention lists and the timeline's
  // authors open.
  UserBlogViewController::registerClass();
}

}  // namespace nimbra::microblog
