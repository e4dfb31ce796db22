// A library that does nothing: the program's own file a planted name points
// at while it is checked.
extern "C" int varevir_planted() { return 0; }
