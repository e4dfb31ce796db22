#pragma once
// What a window says about itself, read without sending it a message: safe
// while its thread sleeps, and for another process's windows.

#include <windows.h>

#include <string>

namespace win32_test {

std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);

}  // namespace win32_test
