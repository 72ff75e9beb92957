#pragma once
// What the micro-blog offers the rest of the client. app::wireServices()
// calls registerServices() at start, and the test fixtures through it.
namespace nimbra::microblog {

// Fills the registry's slots of services::MicroBlog (the request helper)
// and services::MicroBlogModule (the module entry, empty). Calling it again
// replaces both.
void registerServices();

// The class names the tabs make the own blog and the comments by, which
// those screens register under.
inline constexpr const char* kMeViewController = "MeViewController";
inline constexpr const char* kCommentViewController = "CommentViewController";

}  // namespace nimbra::microblog
