#!/bin/sh
# The way the program ends at once: for each way, the one line it says and
# the abort its parent sees. Usage: check-ending.sh ENDING_PROGRAM
set -u
program=$1
failed=0
expect() {
  how=$1 line=$2
  said=$("$program" "$how" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 134 ]; then
    echo "$how: ended with status $status, not by SIGABRT (134)" >&2
    failed=1
  fi
  if [ "$said" != "$line" ]; then
    printf '%s: said\n%s\ninstead of\n%s\n' "$how" "$said" "$line" >&2
    failed=1
  fi
}
expect message "varevir: ended by an exception nothing caught: the figures ran out"
expect other "varevir: ended by an exception nothing caught"
expect terminate "varevir: ended by std::terminate"
expect default "varevir: ended by an exception nothing caught: the figures ran out"
exit $failed
