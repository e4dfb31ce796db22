#pragma once
// This process's children, as the kernel lists them.

namespace test_support {

struct Children {
  int all = 0;  // zombies included
  int zombies = 0;
};

Children CountChildren();

// Waits up to `seconds` for every child to be gone. A zombie never goes, so a
// child that was not reaped makes this false.
bool WaitForNoChildren(double seconds = 10);

}  // namespace test_support
