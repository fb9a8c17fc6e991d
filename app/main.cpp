// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>

#include <future>

#include "orva.h"

int main(int argc, char *argv[])
{
    // The window draws nothing with OpenGL; setting up the platform's GL
    // integration would cost start-up time and memory for nothing. A value the
    // user has set is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    setUpHighDpi();

    // Listing the serial ports walks the system's tty devices: let that run
    // while the toolkit starts up.
    auto ports = std::async(std::launch::async, Orva::availableSerialPorts);

    QApplication a(argc, argv);
    orva w(ports.get());
    if (w.portCount == 0)
        return 0;
    w.show();
    return a.exec();
}
