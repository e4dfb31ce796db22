#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace meter {

inline constexpr const char* kScriptName = "free.vbs";
inline constexpr const char* kIdleCaption = "Liberar memoria";

// Largest count a VBScript Space() call accepts (a Long's largest value); the
// script's count is capped here.
inline constexpr int64_t kMaxSpaceCount = 2147483647;

// How the shell is asked to open the script.
struct ShellRequest {
  std::string verb;
  std::string file;
  std::string parameters;
  std::string directory;
  int showCommand = 0;
  bool operator==(const ShellRequest&) const = default;
};
inline constexpr int kSwShow = 5;
inline constexpr int kLaunchCount = 10;
inline constexpr int kSettleMilliseconds = 3000;

ShellRequest ScriptOpenRequest();

// "FreeMem = Space(<count>)", the script's one line without its line end.
std::string ScriptLine(std::string_view spaceCountText);

// The button's caption while the release runs.
std::string ReleasingCaption(std::string_view spaceCountText);

// True when a file's content is what an earlier release left behind: the whole
// line with its CR LF, or any beginning of it (a write cut short), or nothing.
// Only such a file may be overwritten or deleted.
bool IsOwnScript(std::string_view content);

}  // namespace meter
