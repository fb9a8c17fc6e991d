// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-startup: time from launch to the main window being mapped, and
// the peak resident memory, of orva-setup beside orva-bench-floor (the same
// widget tree built in code), on an Xvfb display of our own.
//
// No window manager runs there, so a program's top-level window is a child of
// the root window and its mapping reaches us as a MapNotify on the root.
//
//   orva-bench-startup [--runs N] [--app PATH]...

#include "simprocess.h"
#include "stats.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Children to end should we have to leave in a hurry: a lost X connection
// (Xlib exits from its handler) or a run that hangs.
volatile pid_t childPids[3] = { -1, -1, -1 }; // Xvfb, orva-sim, the program under test
// Indices into childPids, so their order must match the order of the entries there.
enum { ServerChild, DeviceChild, ProgramChild };

// Runs inside a signal handler as well, so it keeps to calls that are allowed there: kill(),
// write() and _exit(), but no stdio. _exit() skips the destructors, which is why the children have
// to be ended here.
void endChildrenAndExit(const char *why)
{
    // Entries of -1 must be skipped: kill() with -1 signals every process we are allowed to
    // signal. The program under test is killed outright, the other two are asked to terminate.
    for (const volatile pid_t &pid : childPids) {
        if (pid > 0)
            ::kill(pid, pid == childPids[ProgramChild] ? SIGKILL : SIGTERM);
    }
    const ssize_t written = ::write(STDERR_FILENO, why, std::strlen(why));
    (void)written;
    ::_exit(1);
}

// The return is there for the signature only, since endChildrenAndExit() does not come back.
int onXConnectionLost(Display *)
{
    endChildrenAndExit("orva-bench-startup: lost the connection to Xvfb\n");
    return 0;
}

// Harness::run() arms the alarm anew for each launch, so the minute counts per launch and not for
// the whole benchmark.
void onAlarm(int)
{
    endChildrenAndExit("orva-bench-startup: a run hung for a minute; giving up\n");
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One program under one GL setting, with its samples. A successful launch adds one value to both
// vectors and a failed one only raises failures, so after the counted rounds the size of either
// vector plus failures equals the number of runs.
struct Config
{
    std::string label;
    std::string program;
    // When false, the variable is missing from the program's environment even if our own has it.
    bool glNone; // QT_XCB_GL_INTEGRATION=none given explicitly
    std::vector<double> mapMs;
    std::vector<double> peakKiB;
    int failures = 0;
};

// The check for empty is needed when every run failed: min_element() would return end(), which
// must not be dereferenced.
double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The Xvfb server, on the first free display number (-displayfd).
class XServer
{
public:
    // Waiting after the signal reaps the server, so it is gone before we go on. When start() never
    // forked, m_pid is not positive and nothing is signalled.
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }

    // Returns once the server has written its display number, which it does when it is ready for
    // connections, so the caller can connect right away.
    bool start()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::dup2(fds[1], 3); // dup2 clears close-on-exec on the copy
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(devNull, STDERR_FILENO);
            }
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                     "1280x1024x24", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        childPids[ServerChild] = m_pid;
        std::string number;
        // Reads byte by byte up to the newline: "99\n" gives "99" and the name ":99". The parent
        // has closed its own write end, so an Xvfb that exits early shows up as end of file
        // instead of a wait. The ten seconds apply to each byte.
        for (;;) {
            pollfd waiting = { fds[0], POLLIN, 0 };
            if (::poll(&waiting, 1, 10000) <= 0)
                break;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        // No number means that Xvfb could not be run, ended early or stayed silent. m_pid stays
        // set, so the destructor still cleans up.
        if (number.empty())
            return false;
        m_name = ":" + number;
        return true;
    }

    const std::string &name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// VmHWM is the kernel's record of the largest resident size so far. strtol() skips the blanks and
// stops at the unit, so "VmHWM:   51200 kB" gives 51200. The process must still be alive: without
// the file or the line the result is -1.
long peakRssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Launches one program at a time and watches the root window for its first mapped window. The
// display is borrowed: main() opens it and closes it after the last run.
class Harness
{
public:
    Harness(Display *display, const std::string &displayName, const std::string &portPath)
        : m_display(display)
        , m_root(DefaultRootWindow(display))
        , m_pidAtom(XInternAtom(display, "_NET_WM_PID", False))
    {
        // Must be in place before the first launch, or a mapping could go unreported. The XSync()
        // with True throws away the events queued so far.
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XSync(m_display, True);

        // The environment as it is, except what decides where and how the
        // programs show up.
        for (char **entry = environ; *entry; ++entry) {
            // "DISPLAY=:0" gives the name "DISPLAY". The variables are dropped before new values
            // are added, because a name that occurs twice leaves it open which value a program
            // sees. WAYLAND_DISPLAY is not put back.
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (name == "DISPLAY" || name == "QT_QPA_PLATFORM" || name == "QT_XCB_GL_INTEGRATION"
                || name == "ORVA_EXTRA_PORTS" || name == "WAYLAND_DISPLAY")
                continue;
            m_baseEnvironment.push_back(variable);
        }
        m_baseEnvironment.push_back("DISPLAY=" + displayName);
        m_baseEnvironment.push_back("QT_QPA_PLATFORM=xcb");
        m_baseEnvironment.push_back("ORVA_EXTRA_PORTS=" + portPath);
    }

    // One launch; false when no window was mapped within ten seconds.
    bool run(const Config &config, double *mapMs, double *peakKiB)
    {
        // A copy for each launch, so the GL setting of one run does not carry over into the next.
        std::vector<std::string> strings = m_baseEnvironment;
        if (config.glNone)
            strings.push_back("QT_XCB_GL_INTEGRATION=none");
        // These pointers lead into strings, which must not change from here on, so the GL variable
        // is added before. All of this is built ahead of the fork, which keeps it out of the
        // measured time and leaves the child little but system calls.
        std::vector<char *> environment;
        environment.reserve(strings.size() + 1);
        for (std::string &s : strings)
            environment.push_back(&s[0]);
        environment.push_back(nullptr);
        std::vector<char> program(config.program.begin(), config.program.end());
        program.push_back('\0');
        char *arguments[] = { program.data(), nullptr };

        // Leftover events have to go: belongsTo() accepts a window whose properties cannot be
        // read, so an old MapNotify of a window that is gone would count as this program's.
        drainEvents();
        ::alarm(60);
        // Taken before the fork, so the figure includes process creation, loading and linking.
        const Clock::time_point start = Clock::now();
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        // If execve() fails, the child leaves with 127 and the parent notices in its wait loop
        // that it ended.
        if (pid == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(devNull, STDERR_FILENO);
            }
            ::execve(program.data(), arguments, environment.data());
            ::_exit(127);
        }
        childPids[ProgramChild] = pid;

        bool mapped = false;
        while (!mapped && msSince(start) < 10000) {
            // XPending() comes first because events Xlib has already read would not wake poll(). A
            // new event ends the poll at once, so the 50 ms do not coarsen the figure. They only
            // limit how late an early exit is noticed.
            if (!XPending(m_display)) {
                pollfd waiting = { ConnectionNumber(m_display), POLLIN, 0 };
                ::poll(&waiting, 1, 50);
                int status;
                // This call also reaps the child, so its pid may be reused. It is cleared, and the
                // return skips the kill() further down.
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    childPids[ProgramChild] = -1;
                    ::alarm(0);
                    return false; // ended without showing a window
                }
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            // Override-redirect windows, such as popups and tooltips, do not count as the main
            // window. The time is taken after belongsTo(), so it includes that one round trip to
            // the server.
            if (event.type == MapNotify && event.xmap.event == m_root
                && !event.xmap.override_redirect && belongsTo(event.xmap.window, pid)) {
                *mapMs = msSince(start);
                mapped = true;
            }
        }

        if (mapped) {
            // Let it settle (first paint, deferred work) before reading the peak.
            const Clock::time_point settle = Clock::now();
            // The map time is already fixed, so this wait does not add to it. Draining keeps the
            // event queue from growing meanwhile.
            while (msSince(settle) < 300) {
                drainEvents();
                ::usleep(10000);
            }
            *peakKiB = double(peakRssKiB(pid));
        }
        ::kill(pid, SIGKILL);
        int status;
        // The program has to be gone before the next launch, or two would compete for the machine.
        // Its pid is forgotten only after that.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        childPids[ProgramChild] = -1;
        // The round trip brings in the events the server has sent up to now, so they can be
        // dropped here.
        XSync(m_display, False);
        drainEvents();
        ::alarm(0);
        // A peak of -1 from peakRssKiB() turns the launch into a failure even though a window
        // appeared.
        return mapped && *peakKiB > 0;
    }

private:
    // XNextEvent() blocks on an empty queue, hence the check before each call.
    void drainEvents()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // Qt sets _NET_WM_PID before it maps; a window without it is taken too.
    bool belongsTo(Window window, pid_t pid)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // Asks for a single 32-bit item. If the request fails, for instance because the window is
        // already gone, the window is accepted.
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data)
            != Success)
            return true;
        bool ours = true;
        // Xlib hands out items of format 32 as longs, even where a long has 64 bits, so the value
        // must be read as unsigned long. If the property is missing, ours stays true.
        if (data && type == XA_CARDINAL && format == 32 && count == 1)
            ours = pid_t(*reinterpret_cast<unsigned long *>(data)) == pid;
        // The buffer was allocated by Xlib and has to be released with XFree().
        if (data)
            XFree(data);
        return ours;
    }

    Display *m_display;
    Window m_root;
    Atom m_pidAtom;
    std::vector<std::string> m_baseEnvironment;
};

// Xlib's default handler would end the whole benchmark. With this one the failed request returns
// to belongsTo(), which deals with it.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0; // a window may be gone before we ask for its properties
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 20;
    std::vector<std::string> apps; // other builds of orva-setup to set beside the floor
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // atoi() gives 0 for text that is not a number, which the check after the loop
            // rejects.
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc) {
            apps.push_back(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--app PATH]...\n"
                         "  --app: measure this orva-setup instead of the one beside us;\n"
                         "         give it more than once to compare builds in one run\n",
                         argv[0]);
            return 2;
        }
    }
    if (runs < 1) {
        std::fprintf(stderr, "--runs needs a positive number\n");
        return 2;
    }

    const std::string directory = programDirectory();
    if (apps.empty())
        apps.push_back(directory + "/orva-setup");
    SimProcess device;
    if (!device.start(directory + "/orva-sim"))
        return 1;
    childPids[DeviceChild] = device.pid();
    // The handler must be installed before the first run arms the alarm. SIGALRM's default action
    // would end us and leave the children running.
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, nullptr);

    XServer server;
    if (!server.start()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    Display *display = XOpenDisplay(server.name().c_str());
    if (!display) {
        std::fprintf(stderr, "cannot open display %s\n", server.name().c_str());
        return 1;
    }
    XSetErrorHandler(ignoreXErrors);
    XSetIOErrorHandler(onXConnectionLost);

    // For each setting of the GL integration: every orva-setup, then the floor.
    const std::string floor = directory + "/orva-bench-floor";
    // The order matters to the report, which finds its entries by index. With one app it is app
    // and floor with the variable unset, then app and floor with none.
    std::vector<Config> configs;
    for (const bool glNone : { false, true }) {
        for (size_t a = 0; a < apps.size(); ++a) {
            const std::string label = apps.size() == 1 ? std::string("orva-setup")
                                                       : "orva-setup #" + std::to_string(a + 1);
            configs.push_back({ label, apps[a], glNone, {}, {}, 0 });
        }
        configs.push_back({ "orva-bench-floor", floor, glNone, {}, {}, 0 });
    }

    Harness harness(display, server.name(), device.portPath());
    // One launch each that is not counted, so every program starts from a warm cache.
    for (Config &config : configs) {
        double ms = 0, kib = 0;
        if (!harness.run(config, &ms, &kib)) {
            std::fprintf(stderr, "%s showed no window\n", config.program.c_str());
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        // Each round starts with the next program, so none always goes first.
        for (size_t k = 0; k < configs.size(); ++k) {
            // With four configurations, round 0 goes 0, 1, 2, 3 and round 1 goes 1, 2, 3, 0.
            Config &config = configs[(size_t(run) + k) % configs.size()];
            double ms = 0, kib = 0;
            if (harness.run(config, &ms, &kib)) {
                config.mapMs.push_back(ms);
                config.peakKiB.push_back(kib);
            } else {
                ++config.failures;
            }
        }
    }
    // The harness still holds this pointer, so no run may follow. Xvfb itself ends later, when
    // server is destroyed on leaving main().
    XCloseDisplay(display);

    std::printf("Start-up under Xvfb %s, launch to MapNotify of the main window; %d runs each, "
                "alternating\n",
                server.name().c_str(), runs);
    if (apps.size() > 1) {
        for (size_t a = 0; a < apps.size(); ++a)
            std::printf("  orva-setup #%zu: %s\n", a + 1, apps[a].c_str());
    }
    std::printf("\n%-18s %-22s %11s %11s %16s %6s\n", "program", "QT_XCB_GL_INTEGRATION",
                "map median", "map min", "peak RSS median", "failed");
    for (const Config &config : configs) {
        std::printf("%-18s %-22s %8.1f ms %8.1f ms %12.1f MiB %6d\n", config.label.c_str(),
                    config.glNone ? "none" : "unset", median(config.mapMs), minimum(config.mapMs),
                    median(config.peakKiB) / 1024.0, config.failures);
    }
    std::printf("\n%-54s %12s %10s\n", "ratio orva-setup / floor", "map median", "peak RSS");
    // Each setting takes up one block of entries with the floor last. With two apps a block has 3:
    // for setting 1 the apps are at 3 and 4 and the floor at 5.
    const size_t perSetting = apps.size() + 1;
    for (size_t setting = 0; setting < 2; ++setting) {
        const Config &floorConfig = configs[setting * perSetting + apps.size()];
        for (size_t a = 0; a < apps.size(); ++a) {
            const Config &app = configs[setting * perSetting + a];
            const std::string label = app.label
                    + (setting == 0 ? ", both QT_XCB_GL_INTEGRATION unset"
                                    : ", both QT_XCB_GL_INTEGRATION=none");
            // Medians of 300 ms and 120 ms would print as 2.50x. Each app is compared with the
            // floor under the same GL setting.
            std::printf("%-54s %11.2fx %9.2fx\n", label.c_str(),
                        median(app.mapMs) / median(floorConfig.mapMs),
                        median(app.peakKiB) / median(floorConfig.peakKiB));
        }
    }
    std::printf("\n(orva-setup sets QT_XCB_GL_INTEGRATION=none itself when it is unset; the floor "
                "does not.)\n");
    return 0;
}
