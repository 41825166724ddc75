// bench_launch: starts a program and prints how long its first window took to be mapped.
//
// Usage: bench_launch PROGRAM [ARGS...]
// Prints one line "PID WINDOW MILLISECONDS CPU_MILLISECONDS" as soon as a top-level
// window whose _NET_WM_PID is the child's is mapped, then stays the child's parent
// until it ends and exits with its status (so the caller can read /proc of a live
// child and reap it through us). The clock is monotonic and starts just before
// fork; the CPU time is what the child's threads have run so far, user and system.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The monotonic clock (CLOCK_MONOTONIC on Linux), in milliseconds.
double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long window_pid(Display* display, Window window, Atom net_wm_pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// User plus system time of all live threads of `pid`, in milliseconds, from the
// scheduler's nanosecond count (/proc's utime and stime tick only every 10 ms).
// -1 if the kernel keeps no such count.
double cpu_ms(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    DIR* tasks = opendir(path);
    if (!tasks) return -1;
    double total_ns = 0;
    bool any = false;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        char stat_path[sizeof path + 256 + 16];
        std::snprintf(stat_path, sizeof stat_path, "%s/%s/schedstat", path, task->d_name);
        if (FILE* f = std::fopen(stat_path, "r")) {
            unsigned long long run_ns = 0;
            if (std::fscanf(f, "%llu", &run_ns) == 1) {
                total_ns += static_cast<double>(run_ns);
                any = true;
            }
            std::fclose(f);
        }
    }
    closedir(tasks);
    return any ? total_ns / 1e6 : -1;
}

// A window of a child that has just gone can no longer be asked for its properties.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

int wait_for_child(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_launch PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_launch: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_x_errors);
    const Window root = DefaultRootWindow(display);
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    // Without a window manager, top-level windows are the root's children, and
    // their mapping is reported to whoever watches the root's substructure.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    // Tells the parent whether exec worked: the pipe closes on exec, or carries errno.
    int exec_pipe[2];
    if (pipe2(exec_pipe, O_CLOEXEC) != 0) return 2;

    const double start = now_ms();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        close(exec_pipe[0]);
        close(ConnectionNumber(display));
        dup2(STDERR_FILENO, STDOUT_FILENO);  // our stdout carries only the result line
        execvp(argv[1], argv + 1);
        const int error = errno;
        (void)!write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }
    close(exec_pipe[1]);
    int exec_error = 0;
    if (read(exec_pipe[0], &exec_error, sizeof exec_error) == sizeof exec_error) {
        std::fprintf(stderr, "bench_launch: cannot run %s: %s\n", argv[1], std::strerror(exec_error));
        wait_for_child(child);
        return 2;
    }
    close(exec_pipe[0]);

    // Long enough for a program that runs under valgrind on a busy machine.
    const double deadline = start + 180000;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.event != root) continue;
            if (window_pid(display, event.xmap.window, net_wm_pid) != child) continue;
            const double mapped = now_ms();
            const double cpu = cpu_ms(child);
            std::printf("%d %lu %.3f %.3f\n", static_cast<int>(child), event.xmap.window, mapped - start,
                        cpu);
            std::fflush(stdout);
            XCloseDisplay(display);
            return wait_for_child(child);
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "bench_launch: %s ended before showing a window\n", argv[1]);
            return 2;
        }
        const double left = deadline - now_ms();
        if (left <= 0) {
            std::fprintf(stderr, "bench_launch: no window from %s within 180 s\n", argv[1]);
            return 2;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Short slices, so that a child that dies early is noticed soon.
        poll(&fd, 1, left < 50 ? static_cast<int>(left) + 1 : 50);
    }
}
