#pragma once
// What a screen reader is told about a window (Microsoft Active
// Accessibility, asked through WM_GETOBJECT): the system's own answer for the
// window, with what this program adds to it. oleacc.dll, which makes the
// system's answers, is loaded from the system directory when the first client
// asks, so a meter that no screen reader reads never loads it.

// windows.h comes first, as the front end's other units have it.
// clang-format off
#include <windows.h>
#include <oleacc.h>
// clang-format on

#include <atomic>
#include <new>
#include <string>
#include <utility>

namespace win32 {

// oleacc.dll's entries, or nullptr when it cannot be loaded.
struct Oleacc {
  decltype(&::CreateStdAccessibleObject) createStandard;
  decltype(&::LresultFromObject) lresultFromObject;
  decltype(&::AccessibleObjectFromWindow) objectFromWindow;
  decltype(&::SysAllocStringLen) newString;  // from oleaut32.dll, which oleacc.dll needs itself
};
const Oleacc* LoadOleacc();

// A string the client frees, or nullptr (E_OUTOFMEMORY for the caller).
BSTR NewString(const std::wstring& text);

// The system's object for a window's client area, every question passed on to
// it: the base of the answers that add to it. It starts with one reference.
class StandardAccessible : public IAccessible, public IOleWindow {
 public:
  // nullptr when oleacc.dll or the system's object cannot be had.
  template <class T, class... Args>
  static T* Create(HWND window, Args&&... args) {
    IAccessible* standard = MakeStandard(window);
    if (!standard) return nullptr;
    T* made = new (std::nothrow) T(window, standard, std::forward<Args>(args)...);
    if (!made) standard->Release();
    return made;
  }
  // The reply to WM_GETOBJECT: a reference for the client, or an error.
  LRESULT Answer(WPARAM flags);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Clients call IAccessible itself; it carries no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

  // The window it stands for (WindowFromAccessibleObject asks).
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT id, IDispatch** child) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT id, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT id, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT id, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT id, LONG* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT id, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override;
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT id) override;
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* id) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT id, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT id, BSTR value) override;

 protected:
  StandardAccessible(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
  virtual ~StandardAccessible();
  StandardAccessible(const StandardAccessible&) = delete;
  StandardAccessible& operator=(const StandardAccessible&) = delete;

  static bool IsSelf(const VARIANT& id) { return id.vt == VT_I4 && id.lVal == CHILDID_SELF; }

  HWND window_;
  IAccessible* standard_;

 private:
  static IAccessible* MakeStandard(HWND window);
  std::atomic<ULONG> references_{1};
};

// The system's answer for a control, named by the program: a control with no
// label window beside it, which the system would otherwise leave unnamed.
class NamedAccessible : public StandardAccessible {
 public:
  NamedAccessible(HWND window, IAccessible* standard, const std::wstring& name)
      : StandardAccessible(window, standard), name_(name) {}
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override;

 private:
  std::wstring name_;
};

// Names a control for screen readers, as a label window just before it would
// on Windows: the control's object answers with `name`, which lives until
// UnnameControl or the control's end.
void NameControl(HWND control, const std::wstring* name);
void UnnameControl(HWND control);

// WM_GETOBJECT's lParam, as the system means it: a 32-bit object id.
inline LONG ObjectId(LPARAM lParam) { return static_cast<LONG>(static_cast<DWORD>(lParam)); }

}  // namespace win32
