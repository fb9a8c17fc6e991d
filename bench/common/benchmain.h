// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef BENCHMAIN_H
#define BENCHMAIN_H

// The start that the window benchmarks share.

// The window is drawn offscreen unless QT_QPA_PLATFORM chooses a platform;
// called before the application object is made.
void drawOffscreen();

// Reads the benchmark's one option "--NAME N" (N > 0) into `value`, which
// keeps its default when the option is not given. `argv` is the one the
// application object left, without the toolkit's own options. Prints the
// usage and returns false on anything else.
bool positiveOption(int argc, char *argv[], const char *name, int *value);

#endif // BENCHMAIN_H
