// Linked into the test programs that need a private desktop; Main.cpp looks for the symbol.
extern const bool testsNeedDesktop = true;
