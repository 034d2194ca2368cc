/*
 * Passes the arguments to kestplayMain and exits with its status.
 */
#include "cli/CommandLine.h"

int main(int argc, char** argv) {
    return kestplayMain(argc, argv);
}
