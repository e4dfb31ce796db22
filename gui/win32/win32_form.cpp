#include <algorithm>

#include "gui/dpi.h"
#include "gui/win32/win32_form_accessible.h"
#include "gui/win32/win32_impl.h"

namespace {

constexpr wchar_t kFormClass[] = L"VarevirForm";

void RegisterFormClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = win32::Instance();
    wc.hIcon = win32::ProgramIcon(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = win32::ProgramIcon(GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

TForm::Impl::Impl(TForm& owner, const TFormLayout& layout, int dpi)
    : owner_(owner), caption_(layout.caption), dpi_(dpi) {
  RegisterFormClass(WindowProc);
  font_ = CreateLayoutFont(layout.font);

  // A single fixed border: a caption and a system menu, no sizing frame.
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
  // The labels are painted on the form's own surface; the bars and the button
  // are child windows drawn over them where they overlap.
  style |= WS_CLIPCHILDREN;
  if (layout.minimizeBox) style |= WS_MINIMIZEBOX;
  if (layout.maximizeBox) style |= WS_MAXIMIZEBOX;
  DWORD exStyle = 0;
  // Windows shows the help button only on a caption with neither a minimise
  // nor a maximise box, and so does this form.
  if (layout.helpBox && !layout.minimizeBox && !layout.maximizeBox) exStyle |= WS_EX_CONTEXTHELP;

  const TBounds b = Scale(layout.bounds);
  RECT frame{0, 0, b.width, b.height};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // Owned by the application window, which carries the taskbar button.
  CreateWindowExW(exStyle, kFormClass, win32::Wide(caption_).c_str(), style, b.left, b.top,
                  frame.right - frame.left, frame.bottom - frame.top, win32::ApplicationWindow(),
                  nullptr, win32::Instance(), this);
  SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

TForm::Impl::~Impl() {
  if (window_) DestroyWindow(window_);
  if (font_) DeleteObject(font_);
}

TBounds TForm::Impl::Scale(const TBounds& d) const { return gui::ScaleToDpi(d, dpi_); }

HFONT TForm::Impl::CreateLayoutFont(const TFontSpec& layoutFont) const {
  return CreateFontW(gui::ScaleToDpi(layoutFont.height, dpi_), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                     FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, win32::Wide(layoutFont.name).c_str());
}

void TForm::Impl::RemoveLabel(TLabel::Impl* label) {
  labels_.erase(std::remove(labels_.begin(), labels_.end(), label), labels_.end());
}

void TForm::Impl::LabelTextChanged(const TLabel::Impl& label) {
  // Only once a client has asked for the form can anyone be listening.
  if (accessible_)
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window_, OBJID_CLIENT,
                   win32::FormAccessible::ChildId(*this, label));
}

win32::FormAccessible* TForm::Impl::Accessible() {
  if (!accessible_)
    accessible_ = win32::StandardAccessible::Create<win32::FormAccessible>(window_, *this);
  return accessible_;
}

void TForm::Impl::OnCommand(HWND control, std::function<void()> handler) {
  commands_[control] = std::move(handler);
}

void TForm::Impl::OnTimer(UINT_PTR id, std::function<void()> handler) {
  timers_[id] = std::move(handler);
}

LRESULT CALLBACK TForm::Impl::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept {
  Impl* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TForm::Impl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;

    case WM_COMMAND:
      if (lParam && HIWORD(wParam) == BN_CLICKED) {
        const auto found = commands_.find(reinterpret_cast<HWND>(lParam));
        // A copy: the handler may change what the form holds.
        if (found != commands_.end()) std::function<void()>(found->second)();
      }
      return 0;

    case WM_TIMER: {
      const auto found = timers_.find(wParam);
      if (found == timers_.end()) break;
      std::function<void()>(found->second)();
      return 0;
    }

    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          win32::MinimiseApplication();
          return 0;
        case SC_MAXIMIZE:
        case SC_SIZE:
          return 0;  // the size is fixed
        default:
          break;
      }
      break;

    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) break;
      [[fallthrough]];
    case WM_SETFOCUS:
      // The keyboard goes to the first control that takes it: the button.
      if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) {
        SetFocus(first);
        return 0;
      }
      break;

    case WM_GETOBJECT:
      // Without oleacc.dll, the system answers as it can.
      if (win32::ObjectId(lParam) == OBJID_CLIENT && Accessible())
        return accessible_->Answer(wParam);
      break;

    case WM_DESTROY:
      if (Application && Application->MainForm() == &owner_) PostQuitMessage(0);
      return 0;

    case WM_NCDESTROY:
      // A client may hold the form's object longer than the form lives.
      if (accessible_) {
        accessible_->Disconnect();
        accessible_->Release();
        accessible_ = nullptr;
      }
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return 0;

    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void TForm::Impl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  for (const TLabel::Impl* label : labels_) label->Paint(dc);
  EndPaint(window_, &ps);
}

TForm::TForm(const TFormLayout& layout)
    : impl_(std::make_unique<Impl>(*this, layout, win32::ScreenDpi())) {}

TForm::~TForm() {
  // The children leave the form's registers while it still stands.
  children_.clear();
  impl_.reset();
}

const std::string& TForm::Caption() const { return impl_->Caption(); }

TBounds TForm::ClientBounds() const {
  RECT window{}, client{};
  GetWindowRect(impl_->Window(), &window);
  GetClientRect(impl_->Window(), &client);
  return {window.left, window.top, client.right - client.left, client.bottom - client.top};
}

int TForm::Dpi() const { return impl_->Dpi(); }

platform::NativeWindow TForm::NativeWindow() const {
  return static_cast<platform::NativeWindow>(reinterpret_cast<uintptr_t>(impl_->Window()));
}

void TForm::Show() {
  ShowWindow(impl_->Window(), SW_SHOWNORMAL);
  UpdateWindow(impl_->Window());
}
