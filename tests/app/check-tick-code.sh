#!/bin/sh
# The code a tick runs lies together, where app/tick_code.ld puts it: the
# tick's main functions lie between the marks the linker sets around it, and
# the whole of it fits in one 64 kB window of the kernel's fault-around.
# Usage: check-tick-code.sh NM PROGRAM
nm=$1 program=$2
symbols=$(mktemp) || exit 1
trap 'rm -f "$symbols"' EXIT
"$nm" -C "$program" >"$symbols" 2>/dev/null || { echo "cannot list the symbols of $program"; exit 1; }
mark() { awk -v name="$1" '$3 == name { print $1 }' "$symbols"; }
start=$(mark varevir_tick_code_start) end=$(mark varevir_tick_code_end)
data_start=$(mark varevir_tick_data_start) data_end=$(mark varevir_tick_data_end)
if [ -z "$start" ] || [ -z "$end" ] || [ -z "$data_start" ] || [ -z "$data_end" ]; then
  echo "$program was linked without app/tick_code.ld"
  exit 1
fi
start=$((0x$start)) end=$((0x$end))
if [ $((end - start)) -le 0 ] || [ $((end - start)) -gt 65536 ] ||
   [ $((0x$data_end - 0x$data_start)) -le 0 ]; then
  echo "the tick's code takes $((end - start)) bytes, its constants $((0x$data_end - 0x$data_start))"
  exit 1
fi
status=0
# Each function a tick runs by name, as nm -C prints it (a regular
# expression); each must be there, out of line, and within the marks.
for function in \
    'platform::ReadMeminfo\(' \
    'platform::QueryMemoryStatus\(' \
    'TProgressBar::Impl::PaintChanges\(' \
    'TApplication::ShowTitle\(' \
    'TLabel::SetCaption\(' \
    'xcbgui::ControlWindow::PaintPending\(' \
    'xcbgui::Font::Width\(' \
    'RectangleBatch::Send\(' \
    'xcbgui::RunUntil\(' \
    'TForm1::TForm1\(.*\)::\{lambda\(TObject\*\)#2\}' \
    'operator new\(unsigned (int|long)\)$'; do
  addresses=$(awk '$2 ~ /^[tTwW]$/ { a = $1; $1 = ""; $2 = ""; sub(/^  /, ""); print a "\t" $0 }' \
                "$symbols" | grep -E "	.*$function" | cut -f1)
  if [ -z "$addresses" ]; then
    echo "no function matches $function: update the list here and app/tick_code.ld"
    status=1
    continue
  fi
  for a in $addresses; do
    if [ $((0x$a)) -lt $start ] || [ $((0x$a)) -ge $end ]; then
      echo "$function (at 0x$a) lies outside the tick's code: add it to app/tick_code.ld"
      status=1
    fi
  done
done
exit $status
