// The main window as a screen reader reads it through Microsoft Active
// Accessibility, under Wine, fed figures through its seam. The client runs on
// a thread and in an apartment of its own, so its questions reach the
// window's thread marshalled, as another process's do.
//
// Wine's oleacc answers for the standard controls as for plain client areas
// (no progress-bar role, no value) and its window objects answer nothing, so
// what is read here is what the program answers itself: the bars' names and
// the labels the form paints.

// windows.h, through the fixture, comes before oleacc.h.
// clang-format off
#include "tests/support/win32/window_fixture.h"
#include <oleacc.h>
// clang-format on

#include <atomic>
#include <thread>

namespace {

using namespace win32_test;

// Runs `read` as a screen reader would, while this thread delivers the
// window's messages.
void AsClient(const std::function<void()>& read) {
  std::atomic<bool> done{false};
  std::thread client([&] {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    read();
    if (SUCCEEDED(com)) CoUninitialize();
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 30000);
  client.join();
}

VARIANT Child(LONG id) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

std::wstring NameOf(IAccessible* object, LONG id) {
  BSTR name = nullptr;
  if (object->get_accName(Child(id), &name) != S_OK || !name) return L"(none)";
  std::wstring text(name, SysStringLen(name));
  SysFreeString(name);
  return text;
}

LONG RoleOf(IAccessible* object, LONG id) {
  VARIANT role{};
  if (FAILED(object->get_accRole(Child(id), &role))) return -1;
  const LONG value = role.vt == VT_I4 ? role.lVal : -1;
  VariantClear(&role);
  return value;
}

// The client area's object (__uuidof: mingw-w64's IID_IAccessible is an
// import thunk, not the interface id).
IAccessible* ClientObject(HWND window) {
  IAccessible* object = nullptr;
  AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                             reinterpret_cast<void**>(&object));
  return object;
}

// The window a result stands for, when it is an object; releases it.
HWND WindowOf(VARIANT& result) {
  HWND window = nullptr;
  if (result.vt == VT_DISPATCH && result.pdispVal) {
    IAccessible* object = nullptr;
    result.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (object) {
      WindowFromAccessibleObject(object, &window);
      object->Release();
    }
  }
  VariantClear(&result);
  return window;
}

// What the client read of one child of the form's client area.
struct SeenChild {
  HWND window = nullptr;  // a child window, which answers for itself
  LONG role = -1;         // a label's, read through the form
  std::wstring name;      // a window's read from its own client area
  RECT place{};           // on the screen
  bool foundAtItsMiddle = false;
};

struct SeenForm {
  LONG role = -1;
  std::wstring name;
  std::vector<SeenChild> children;
};

SeenForm ReadForm() {
  SeenForm seen;
  HWND formWindow = FormWindow();
  AsClient([&] {
    IAccessible* form = ClientObject(formWindow);
    if (!form) return;
    seen.role = RoleOf(form, CHILDID_SELF);
    seen.name = NameOf(form, CHILDID_SELF);
    LONG count = 0;
    form->get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
      SeenChild child;
      IDispatch* dispatch = nullptr;
      if (form->get_accChild(Child(id), &dispatch) == S_OK && dispatch) {
        VARIANT object{};
        object.vt = VT_DISPATCH;
        object.pdispVal = dispatch;
        child.window = WindowOf(object);
        if (IAccessible* own = ClientObject(child.window)) {
          child.name = NameOf(own, CHILDID_SELF);
          own->Release();
        }
        GetWindowRect(child.window, &child.place);
      } else {
        child.role = RoleOf(form, id);
        child.name = NameOf(form, id);
        LONG left = 0, top = 0, width = 0, height = 0;
        if (SUCCEEDED(form->accLocation(&left, &top, &width, &height, Child(id))))
          child.place = {left, top, left + width, top + height};
      }
      VARIANT hit{};
      form->accHitTest((child.place.left + child.place.right) / 2,
                       (child.place.top + child.place.bottom) / 2, &hit);
      child.foundAtItsMiddle =
          child.window ? WindowOf(hit) == child.window : hit.vt == VT_I4 && hit.lVal == id;
      seen.children.push_back(child);
    }
    form->Release();
  });
  return seen;
}

// The screen rectangle of a label's bounds in the form's client area.
RECT OnScreen(const TBounds& b) {
  POINT corner{b.left, b.top};
  ClientToScreen(FormWindow(), &corner);
  return {corner.x, corner.y, corner.x + b.width, corner.y + b.height};
}

TEST(Win32Accessibility, TheClientReadsLabelsAndNamedBarsInReadingOrder) {
  figures = {4194304, 2097152, 4194304, 2097152};
  ASSERT_TRUE(PumpUntilTick());
  const auto windows = ChildWindows();
  ASSERT_EQ(windows.size(), 3u);

  // Each bar after the label above it; the window reads top to bottom.
  struct Expected {
    const wchar_t* name;
    HWND window;          // null for a label, which is static text
    const TLabel* label;  // where it stands
  };
  const Expected expected[] = {
      {L"Memoria F\u00EDsica: 2048 de 4096 Usada 2048", nullptr, Form1->Label1},
      {L"Memoria F\u00EDsica", windows[0], nullptr},
      {L"Memoria Virtual: 2048 de 4096  Kbytes.", nullptr, Form1->Label3},
      {L"Memoria Virtual", windows[1], nullptr},
      {L"Liberar memoria", windows[2], nullptr},
  };

  const SeenForm seen = ReadForm();
  EXPECT_EQ(seen.role, ROLE_SYSTEM_CLIENT);
  EXPECT_EQ(seen.name, L"QORV Varevir de Tindaval");
  ASSERT_EQ(seen.children.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const SeenChild& child = seen.children[i];
    SCOPED_TRACE(testing::Message() << "child " << i + 1);
    EXPECT_EQ(child.name, e.name);
    EXPECT_EQ(child.window, e.window);
    if (e.label) {
      EXPECT_EQ(child.role, ROLE_SYSTEM_STATICTEXT);
      const RECT place = OnScreen(e.label->Bounds());
      EXPECT_TRUE(EqualRect(&child.place, &place)) << "not where the label is drawn";
    }
    EXPECT_TRUE(child.foundAtItsMiddle) << "a point in its middle is found to be another";
  }
}

// The form's name-change events, as a listening screen reader gets them.
struct NameChange {
  LONG object, child;
};
std::vector<NameChange> nameChanges;

void CALLBACK NoteNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                             DWORD) {
  if (window == FormWindow()) nameChanges.push_back({object, child});
}

struct LabelChange {
  const char* name;
  meter::MemoryFigures figures;
  LONG child;  // the label's id in the form's client area
  const wchar_t* text;
};

void PrintTo(const LabelChange& c, std::ostream* out) { *out << c.name; }

class Win32LabelChange : public testing::TestWithParam<LabelChange> {};

TEST_P(Win32LabelChange, ShowsThroughToTheClient) {
  const LabelChange& c = GetParam();
  figures = {4194304, 2097152, 4194304, 2097152};
  ASSERT_TRUE(PumpUntilTick());
  ReadForm();  // a screen reader has found the window
  const HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, NoteNameChange,
                      GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  nameChanges.clear();

  // A tick that changes no text says nothing; one that changes a label says
  // which, once.
  ASSERT_TRUE(PumpUntilTick());
  Pump(50);
  EXPECT_EQ(nameChanges.size(), 0u) << "a name change though no text changed";
  figures = c.figures;
  ASSERT_TRUE(PumpUntilTick());
  Pump(50);
  UnhookWinEvent(hook);
  ASSERT_EQ(nameChanges.size(), 1u);
  EXPECT_EQ(nameChanges[0].object, OBJID_CLIENT);
  EXPECT_EQ(nameChanges[0].child, c.child);

  // The client finds the new text where the event points.
  std::wstring text;
  HWND form = FormWindow();
  AsClient([&] {
    IAccessible* object = nullptr;
    VARIANT child{};
    if (SUCCEEDED(AccessibleObjectFromEvent(form, OBJID_CLIENT, c.child, &object, &child))) {
      text = NameOf(object, child.lVal);
      object->Release();
    }
  });
  EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, Win32LabelChange,
    testing::Values(LabelChange{"Physical",
                                {4194304, 1048576, 4194304, 2097152},
                                1,
                                L"Memoria F\u00EDsica: 1024 de 4096 Usada 3072"},
                    LabelChange{"Virtual",
                                {4194304, 2097152, 4194304, 1048576},
                                3,
                                L"Memoria Virtual: 1024 de 4096  Kbytes."}),
    [](const testing::TestParamInfo<LabelChange>& param) { return std::string(param.param.name); });

}  // namespace
