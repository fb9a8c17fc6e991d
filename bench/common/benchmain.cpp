// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "benchmain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Sets up a benchmark's process in two steps: overwrite 0 in setenv keeps a platform already set,
// and the parser then checks the arguments.
void drawOffscreen()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

bool positiveOption(int argc, char *argv[], const char *name, int *value)
{
    const std::string option = std::string("--") + name;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        const long number
                = option == argv[i] && i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 0;
        // A null `end` means a wrong name or missing number; "12x" fails on the x.
        if (!end || *end != '\0' || number < 1 || number > 1000000000) {
            std::fprintf(stderr, "usage: %s [%s N]  (N > 0)\n", argv[0], option.c_str());
            return false;
        }
        *value = int(number);
    }
    return true;
}
