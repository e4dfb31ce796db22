#pragma once
// The ATK objects that stand for the window's nodes: one for each node, made
// with its parent's (the whole tree when the bridge starts, a window's
// controls with the window), forgotten when the node goes.

#include <atk/atk.h>

#include "gui/atk/accessible_tree.h"

namespace atkbridge {

// The node's object, made on first need with those of what it holds; owned
// here, not by the caller.
AtkObject* ObjectFor(a11y::Node& node);

// Describes `node` again and emits an ATK signal for each thing that differs
// from what was last announced: its name, its text, its value, its states
// (and, for a window, its activation).
void Announce(a11y::Node& node);

// Announces `child` added to, or about to leave, `parent`'s children.
void AnnounceChild(a11y::Node& parent, a11y::Node& child, bool added);

// The window that has the keyboard, and its focused control, announced as
// having just become so: for listeners that came after they did.
void AnnounceActive(a11y::Node& application);

// The node is going: its object, if anyone still holds it, answers as an
// empty, defunct one from now on.
void Forget(a11y::Node& node);

}  // namespace atkbridge
