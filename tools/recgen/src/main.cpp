/*
 * Passes the command line to recgen::RunMain and exits with its result.
 */
#include "recgen/Command.h"

int main(int argc, char** argv) { return recgen::RunMain(argc, argv); }
