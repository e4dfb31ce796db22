#pragma once
// The small class library the main window stands on: an application object,
// a form, labels, progress bars, a button, a timer and the error box. This
// header is shared; gui/xcb/ and gui/win32/ implement it, and the build picks
// one. Layouts are given in design pixels (96 per inch); the front end scales
// them to the screen when a control is created.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/native_window.h"

struct TFontSpec {
  const char* name;
  int height;  // negative: character height in pixels, as Windows fonts take it
};

struct TBounds {
  int left, top, width, height;
  bool operator==(const TBounds&) const = default;
};

// Every field is read by a front end; none is there for show. Both honour the
// bounds, captions, fonts, the bar's range and its name (in the error a bad
// range raises), and give screen readers the bar's accessible name. The
// caption's boxes: minimizeBox on both; maximizeBox and helpBox on Windows
// only (an X window manager offers no help button, and this fixed-size window
// nothing to maximise), where Windows shows the help button only on a caption
// with neither of the other two. Both front ends draw flat, without the 3-D
// look, and the keyboard goes to the controls in creation order.
struct TFormLayout {
  TBounds bounds;  // left, top, client width, client height
  const char* caption;
  TFontSpec font;
  bool minimizeBox, maximizeBox, helpBox;
};

struct TLabelLayout {
  TBounds bounds;  // the stored design size; the label sizes itself to its text
  const char* caption;
  TFontSpec font;
};

struct TProgressBarLayout {
  const char* name;
  TBounds bounds;
  int32_t min, max;
  const char* accessibleName;
};

struct TButtonLayout {
  TBounds bounds;
  const char* caption;
};

class TObject {
 public:
  virtual ~TObject() = default;
};

class TForm;

// Runs an event handler; an exception that leaves it goes to the
// application's default handler, and the event loop carries on.
void DispatchEvent(const std::function<void()>& handler);

class TLabel : public TObject {
 public:
  TLabel(TForm& owner, const TLabelLayout& layout);
  ~TLabel() override;
  void SetCaption(const std::string& caption);
  const std::string& Caption() const;
  TBounds Bounds() const;  // on screen, after scaling and sizing to the text
  // The control the label's words are about: a screen reader reads the bar
  // as labelled by it.
  TObject* FocusControl = nullptr;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class TProgressBar : public TObject {
 public:
  TProgressBar(TForm& owner, const TProgressBarLayout& layout);
  ~TProgressBar() override;
  void SetMax(int32_t max);
  void SetPosition(int32_t position);  // clamped to [min, max]
  int32_t Max() const;
  int32_t Position() const;
  void Repaint();  // draws now, not at the next turn of the event loop
  TBounds Bounds() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class TButton : public TObject {
 public:
  TButton(TForm& owner, const TButtonLayout& layout);
  ~TButton() override;
  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetCaption(const std::string& caption);
  const std::string& Caption() const;
  void Repaint();
  // As a user's click: runs OnClick when the button is enabled and no box
  // holds the form.
  void Click();
  TBounds Bounds() const;
  std::function<void(TObject*)> OnClick;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class TTimer : public TObject {
 public:
  explicit TTimer(TForm& owner, int intervalMs = 1000);  // starts enabled
  ~TTimer() override;
  int Interval() const;
  std::function<void(TObject*)> OnTimer;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class TForm : public TObject {
 public:
  explicit TForm(const TFormLayout& layout);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Caption() const;
  TBounds ClientBounds() const;                 // position of the window, size of its client area
  int Dpi() const;                              // text resolution the layout was scaled to
  platform::NativeWindow NativeWindow() const;  // for services that need an owner window
  void Show();

  // The form owns what it creates and destroys it with itself.
  template <class T, class... Args>
  T* Create(Args&&... args) {
    auto child = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T* raw = child.get();
    children_.push_back(std::move(child));
    return raw;
  }

  class Impl;

 private:
  // The front end's own code (and its tests) reach the form's system side
  // through FormImpl, which only the front end's internal header declares.
  friend Impl& FormImpl(const TForm& form);

  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<TObject>> children_;
};

class TApplication {
 public:
  TApplication();
  ~TApplication();
  void Initialize();
  // Makes the program's one form, its main form, from `args`; `reference`
  // points at it until Terminate.
  template <class F, class... Args>
  void CreateForm(F*& reference, Args&&... args) {
    reference = new F(std::forward<Args>(args)...);
    mainForm_.reset(reference);
    forgetMainForm_ = [&reference] { reference = nullptr; };
    ShowTitle();
  }
  void Run();  // shows the main form and delivers events until it closes
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }
  TForm* MainForm() const { return mainForm_.get(); }
  // The default exception handler: an error box captioned with the title.
  void HandleException(const std::exception& error);
  // Closes the main form and everything it owns, as at program end, and
  // clears the reference CreateForm was given.
  void Terminate();

 private:
  void ShowTitle();  // puts the title where the platform shows it

  std::string title_;
  std::unique_ptr<TForm> mainForm_;
  std::function<void()> forgetMainForm_;
};

extern TApplication* Application;

// A modal box with an error icon and an OK button, owned by `owner`'s window.
// While it is open, timers go on firing.
void ShowErrorBox(TForm* owner, const std::string& caption, const std::string& text);
