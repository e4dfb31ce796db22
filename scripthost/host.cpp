#include "scripthost/host.h"

#include <exception>
#include <new>
#include <string>

#include "scripthost/blanks.h"
#include "scripthost/script_file.h"
#include "scripthost/statement.h"

namespace scripthost {

namespace {

constexpr const char* kProgram = "varevir-scripthost";

std::string Where(const char* path, const Position& at) {
  return std::string(path) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

int Report(std::ostream& err, const std::string& where, const std::string& message) {
  // One write for the whole line: ten hosts share the same error stream, and
  // a line written in pieces would interleave with theirs.
  err << std::string(kProgram) + ": " + where + ": " + message + "\n";
  return kExitScriptFault;
}

}  // namespace

int RunScriptHost(std::span<const char* const> args, const MemoryGauge& gauge, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: " + std::string(kProgram) + " SCRIPT.vbs\n";
    return kExitUsage;
  }
  const char* path = args[1];

  const ScriptText script = ReadScriptFile(path);
  if (!script.fault.empty()) return Report(err, path, script.fault);

  const auto parsed = ParseStatement(script.text);
  if (const auto* fault = std::get_if<ScriptFault>(&parsed))
    return Report(err, Where(path, fault->at), fault->message);
  const auto& statement = std::get<Statement>(parsed);

  const std::string outOfMemory = "Out of memory: '" + statement.function + "'";
  try {
    BlankString blanks(statement.count);
    if (GrowBlanks(blanks, gauge) == GrowthEnd::kRefused)
      return Report(err, Where(path, statement.at), outOfMemory);
    // Stopping at the floor is no fault: the blanks end with the script, as
    // all of them would have.
    return kExitSuccess;
  } catch (const std::bad_alloc&) {
    return Report(err, Where(path, statement.at), outOfMemory);
  } catch (const std::exception& e) {
    return Report(err, path, e.what());
  }
}

}  // namespace scripthost
