#!/bin/sh
# Stands in for the script host: notes each launch as one line, the script it
# was given or, where that was already deleted, "no <name>"; takes no memory.
if [ -f "$1" ]; then line=$(tr -d '\r\n' <"$1"); else line="no $1"; fi
echo "$line" >>"$VAREVIR_TEST_LAUNCHES"
