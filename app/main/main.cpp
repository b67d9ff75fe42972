// The Korvane program: everything happens in the start-up of the core library.
#include "KorvaneApp.h"

int main(int argc, char** argv) { return KorvaneMain(argc, argv); }
