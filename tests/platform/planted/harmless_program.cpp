// A program that does nothing, built for the machine the tests are built
// for: the program's own host a planted name points at while it is checked.
// (The machine's /bin/true is another machine's program where the tests run
// under an emulator.)
int main() { return 0; }
