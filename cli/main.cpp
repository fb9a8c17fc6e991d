// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-cli: reads and changes the configuration of an ORVA LED controller from
// the command line, with the same exchange on the port as the ORVA-Setup window.

#include "cli.h"
#include "filelimit.h"
#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include <csignal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Started with standard output closed, the program would open the serial port
// as descriptor 1 and print into the controller. A closed standard descriptor
// gets /dev/null opened the wrong way round instead, so using it still fails.
void holdStandardDescriptors()
{
#ifdef Q_OS_UNIX
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    holdStandardDescriptors();
    Orva::raiseOpenFileLimit();
#ifdef SIGPIPE
    // A reader that went away is a write error like any other, with a message
    // and an exit status, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QTranslator translator;
    Orva::installTranslation(translator);
    OrvaCli::Cli cli;
    return cli.exec(QCoreApplication::arguments());
}
