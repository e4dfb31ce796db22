// windows.h, through the front end's header, comes before these.
// clang-format off
#include "gui/win32/win32_impl.h"
#include <commctrl.h>
#include <objbase.h>
// clang-format on

namespace {

constexpr wchar_t kApplicationClass[] = L"VarevirApplication";

HWND applicationWindow = nullptr;
bool comInitialized = false;
bool formHiddenByMinimise = false;

HWND MainFormWindow() {
  TForm* form = Application ? Application->MainForm() : nullptr;
  return form ? FormImpl(*form).Window() : nullptr;
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_CLOSE:
      // Closing the taskbar button closes the program the way its window does.
      if (HWND form = MainFormWindow()) PostMessageW(form, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        win32::MinimiseApplication();
        return 0;
      }
      if ((wParam & 0xFFF0) == SC_RESTORE && formHiddenByMinimise) {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        formHiddenByMinimise = false;
        if (HWND form = MainFormWindow()) {
          ShowWindow(form, SW_SHOW);
          SetActiveWindow(form);
        }
        return result;
      }
      break;
    case WM_SETFOCUS:
      // Activated from the taskbar: the keyboard belongs to the main window.
      if (HWND form = MainFormWindow(); form && IsWindowVisible(form) && IsWindowEnabled(form)) {
        SetFocus(form);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

namespace win32 {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

HICON ProgramIcon(int size) {
  auto icon = static_cast<HICON>(
      LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
  if (!icon)
    icon =
        static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED));
  return icon;
}

void MinimiseApplication() {
  if (HWND form = MainFormWindow(); form && IsWindowVisible(form)) {
    ShowWindow(form, SW_HIDE);
    formHiddenByMinimise = true;
  }
  ShowWindow(ApplicationWindow(), SW_MINIMIZE);
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

HWND ApplicationWindow() {
  if (applicationWindow) return applicationWindow;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ApplicationProc;
  wc.hInstance = Instance();
  wc.hIcon = ProgramIcon(GetSystemMetrics(SM_CXICON));
  wc.hIconSm = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kApplicationClass;
  RegisterClassExW(&wc);
  // A popup of no size in the middle of the screen: visible to the taskbar,
  // invisible to the eye.
  const std::wstring title = Wide(Application ? Application->Title() : std::string());
  applicationWindow =
      CreateWindowExW(0, kApplicationClass, title.c_str(),
                      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                      nullptr, nullptr, Instance(), nullptr);
  return applicationWindow;
}

}  // namespace win32

TApplication::~TApplication() {
  Terminate();
  if (applicationWindow) DestroyWindow(applicationWindow);
  applicationWindow = nullptr;
  if (comInitialized) CoUninitialize();
  comInitialized = false;
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  // The shell may hand a launch to an extension that lives in COM.
  if (!comInitialized)
    comInitialized =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  win32::ApplicationWindow();
}

// The title is the caption of the application window, which the taskbar
// button shows. The form's caption stays its own.
void TApplication::ShowTitle() {
  SetWindowTextW(win32::ApplicationWindow(), win32::Wide(title_).c_str());
}

namespace {

// The show command the launching program asked for (a shortcut set to run
// minimised or maximised).
int StartupShowCommand() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
}

}  // namespace

void TApplication::Run() {
  if (!mainForm_) return;
  HWND application = win32::ApplicationWindow();
  ShowWindow(application, SW_SHOWNORMAL);
  mainForm_->Show();
  HWND form = FormImpl(*mainForm_).Window();
  switch (StartupShowCommand()) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      win32::MinimiseApplication();
      break;
    case SW_SHOWMAXIMIZED:
      ShowWindow(form, SW_SHOWMAXIMIZED);
      break;
    default:
      break;
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The dialog keys: Tab between controls, Space or Enter on the button.
    form = mainForm_ ? FormImpl(*mainForm_).Window() : nullptr;
    if (form && IsDialogMessageW(form, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
