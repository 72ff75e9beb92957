/*
 * Keeps one shared clipboard holding strings, a URL with its text, or image data. Each setter
 * replaces all three fields and raises the change count; text then goes to the mirror, if one is
 * installed.
 */
#include "platform/ui/Pasteboard.h"

#include <utility>

#include "platform/base/RunLoop.h"

namespace platform {

namespace {
Pasteboard::Mirror& installedMirror() {
  static Pasteboard::Mirror mirror;
  return mirror;
}
}  // namespace

void Pasteboard::setMirror(Mirror mirror) { installedMirror() = std::move(mirror); }

void Pasteboard::mirror() const {
  auto& out = installedMirror();
  if (!out || strings_.empty()) return;
  std::string text;
  // Several strings go out as one text on separate lines: "a" and "b" arrive as "a", a newline,
  // "b".
  for (const auto& s : strings_) text += (text.empty() ? "" : "\n") + s;
  out(text);
}

Pasteboard& Pasteboard::general() {
  static Pasteboard p;
  static bool reg = [] {
    registerResetHook([] { Pasteboard::general().clear(); });
    return true;
  }();
  (void)reg;
  return p;
}

std::optional<std::string> Pasteboard::string() const {
  if (strings_.empty()) return std::nullopt;
  return strings_.front();
}

void Pasteboard::setString(std::string text) { setStrings({std::move(text)}); }

void Pasteboard::setStrings(std::vector<std::string> texts) {
  strings_ = std::move(texts);
  url_.reset();
  image_.reset();
  ++changes_;
  mirror();
}

void Pasteboard::setURL(std::string url) {
  // The text is copied before the next line moves it away, so string() answers the URL too.
  strings_ = {url};
  url_ = std::move(url);
  image_.reset();
  ++changes_;
  mirror();
}

void Pasteboard::setImageData(Bytes data) {
  strings_.clear();
  url_.reset();
  image_ = std::move(data);
  ++changes_;
}

// Clearing counts as a change too, but the mirror is not told.
void Pasteboard::clear() {
  strings_.clear();
  url_.reset();
  image_.reset();
  ++changes_;
}

}  // namespace platform
