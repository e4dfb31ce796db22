// Any text may stand where /proc/meminfo is read: a kernel of another age, a
// file cut short, a container's stand-in. Whatever it holds, the parser gives
// figures or a message naming the fault, and figures it accepts make a
// readout whose bars are within their range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "meter/errors.h"
#include "meter/readout.h"
#include "platform/linux/meminfo.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckBar(const meter::BarSetting& bar) {
  Check(bar.max >= 0 && bar.position >= 0 && bar.position <= bar.max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::Meminfo info;
  try {
    info = platform::ParseMeminfo(text);
  } catch (const meter::EMemoryStatusError& e) {
    Check(e.what()[0] != '\0');
    return 0;
  }
  Check(info.memTotal >= 0 && info.memAvailable >= 0 && info.swapTotal >= 0 && info.swapFree >= 0);
  const meter::Readout r = meter::ComputeReadout(platform::FiguresFromMeminfo(info));
  CheckBar(r.physBar);
  CheckBar(r.pageBar);
  Check(!r.physCaption.empty() && !r.title.empty() && !r.pageCaption.empty());
  return 0;
}
