#pragma once
#include <cstddef>
#include <string>

namespace scripthost {

// The meter's script is one short line; anything much longer is not ours.
inline constexpr size_t kMaxScriptBytes = 4096;

struct ScriptText {
  std::string text;
  std::string fault;  // empty when the text was read
};

// Reads a whole script of at most kMaxScriptBytes from a regular file that
// this user owns and nobody else may write, not through a symbolic link. On
// failure `fault` holds the system's reason, or says which of these the file
// broke, or that it is too large.
ScriptText ReadScriptFile(const char* path);

}  // namespace scripthost
