#!/bin/sh
# Stands in for the script host beside the test program: notes the script it
# was given, so the test knows every launch found the file, and takes no memory.
cat "$1" >>"$VAREVIR_TEST_LAUNCHES"
