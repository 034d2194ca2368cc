#include "PlayCommand.h"

#include <cstdio>

int cmd_play(int, char**) {
    std::fputs("kestplay: play is not available yet\n", stderr);
    return 2;
}
