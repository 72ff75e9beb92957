#include "microblog/comments/models/CommentDraft.h"

#include "microblog/models/HttpTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

CommentDraft::CommentDraft(CommentRequest request, Listener listener)
    : request_(std::move(request)), listener_(std::move(listener)), text_(request_.userName) {}

std::vector<platform::TextRun> CommentDraft::keywordRuns(const std::string& text, const std::string& keyword) {
  std::vector<platform::TextRun> out;
  if (keyword.empty()) return out;
  const size_t length = platform::utf16Length(keyword);
  for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + keyword.size())) {
    platform::TextRun run;
    run.location = platform::utf16Length(text.substr(0, at));
    run.length = length;
    out.push_back(run);
  }
  return out;
}

std::vector<platform::TextRun> CommentDraft::styledRuns() const {
  auto runs = keywordRuns(text_, request_.userName);
  for (auto& run : runs) {
    run.font = platform::Font::italicSystemFont(14);
    run.italic = true;
    run.color = platform::Color::blue();
  }
  return runs;
}

std::string CommentDraft::escaped(const std::string& text) {
  return escapeMarkup(text);
}

bool CommentDraft::send() {
  // One comment per send: nothing more while the post runs, nor once it
  // was saved (the editor closes a moment later).
  if (sending_ || saved_) return false;
  if (text_.empty()) {
    if (listener_) listener_({false, platform::localizedString("Please keyin content")});
    return false;
  }
  sending_ = true;
  server_.saveBlogReply(request_.fields, escaped(text_), [this](const platform::Result<void>& done) {
    sending_ = false;
    if (done) saved_ = true;
    if (!listener_) return;
    if (!done) return listener_({false, done.error().message()});
    listener_({true, platform::localizedString("Save success")});
  });
  return true;
}

}  // namespace nimbra::microblog
