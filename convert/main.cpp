/*
 * Hands the command line to runConverter and exits with its result.
 */
#include "convert/cli.h"

int main(int argc, char** argv) { return tilvero::convert::runConverter(argc, argv); }
