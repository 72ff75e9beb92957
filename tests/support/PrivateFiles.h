#pragma once
// What in a folder others could read: the client's home holds passwords,
// session keys, mail, voice and the directory, and must be its user's alone.
#include <string>
#include <vector>

namespace nimbra::test {

// Every file and folder under `root` (itself included) whose permission
// bits give group or others any access, as "<path> <octal mode>", sorted.
// Symbolic links are listed as themselves, never followed.
std::vector<std::string> openToOthers(const std::string& root);

}  // namespace nimbra::test
