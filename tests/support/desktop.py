"""What the Python desktop tests share: checks that note failures and go on,
and a private virtual display."""

import os
import subprocess

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def start_display(scratch, *options):
    """A private Xvfb on a display number it picks itself, with `options`
    added to its command line."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
         "-nolisten", "tcp", *options],
        pass_fds=[write_end], stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(scratch, "xvfb.log"), "w"))
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("FAIL: Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()
