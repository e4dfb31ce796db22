"""A GTK 3 window of the meter's layout, to hear what Orca says of a toolkit's
widgets: two labels, two progress bars labelled by them, and the button
"Liberar memoria". Fed the same small machine's figures as the test window.
A click prints "click" on standard output; SIGUSR1 opens an error box with a
message as the meter's tick does when it cannot read its figures.

usage: python3 baseline_window.py
"""

import signal
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
from gi.repository import Atk, GLib, Gtk  # noqa: E402

CAPTION = "QORV Varevir de Tindaval"
MESSAGE = "/proc/meminfo: MemTotal no es un número."


def labelled(label, bar):
    """Both directions, as GTK itself sets them for a mnemonic widget."""
    bar.get_accessible().add_relationship(Atk.RelationType.LABELLED_BY, label.get_accessible())
    label.get_accessible().add_relationship(Atk.RelationType.LABEL_FOR, bar.get_accessible())


def error_box(window):
    box = Gtk.MessageDialog(transient_for=window, modal=True, message_type=Gtk.MessageType.ERROR,
                            buttons=Gtk.ButtonsType.OK, text=MESSAGE)
    box.set_title(CAPTION)
    box.run()
    box.destroy()
    return GLib.SOURCE_REMOVE


def main():
    window = Gtk.Window(title=CAPTION)
    window.set_default_size(297, 58)
    window.set_resizable(False)
    window.connect("destroy", Gtk.main_quit)
    grid = Gtk.Grid(row_spacing=2)
    window.add(grid)
    rows = [("Memoria Física: 2048 de 4096 Usada 2048", "Memoria Física", 0.5),
            ("Memoria Virtual: 6144 de 8192  Kbytes.", "Memoria Virtual", 0.75)]
    for i, (text, name, fraction) in enumerate(rows):
        label = Gtk.Label(label=text, xalign=0)
        bar = Gtk.ProgressBar(fraction=fraction, hexpand=True)
        bar.get_accessible().set_name(name)
        labelled(label, bar)
        grid.attach(label, 0, 2 * i, 1, 1)
        grid.attach(bar, 0, 2 * i + 1, 1, 1)
    button = Gtk.Button(label="Liberar memoria")
    button.connect("clicked", lambda _: print("click", flush=True))
    grid.attach(button, 0, 4, 1, 1)
    window.show_all()
    button.grab_focus()
    # Opened outside the signal's handler, as the box runs a loop of its own.
    def on_signal():
        GLib.idle_add(error_box, window)
        return GLib.SOURCE_CONTINUE
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, on_signal)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
