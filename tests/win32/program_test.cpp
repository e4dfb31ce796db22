// VAREVIR.EXE itself, started as a user starts it. It only reads the
// machine's figures here: nothing clicks its button.
#include <gtest/gtest.h>
// windows.h comes before the others.
// clang-format off
#include <windows.h>
#include <oleacc.h>
#include <tlhelp32.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/win32/emulation.h"
#include "tests/support/win32/scratch.h"
#include "tests/support/win32/window_text.h"

namespace {

using namespace win32_test;
using Clock = std::chrono::steady_clock;

struct WindowSearch {
  DWORD pid;
  const wchar_t* windowClass;
  HWND found;
};

// Called by the system, so in its calling convention (stdcall on 32-bit x86).
BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != s->pid || ClassOf(window) != s->windowClass) return TRUE;
  s->found = window;
  return FALSE;
}

// The top-level window of a class that a process owns.
HWND FindWindowOf(DWORD pid, const wchar_t* windowClass) {
  WindowSearch search{pid, windowClass, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The layout of a child window, in its parent's client coordinates.
RECT PlaceOf(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Wine's text resolution for the programs started while it lives; the
// setting is put back as it was afterwards.
class ScreenResolution {
 public:
  explicit ScreenResolution(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key_, nullptr);
    DWORD size = sizeof previous_;
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
  }
  ~ScreenResolution() {
    if (had_)
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_),
                     sizeof previous_);
    else
      RegDeleteValueW(key_, L"LogPixels");
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool had_ = false;
};

class Win32Program : public testing::Test {
 protected:
  void SetUp() override {
    // Window sizes as they are on the screen, not as an unaware program
    // would be shown them.
    SetProcessDPIAware();
    Start();
  }
  void Start(const std::wstring& program = ProgramPath()) {
    if (program.empty()) GTEST_SKIP() << "VAREVIR_EXE names no program";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + program + L"\"";
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process_));
  }
  // The program's form, once it is complete: shown by the message loop.
  HWND Form() {
    for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;
         Sleep(5)) {
      HWND form = FindWindowOf(process_.dwProcessId, L"VarevirForm");
      if (form && IsWindowVisible(form)) return form;
    }
    return nullptr;
  }
  // The application window's first text: the title before any tick.
  std::wstring FirstTitle() {
    for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline; Sleep(5))
      if (HWND application = FindWindowOf(process_.dwProcessId, L"VarevirApplication"))
        if (std::wstring text = TextOf(application); !text.empty()) return text;
    return {};
  }
  void TearDown() override {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  ScratchDirectory scratch_;  // the program's current directory
  PROCESS_INFORMATION process_{};
};

TEST_F(Win32Program, ShowsItsNameThenTheMachinesFiguresAndEndsWhenClosed) {
  // The first text the taskbar button shows is the program's name.
  EXPECT_EQ(FirstTitle(), L"Varevir");
  HWND application = FindWindowOf(process_.dwProcessId, L"VarevirApplication");
  ASSERT_NE(application, nullptr);

  // The form follows the application window.
  HWND form = Form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TextOf(form), L"QORV Varevir de Tindaval");
  EXPECT_EQ(GetWindow(form, GW_OWNER), application);

  // Within a tick or two, the title is the machine's: its true total, read
  // with 64-bit figures.
  const std::wregex title(LR"((\d+) de (\d+) Kb)");
  std::wsmatch match;
  std::wstring text;
  for (auto deadline = Clock::now() + std::chrono::seconds(5);
       !std::regex_match(text, match, title) && Clock::now() < deadline; Sleep(50))
    text = TextOf(application);
  ASSERT_TRUE(std::regex_match(text, match, title)) << text;
  // Where the emulator broke the figures, the program and this test would
  // agree on the same wrong total: no check at all.
  const std::string broken = BrokenFiguresReason();
  if (broken.empty()) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatusEx(&status);
    EXPECT_EQ(std::stoull(match[2].str()), status.ullTotalPhys / 1024);
  }

  PostMessageW(form, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(FileExists("free.vbs"));
  if (!broken.empty())
    GTEST_SKIP() << "the total in the title was not checked: the program " << broken;
}

// Whether a process has loaded a DLL.
bool HasLoaded(DWORD pid, const wchar_t* dll) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  bool found = false;
  for (BOOL more = Module32FirstW(snapshot, &module); more && !found;
       more = Module32NextW(snapshot, &module))
    found = _wcsicmp(module.szModule, dll) == 0;
  CloseHandle(snapshot);
  return found;
}

std::wstring NameOf(IAccessible* object) {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) != S_OK || !name) return L"(none)";
  std::wstring text(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

// A screen reader's first question, from this process, is what loads the
// accessibility library into the program; until then it weighs nothing.
TEST_F(Win32Program, LoadsTheAccessibilityLibraryOnlyWhenAScreenReaderAsks) {
  HWND form = Form();
  ASSERT_NE(form, nullptr);
  Sleep(1500);  // a tick has come
  EXPECT_FALSE(HasLoaded(process_.dwProcessId, L"oleacc.dll"));

  ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IAccessible* client = nullptr;
  AccessibleObjectFromWindow(form, OBJID_CLIENT, __uuidof(IAccessible),
                             reinterpret_cast<void**>(&client));
  LONG children = 0;
  if (client) {
    client->get_accChildCount(&children);
    client->Release();
  }
  IAccessible* bar = nullptr;
  AccessibleObjectFromWindow(GetWindow(form, GW_CHILD), OBJID_CLIENT, __uuidof(IAccessible),
                             reinterpret_cast<void**>(&bar));
  const std::wstring barName = bar ? NameOf(bar) : L"(no object)";
  if (bar) bar->Release();
  CoUninitialize();
  EXPECT_EQ(children, 5) << "two labels, two bars and the button";
  EXPECT_EQ(barName, L"Memoria F\u00EDsica");
  EXPECT_TRUE(HasLoaded(process_.dwProcessId, L"oleacc.dll"));

  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
}

// A copy of the program under another name, with a capital beyond A-Z.
class Win32ProgramRenamed : public Win32Program {
 protected:
  void SetUp() override {
    SetProcessDPIAware();
    const std::wstring program = ProgramPath();
    if (program.empty()) GTEST_SKIP() << "VAREVIR_EXE names no program";
    wchar_t here[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring copy = std::wstring(here) + L"\\MEDICI\u00D3N.v2.EXE";
    ASSERT_TRUE(CopyFileW(program.c_str(), copy.c_str(), FALSE)) << GetLastError();
    Start(copy);
  }
};

TEST_F(Win32ProgramRenamed, TitleLowersEveryLetterAfterTheFirst) {
  EXPECT_EQ(FirstTitle(), L"Medici\u00F3n");
  HWND form = Form();
  ASSERT_NE(form, nullptr);
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
}

// On a 144 dpi screen the program lays itself out half as large again, as
// a program that declares itself aware of the resolution must.
class Win32ProgramAt144Dpi : public Win32Program {
 protected:
  void SetUp() override {
    SetProcessDPIAware();
    resolution_ = std::make_unique<ScreenResolution>(144);
    Start();
  }
  void TearDown() override {
    Win32Program::TearDown();
    resolution_.reset();
  }
  std::unique_ptr<ScreenResolution> resolution_;
};

TEST_F(Win32ProgramAt144Dpi, ScalesItsLayout) {
  HWND form = Form();
  ASSERT_NE(form, nullptr);
  RECT frame{}, client{};
  GetWindowRect(form, &frame);
  GetClientRect(form, &client);
  EXPECT_EQ(frame.left, 287);
  EXPECT_EQ(frame.top, 161);
  EXPECT_EQ(client.right, 446);
  EXPECT_EQ(client.bottom, 87);
  std::vector<RECT> places;
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    places.push_back(PlaceOf(child));
  ASSERT_EQ(places.size(), 3u);
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(places[0], RECT{0, 14, 446, 29}));  // pb1: 0, 9, 297 x 10
  EXPECT_TRUE(same(places[1], RECT{0, 45, 446, 60}));  // pb3: 0, 30, 297 x 10
  EXPECT_TRUE(same(places[2], RECT{0, 62, 446, 86}));  // Button1: 0, 41, 297 x 16
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
}

}  // namespace
