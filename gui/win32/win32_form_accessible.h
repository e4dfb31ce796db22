#pragma once
// The form's client area as a screen reader sees it: the system's answer, with
// the labels the form paints itself as children beside its child windows.

#include <vector>

#include "gui/win32/win32_accessible.h"
#include "gui/win32/win32_impl.h"

namespace win32 {

// Children are numbered from 1 in reading order, top to bottom and then left
// to right: each bar comes after the label above it. A label is a simple
// element (static text, its text as name) that the form answers for; a child
// window is an object of its own, which answers for itself.
class FormAccessible : public StandardAccessible {
 public:
  FormAccessible(HWND window, IAccessible* standard, const TForm::Impl& form)
      : StandardAccessible(window, standard), form_(&form) {}

  // The form is going: from now on only the system's answer remains.
  void Disconnect() { form_ = nullptr; }

  // The child id under which a label is found.
  static LONG ChildId(const TForm::Impl& form, const TLabel::Impl& label);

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
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override;
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT id) override;
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* id) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT id, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT id, BSTR value) override;

 private:
  // A label (window null) or a child window, with its place in the client area.
  struct Child {
    const TLabel::Impl* label;
    HWND window;
    TBounds bounds;
  };
  static std::vector<Child> Children(const TForm::Impl& form);
  std::vector<Child> Children() const;

  // The label `id` names, or null: for the form itself, a child window, or
  // an id it does not have.
  const TLabel::Impl* LabelOf(const VARIANT& id) const;
  // Whether a question is about one of the form's children, which it answers
  // itself; about the form, it is the system's.
  bool Own(const VARIANT& id) const;
  // A question the form's own object answers for a label with nothing
  // (S_FALSE); a child window answers for itself, and any other id is no
  // child (E_INVALIDARG).
  HRESULT NothingFor(const VARIANT& id) const { return LabelOf(id) ? S_FALSE : E_INVALIDARG; }
  // No text for a label; no such child otherwise.
  HRESULT NoText(const VARIANT& id, BSTR* text) const;
  // A child as a result: a label by its id, a window as its own object.
  HRESULT AsResult(const Child& child, LONG id, VARIANT* result) const;

  const TForm::Impl* form_;
};

}  // namespace win32
