#pragma once
// The main window: TForm1 with its controls, its two event handlers, and the
// state shared between a tick and a click.

#include <cstdint>
#include <string>

#include "gui/forms.h"
#include "meter/figures.h"
#include "platform/text_file.h"

// Where a tick's figures come from: the system's memory status in the
// program (platform::QueryMemoryStatus).
using MemoryStatusQuery = meter::MemoryFigures (*)();

class TForm1 : public TForm {
 public:
  explicit TForm1(MemoryStatusQuery queryMemoryStatus);

  TLabel* Label1;
  TTimer* Timer1;
  TProgressBar* pb1;
  TProgressBar* pb3;
  TLabel* Label3;
  TButton* Button1;

  void Timer1Timer(TObject* Sender);
  void Button1Click(TObject* Sender);

 private:
  MemoryStatusQuery queryMemoryStatus_;
};

extern TForm1* Form1;
extern platform::TextFile ScriptFile;
// Available physical memory in bytes div 10, as of the latest tick; 0 before it.
extern int64_t FreeTenths;
// FreeTenths as it was at the latest click; 0 before it.
extern int64_t ClickFreeTenths;
// Total physical memory in bytes div 10 as decimal text; empty before the first tick.
extern std::string SpaceCountText;
// Whether Button1Click is running. A box it shows lets ticks run inside it,
// and no tick enables the button before the release is over.
extern bool ReleaseRunning;
