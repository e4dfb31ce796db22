#pragma once
// What the program keeps resident while it rests (footprint.cpp).

namespace platform {

// Gives back the pages of the main thread's stack below the caller's frame:
// they hold nothing live, and come back zeroed if a deeper call ever needs
// them. For after work that runs deep once (opening the display, FreeType's
// rasteriser and hinter) and before a loop that runs in a few kB.
void ReleaseStackBelowHere();

// Gives back what the program does not use at rest: its own code and
// constants but a tick's (see own_code.h), the main thread's stack below the
// caller, and the heap's free pages. For once the first tick is on the
// screen, and again each time what the user did has settled: a click, a
// key, a box or a change of focus runs code and grows the stack and the heap
// for a moment, and the pages it touched would stay for as long as the meter
// runs.
void GiveBackWhatRestDoesNotUse();

}  // namespace platform
