# Measures the game against the toolkit's floor: start-up, memory, idle CPU and a flood of presses.
#
# Run through bench/run.sh, which builds the programs and installs what is missing.
# Start-up is judged by each program's fastest start and by the instructions run up
# to the window's mapping under callgrind: on these machines start times fall into
# a fast and a slow group by chance, so a median can land in either.
# Everything happens on a private Xvfb and private D-Bus session buses, so the
# figures do not depend on the desktop the benchmark is started from.

import argparse
import os
import platform
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import dbus

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
WINDOW_CENTRE = (250, 250)  # the duck
STATISTICS_TAB = (385, 15)  # "Statystyki" in the top bar
CLICK_COUNT_PREFIX = "Liczba kliknięć: "
# Settle time after the window is mapped before memory is read and idling starts.
SETTLE_SECONDS = 5


def fastest_tenth(values):
    """The mean of the fastest tenth of the runs: less at the mercy of one lucky run
    than the fastest alone, and still inside the fast group."""
    fastest = sorted(values)[:max(1, len(values) // 10)]
    return statistics.fmean(fastest)


def fail(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def read_line(stream, timeout, what):
    """One line from a child's pipe, or failure after `timeout` seconds."""
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        fail(f"no answer from {what} within {timeout} s")
    line = stream.readline()
    if not line:
        fail(f"{what} ended without answering")
    return line.strip()


def cpu_ticks(pid):
    """utime + stime of a whole process, all its threads, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # fields 14 and 15 of stat(5)


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    fail(f"no {key} in /proc/{pid}/status")


class CpuWindow:
    """CPU time that some processes use between start() and stop(), as % of one core."""

    def __init__(self, *pids):
        self.pids = pids
        self.ticks = [cpu_ticks(p) for p in pids]
        self.start = time.monotonic()

    def stop(self):
        elapsed = time.monotonic() - self.start
        used = [cpu_ticks(p) - t for p, t in zip(self.pids, self.ticks)]
        return [100.0 * u / CLOCK_TICKS / elapsed for u in used]


class Session:
    """A private D-Bus session bus. Its daemon runs without DISPLAY, so a bus
    launcher it activates never advertises itself on the X server, where every
    later Qt program would find it and switch its accessibility on."""

    def __init__(self, runtime_dir):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env["XDG_RUNTIME_DIR"] = runtime_dir
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        self.address = read_line(self.daemon.stdout, 10, "dbus-daemon")

    def close(self):
        self.daemon.terminate()
        self.daemon.wait(timeout=10)


class Running:
    """A program started through bench_launch, with its window mapped. `command` is
    the program, or the program behind a wrapper such as valgrind."""

    def __init__(self, bench, command, extra_env=None, timeout=40):
        env = dict(bench.env, **(extra_env or {}))
        command = [command] if isinstance(command, str) else command
        self.launcher = subprocess.Popen([bench.launch, *command], stdout=subprocess.PIPE,
                                         stderr=bench.log, env=env, text=True)
        answer = read_line(self.launcher.stdout, timeout, f"bench_launch {command[-1]}")
        pid, window, ms, cpu_ms = answer.split()
        self.pid, self.window, self.startup_ms = int(pid), window, float(ms)
        self.cpu_ms = float(cpu_ms) if float(cpu_ms) >= 0 else None

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        self.launcher.wait(timeout=10)


class ClickCounter:
    """Reads the statistics view's click count as a screen reader would: over
    AT-SPI, from the label's accessible name."""

    def __init__(self, session_address):
        # Asking for the address starts the accessibility bus, which must run
        # before the game starts: Qt looks for it only then.
        session = dbus.bus.BusConnection(session_address)
        self.address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
            dbus_interface="org.a11y.Bus")

    def connect(self, pid):
        """Waits for the game `pid` to appear on the accessibility bus, finds the
        label and returns its text."""
        self.bus = dbus.bus.BusConnection(self.address)
        bus_daemon = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for name in bus_daemon.ListNames(dbus_interface="org.freedesktop.DBus"):
                if not name.startswith(":"):
                    continue
                try:
                    bus_pid = bus_daemon.GetConnectionUnixProcessID(
                        name, dbus_interface="org.freedesktop.DBus")
                except dbus.DBusException:
                    continue
                if bus_pid == pid:
                    self.app = name
                    try:
                        label = self._find("/org/a11y/atspi/accessible/root")
                    except dbus.DBusException:
                        label = None  # connected, but its objects are not there yet
                    if label:
                        self.label = self.bus.get_object(self.app, label, introspect=False)
                        return self.read()
            time.sleep(0.05)
        fail("the game did not show its click count over AT-SPI within 20 s")

    def _name(self, path):
        obj = self.bus.get_object(self.app, path, introspect=False)
        return str(obj.Get("org.a11y.atspi.Accessible", "Name",
                           dbus_interface="org.freedesktop.DBus.Properties"))

    def _find(self, path):
        if self._name(path).startswith(CLICK_COUNT_PREFIX):
            return path
        obj = self.bus.get_object(self.app, path, introspect=False)
        for _, child in obj.GetChildren(dbus_interface="org.a11y.atspi.Accessible"):
            found = self._find(child)
            if found:
                return found
        return None

    def read(self):
        return str(self.label.Get("org.a11y.atspi.Accessible", "Name",
                                  dbus_interface="org.freedesktop.DBus.Properties"))


class Bench:
    def __init__(self, args):
        self.args = args
        build = args.build
        self.game = os.path.join(build, "pondlet")
        self.floor = os.path.join(build, "bench", "pondlet_floor")
        self.launch = os.path.join(build, "bench", "bench_launch")
        self.press_tool = os.path.join(build, "bench", "bench_press")
        for path in (self.game, self.floor, self.launch, self.press_tool):
            if not os.access(path, os.X_OK):
                fail(f"missing {path}: build the 'bench' target first")
        self.tmp = tempfile.mkdtemp(prefix="pondlet-bench-")
        os.chmod(self.tmp, 0o700)
        self.log = open(os.path.join(self.tmp, "programs.log"), "w")
        self.xvfb = None
        self.session = None
        self.samples = {}

    # --- the private X server and session bus ---

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self.log, stderr=self.log)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            number = read_line(displayfd, 20, "Xvfb")
        if not number.isdigit():
            fail(f"Xvfb did not start (see {self.log.name})")
        self.session = Session(self.tmp)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "DBUS_"))}
        self.env.update(DISPLAY=f":{number}", XDG_RUNTIME_DIR=self.tmp,
                        DBUS_SESSION_BUS_ADDRESS=self.session.address)
        self.check_no_accessibility_bus()

    def stop(self):
        if self.session:
            self.session.close()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)
        self.log.close()
        if self.args.keep:
            print(f"Logs kept in {self.tmp}")
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def check_no_accessibility_bus(self):
        # An AT_SPI_BUS property on the root window would switch accessibility on
        # in every Qt program started afterwards and skew all their figures.
        out = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], env=self.env,
                             capture_output=True, text=True).stdout
        if "not found" not in out and "no such atom" not in out:
            fail("the X server advertises an accessibility bus: " + out.strip())

    def press(self, window, point, count=1):
        subprocess.run([self.press_tool, window, str(point[0]), str(point[1]), str(count)],
                       env=self.env, check=True)

    def add(self, key, value):
        self.samples.setdefault(key, []).append(value)

    # --- the measurements ---

    def measure_startup(self, who):
        program = self.game if who == "game" else self.floor
        run = Running(self, program)
        self.add(("startup", who), run.startup_ms)
        if run.cpu_ms is not None:
            self.add(("startup_cpu", who), run.cpu_ms)
        run.stop()

    def measure_instructions(self, who):
        """Instructions executed until the window is mapped, and until its first
        frame goes to the X server, counted by callgrind. It dumps its counts when
        the program enters xcb_map_window, the call with which Qt asks the X server
        to map the window, and when it first sends a picture (xcb_shm_put_image, or
        xcb_put_image without shared memory). The counts do not depend on the
        machine's load, unlike every clock."""
        program = self.game if who == "game" else self.floor
        out = os.path.join(self.tmp, f"callgrind.{who}")
        run = Running(self, ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}.%p",
                             "--dump-before=xcb_map_window", "--dump-before=xcb_shm_put_image",
                             "--dump-before=xcb_put_image", program], timeout=180)
        at_map, at_frame = f"{out}.{run.pid}.1", f"{out}.{run.pid}.2"
        deadline = time.monotonic() + 120
        while not os.path.exists(at_frame) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)  # callgrind may still be writing the dump
        run.stop()

        def totals(dump, what):
            try:
                with open(dump) as f:
                    lines = [line for line in f if line.startswith("totals:")]
            except OSError:
                fail(f"callgrind wrote no dump at {what} ({dump}): did "
                     f"{os.path.basename(program)} show its window through xcb?")
            if not lines:
                fail(f"no totals in {dump}")
            return int(lines[0].split()[1]) / 1e6

        to_map = totals(at_map, "the mapping")
        self.add(("instructions", who), to_map)
        self.add(("instructions_frame", who), to_map + totals(at_frame, "the first frame"))

    def measure_life(self, who):
        """Memory and idle CPU of one program over its whole life."""
        program = self.game if who == "game" else self.floor
        run = Running(self, program)
        time.sleep(SETTLE_SECONDS)
        self.add(("rss", who), status_kib(run.pid, "VmRSS") / 1024)
        # The kernel raises the recorded peak lazily: a reading can be lower than an
        # earlier one if memory was given back in between, so the highest counts.
        peak = status_kib(run.pid, "VmHWM")

        window = CpuWindow(run.pid, self.xvfb.pid)
        time.sleep(self.args.idle)
        own, xserver = window.stop()
        self.add(("idle_main", who), own)
        self.add(("x_main", who), xserver)
        if who == "game":
            self.press(run.window, STATISTICS_TAB)
            time.sleep(1)  # the view switch itself is not idling
            window = CpuWindow(run.pid, self.xvfb.pid)
            time.sleep(self.args.idle)
            own, xserver = window.stop()
            self.add(("idle_stats", who), own)
            self.add(("x_stats", who), xserver)
        else:
            # The floor has one view: its idle figure stands for both of the game's.
            self.add(("idle_stats", who), own)
            self.add(("x_stats", who), xserver)
        self.add(("hwm", who), max(peak, status_kib(run.pid, "VmHWM")) / 1024)
        run.stop()
        self.check_no_accessibility_bus()

    def measure_flood(self):
        """Presses the duck `presses` times at once, then opens the statistics view
        and reads its click count over AT-SPI. The time runs from just before the
        first press is sent until the count shows."""
        session = Session(self.tmp)
        try:
            counter = ClickCounter(session.address)
            run = Running(self, self.game, {"DBUS_SESSION_BUS_ADDRESS": session.address,
                                            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
            try:
                before = counter.connect(run.pid)
                time.sleep(1)
                window = CpuWindow(run.pid)
                start = time.monotonic()
                self.press(run.window, WINDOW_CENTRE, self.args.presses)
                self.press(run.window, STATISTICS_TAB)
                deadline = start + 120
                text = counter.read()
                while text == before and time.monotonic() < deadline:
                    time.sleep(0.01)
                    text = counter.read()
                elapsed_ms = (time.monotonic() - start) * 1000
                cpu_ms = window.stop()[0] / 100 * elapsed_ms
                if text == before:
                    fail(f"the click count still read {before!r} after 120 s")
                match = re.fullmatch(re.escape(CLICK_COUNT_PREFIX) + r"(\d+)", text)
                if not match:
                    fail(f"unexpected click count text {text!r}")
                self.add(("flood_ms", "game"), elapsed_ms)
                self.add(("flood_counted", "game"), int(match.group(1)))
                self.add(("flood_cpu_ms", "game"), cpu_ms)
            finally:
                run.stop()
        finally:
            session.close()

    def run(self):
        a = self.args
        rounds = "" if a.startup_only else (
            f", then {a.runs} rounds of: game, floor, flood ({a.idle:g} s idle windows)")
        print(f"{a.starts} start-up pairs, {a.counts} callgrind pair(s){rounds}", flush=True)
        for i in range(a.starts):
            order = ("game", "floor") if i % 2 == 0 else ("floor", "game")
            for who in order:
                self.measure_startup(who)
            if (i + 1) % 10 == 0 or i + 1 == a.starts:
                print(f"  start-up pair {i + 1}/{a.starts} done", flush=True)
        for i in range(a.counts):
            for who in ("game", "floor"):
                self.measure_instructions(who)
            print(f"  callgrind pair {i + 1}/{a.counts} done", flush=True)
        if a.startup_only:
            return
        for i in range(a.runs):
            for who in ("game", "floor"):
                self.measure_life(who)
            self.measure_flood()
            print(f"  round {i + 1}/{a.runs} done "
                  f"(flood: {self.samples[('flood_counted', 'game')][-1]} counted, "
                  f"{self.samples[('flood_ms', 'game')][-1]:.0f} ms)", flush=True)

    # --- the report ---

    def table(self):
        n_starts = len(self.samples.get(("startup", "game"), []))
        rows = [
            # key, figure, unit format, target as (description, test on game, floor),
            # and the statistic taken over the runs (the median unless named)
            ("startup", f"Start-up, fastest of {n_starts}: process start to window mapped (ms)",
             "{:.1f}", ("≤ 1.10× floor", lambda g, f: g <= 1.10 * f), min),
            ("startup", "Start-up, mean of the fastest tenth (ms)", "{:.1f}", None, fastest_tenth),
            ("startup", f"Start-up, median of {n_starts} (ms)", "{:.1f}", None),
            ("startup_cpu", "CPU time up to the mapping, user + system, fastest (ms)", "{:.1f}",
             None, min),
            ("startup_cpu", "CPU time up to the mapping, user + system, median (ms)", "{:.1f}",
             None),
            ("instructions", "Instructions up to the mapping, callgrind (millions)", "{:.2f}",
             ("≤ 1.05× floor", lambda g, f: g <= 1.05 * f)),
            ("instructions_frame", "Instructions up to the first frame sent, callgrind (millions)",
             "{:.2f}", None),
            ("hwm", "Peak memory, VmHWM (MiB)", "{:.1f}",
             ("≤ 1.15× floor", lambda g, f: g <= 1.15 * f)),
            ("rss", f"Steady memory, VmRSS {SETTLE_SECONDS} s after mapping (MiB)", "{:.1f}",
             ("≤ 1.15× floor", lambda g, f: g <= 1.15 * f)),
            ("idle_main", "CPU idling in the main view (% of one core)", "{:.3f}",
             ("< 0.5 %", lambda g, f: g < 0.5)),
            ("idle_stats", "CPU idling in the statistics view (% of one core)", "{:.3f}",
             ("< 0.5 %", lambda g, f: g < 0.5)),
            ("x_main", "X server CPU meanwhile, main view (% of one core)", "{:.3f}", None),
            ("x_stats", "X server CPU meanwhile, statistics view (% of one core)", "{:.3f}",
             None),
            ("flood_ms", f"{self.args.presses} presses: time until all are handled (ms)", "{:.0f}",
             None),
            ("flood_cpu_ms", f"{self.args.presses} presses: game CPU time (ms)", "{:.0f}", None),
        ]
        def spread(key, fmt):
            values = self.samples[(key, "game")]
            return f"{fmt.format(min(values))}–{fmt.format(max(values))}"

        lines = ["| Figure | Game | Game, lowest–highest | Floor | Game/floor | Target | Met |",
                 "|---|---:|---:|---:|---:|---|---|"]
        for key, figure, fmt, target, *statistic in rows:
            take = statistic[0] if statistic else statistics.median
            game_values, floor_values = self.samples.get((key, "game")), self.samples.get((key, "floor"))
            if not game_values:
                continue
            g = take(game_values)
            f = take(floor_values) if floor_values else None
            ratio = f"{g / f:.3f}" if f else "—"
            met = ("yes" if target[1](g, f) else "**no**") if target else ""
            lines.append(f"| {figure} | {fmt.format(g)} | {spread(key, fmt)} | "
                         f"{fmt.format(f) if f is not None else '—'} | {ratio} | "
                         f"{target[0] if target else ''} | {met} |")
        counted = self.samples.get(("flood_counted", "game"))
        if counted:
            lost = max(self.args.presses - c for c in counted)
            lines.append(f"| {self.args.presses} presses: counted, worst run | {min(counted)} | "
                         f"{spread('flood_counted', '{}')} | — | — | none lost | "
                         f"{'yes' if lost == 0 else f'**no** ({lost} lost)'} |")
        return "\n".join(lines)

    def report(self):
        cpu = "unknown processor"
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"],
                            capture_output=True, text=True).stdout or "unknown"
        n = {k[0]: len(v) for k, v in self.samples.items() if k[1] == "game"}
        print()
        print(f"Pondlet benchmarks, {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores ({cpu}), "
              f"Linux {platform.release()}, Qt {qt}, Xvfb 1280x1024x24")
        rounds = (" (start-up only)" if self.args.startup_only else
                  f" and {n.get('idle_main', 0)} full runs ({self.args.idle:g} s per idle window)")
        print(f"{n.get('startup', 0)} start-ups and {n.get('instructions', 0)} callgrind runs "
              f"of each program{rounds}; floor = bench/floor.cpp")
        print()
        print(self.table())
        print()
        # The two groups show in the sorted start times of either program.
        for who in ("game", "floor"):
            times = sorted(self.samples.get(("startup", who), []))
            print(f"Start-ups of the {who}, sorted (ms): " + " ".join(f"{t:.0f}" for t in times))
        print(self.same_build())

    def same_build(self):
        """The floor must be built as the game is (PIE, immediate binding, RELRO),
        or the comparison measures the flags instead of the game."""
        def traits(path):
            out = subprocess.run(["readelf", "-W", "-h", "-l", "-d", path],
                                 capture_output=True, text=True).stdout
            return (("PIE" if re.search(r"Type:\s+DYN", out) else "not PIE"),
                    ("BIND_NOW" if re.search(r"\bBIND_NOW\b|FLAGS_1.*\bNOW\b", out) else "lazy binding"),
                    ("RELRO" if "GNU_RELRO" in out else "no RELRO"))
        game, floor = traits(self.game), traits(self.floor)
        if game != floor:
            return (f"**The two programs are built differently**: game {', '.join(game)}; "
                    f"floor {', '.join(floor)}")
        return f"Both programs built alike: {', '.join(game)}"


def main():
    parser = argparse.ArgumentParser(description="Pondlet against the toolkit's floor.")
    parser.add_argument("--build", required=True, help="build directory with the 'bench' target built")
    parser.add_argument("--quick", action="store_true", help="a short smoke run")
    parser.add_argument("--runs", type=int, help="full rounds of game, floor and flood")
    parser.add_argument("--starts", type=int, help="extra start-up-only pairs")
    parser.add_argument("--counts", type=int, help="callgrind runs of each program")
    parser.add_argument("--startup-only", action="store_true",
                        help="only the start-up figures: no idle windows, no flood")
    parser.add_argument("--idle", type=float, help="seconds of each idle window")
    parser.add_argument("--presses", type=int, default=5000)
    parser.add_argument("--keep", action="store_true", help="keep the programs' log")
    args = parser.parse_args()
    defaults = (1, 4, 10) if args.quick else (3, 60, 60)
    args.runs = args.runs or defaults[0]
    args.starts = args.starts if args.starts is not None else defaults[1]
    args.idle = args.idle or defaults[2]
    args.counts = args.counts if args.counts is not None else 1

    bench = Bench(args)
    try:
        bench.start()
        bench.run()
        bench.report()
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
