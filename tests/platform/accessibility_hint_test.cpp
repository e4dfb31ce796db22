// What the environment a desktop sets says about assistive technology, before
// the session bus is asked: only a module list that names the accessibility
// modules, or the flag set to 1, turns it on; NO_AT_BRIDGE=1 keeps it off.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/linux/accessibility_status.h"

namespace {

using platform::AccessibilityHint;

// A null pointer means the variable is unset, which is a different case from one set to "0".
struct Environment {
  const char* name;
  const char* noAtBridge;
  const char* gtkModules;
  const char* accessibilityEnabled;
  AccessibilityHint hint;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const Environment& e, std::ostream* os) { *os << e.name; }

// Null has to go to unsetenv, since setenv needs a real string; the 1 replaces a value that is
// already there.
void Set(const char* variable, const char* value) {
  if (value)
    setenv(variable, value, 1);
  else
    unsetenv(variable);
}

class AccessibilityHintTest : public testing::TestWithParam<Environment> {};

// All three variables are set or cleared for every case, because the environment belongs to the
// whole process: a value inherited from the desktop or left by the previous case would otherwise
// change the hint.
TEST_P(AccessibilityHintTest, IsReadFromTheDesktopsVariables) {
  const Environment& e = GetParam();
  Set("NO_AT_BRIDGE", e.noAtBridge);
  Set("GTK_MODULES", e.gtkModules);
  Set("ACCESSIBILITY_ENABLED", e.accessibilityEnabled);
  EXPECT_EQ(platform::AccessibilityHintFromEnvironment(), e.hint);
}

// Module names are matched whole, between colons or commas: "canberra-gtk-module:gail" turns the
// hint on, while "gailx:my-atk-bridge" only contains the names and leaves it at kAsk. In
// no_bridge_wins both other variables say on, so kOff shows that NO_AT_BRIDGE takes precedence.
INSTANTIATE_TEST_SUITE_P(
    Variables, AccessibilityHintTest,
    testing::Values(Environment{"nothing_set", nullptr, nullptr, nullptr, AccessibilityHint::kAsk},
                    Environment{"gail_among_modules", nullptr, "canberra-gtk-module:gail", nullptr,
                                AccessibilityHint::kOn},
                    Environment{"atk_bridge_first", nullptr, "atk-bridge,other", nullptr,
                                AccessibilityHint::kOn},
                    Environment{"a_module_named_like_gail", nullptr, "gailx:my-atk-bridge", nullptr,
                                AccessibilityHint::kAsk},
                    Environment{"flag_set", nullptr, nullptr, "1", AccessibilityHint::kOn},
                    Environment{"flag_zero", nullptr, nullptr, "0", AccessibilityHint::kAsk},
                    Environment{"no_bridge_wins", "1", "gail:atk-bridge", "1",
                                AccessibilityHint::kOff},
                    Environment{"no_bridge_zero", "0", nullptr, nullptr, AccessibilityHint::kAsk}),
    [](const testing::TestParamInfo<Environment>& param) { return std::string(param.param.name); });

}  // namespace
