#!/usr/bin/env python3
"""Start-up with the slowest and the largest pictures the game's limits let through.

Makes three pictures and starts the game with each beside it, on a private Xvfb,
through bench_launch:
  - the shipped duck;
  - the slowest: a small picture followed by empty ancillary chunks up to the file
    size limit, so that every byte the game may read is one more chunk to walk;
  - the largest: 4096 x 4096 (the pixel limit), 16-bit RGBA, interlaced, random
    pixels stored without compression and padded with ancillary chunks up to the
    file size limit.
For each start it prints the time until the window is mapped, the CPU time the
game used until then, its peak memory (VmHWM) and its memory 3 s after mapping
(VmRSS); then the fastest start, the medians and the highest peak. Run through bench/picture_limits.sh, which builds what it needs.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# As in src/picture/picture.h.
MAX_FILE_BYTES = 160 * 1024 * 1024
MAX_SIDE_PIXELS = 4096
LONGEST_CHUNK = 8000000


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def header(width, height, depth, colour_type, interlace):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))


SIGNATURE = b"\x89PNG\r\n\x1a\n"
END = chunk(b"IEND", b"")


def slowest():
    """A 1 x 1 picture with as many empty chunks before its data as the limit allows."""
    head = SIGNATURE + header(1, 1, 8, 6, 0)
    tail = chunk(b"IDAT", zlib.compress(b"\0\0\0\0\xff")) + END
    empty = chunk(b"prVt", b"")
    count = (MAX_FILE_BYTES - len(head) - len(tail)) // len(empty)
    body = head + empty * count + tail
    # The last few bytes: one of the chunks carries them, so the file is exactly the limit.
    rest = MAX_FILE_BYTES - len(body)
    if rest:
        body = head + empty * (count - 1) + chunk(b"prVt", b"\0" * rest) + tail
    return body, count


def adam7_passes(width, height):
    starts = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    for x0, y0, dx, dy in starts:
        w = (width - x0 + dx - 1) // dx
        h = (height - y0 + dy - 1) // dy
        if w > 0 and h > 0:
            yield w, h


def largest():
    """4096 x 4096 RGBA at 16 bits, interlaced, stored, padded up to the file limit."""
    side = MAX_SIDE_PIXELS
    raw = bytearray()
    noise = os.urandom(side * 8)
    for w, h in adam7_passes(side, side):
        row = b"\0" + noise[: w * 8]  # filter type 0, then the samples
        raw += row * h
    data = zlib.compress(bytes(raw), 0)
    head = SIGNATURE + header(side, side, 16, 6, 1)
    # Picture data in chunks of 1 MiB, as encoders split it.
    idats = b"".join(chunk(b"IDAT", data[i : i + (1 << 20)]) for i in range(0, len(data), 1 << 20))
    # Padded with ancillary chunks of at most 8000000 bytes, the longest the reader
    # takes (libpng's own limit).
    room = MAX_FILE_BYTES - len(head) - len(idats) - len(END)
    padding = []
    while room > 0:
        length = min(room - 12, LONGEST_CHUNK)
        if room - 12 - length in range(1, 12):  # leave no gap too small for a chunk
            length -= 12
        padding.append(chunk(b"prVt", b"\0" * length))
        room -= 12 + length
    return head + b"".join(padding) + idats + END, len(data)


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {key} for {pid}")


def cpu_seconds(pid):
    """User and system time of the process so far: unlike the wall clock, other
    programs sharing the cores do not inflate it."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_once(launch, program, settle):
    started = subprocess.Popen([launch, program], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = started.stdout.readline().split()
    if len(line) < 3:  # pid, window, milliseconds to the mapping (then its CPU time)
        started.wait(timeout=30)
        raise RuntimeError(f"{program} did not map a window: {started.stderr.read().strip()}")
    pid, ms = int(line[0]), float(line[2])
    cpu_ms = cpu_seconds(pid) * 1000
    time.sleep(settle)
    hwm, rss = status_kib(pid, "VmHWM"), status_kib(pid, "VmRSS")
    os.kill(pid, 15)
    started.wait(timeout=30)
    return ms, cpu_ms, hwm / 1024, rss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="build directory with pondlet and bench/bench_launch")
    parser.add_argument("--starts", type=int, default=5, help="starts per picture (default 5)")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after mapping to read memory")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pondlet-picture-limits-")
    xvfb = None
    try:
        pictures = {"shipped duck": open(os.path.join(args.build, "kaczka.png"), "rb").read()}
        slow, count = slowest()
        pictures[f"slowest: {count} empty chunks"] = slow
        large, stored = largest()
        pictures[f"largest: 4096x4096 16-bit RGBA interlaced ({stored} bytes of picture data)"] = large

        display = ":%d" % (90 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        os.environ["DISPLAY"] = display
        os.environ["QT_QPA_PLATFORM"] = "xcb"
        launch = os.path.join(args.build, "bench", "bench_launch")

        print(f"{'picture':<72} {'file MiB':>8} {'start ms':>9} {'CPU ms':>7} {'peak MiB':>9} {'after MiB':>9}")
        results = {}
        for name, content in pictures.items():
            game_dir = os.path.join(work, str(len(results)))
            os.makedirs(game_dir)
            shutil.copy(os.path.join(args.build, "pondlet"), game_dir)
            with open(os.path.join(game_dir, "kaczka.png"), "wb") as picture:
                picture.write(content)
            runs = [start_once(launch, os.path.join(game_dir, "pondlet"), args.settle) for _ in range(args.starts)]
            results[name] = runs
            for ms, cpu_ms, hwm, rss in runs:
                print(f"{name:<72} {len(content) / 2**20:8.1f} {ms:9.0f} {cpu_ms:7.0f} {hwm:9.1f} {rss:9.1f}")
        duck_after = statistics.median(r[3] for r in results["shipped duck"])
        print()
        print(f"{'picture':<72} {'fastest ms':>10} {'median ms':>9} {'CPU ms':>7} {'peak MiB':>9} {'after MiB':>9} "
              f"{'vs duck':>8}")
        for name, runs in results.items():
            after = statistics.median(r[3] for r in runs)
            print(f"{name:<72} {min(r[0] for r in runs):10.0f} {statistics.median(r[0] for r in runs):9.0f} "
                  f"{statistics.median(r[1] for r in runs):7.0f} {max(r[2] for r in runs):9.1f} {after:9.1f} "
                  f"{after - duck_after:+8.1f}")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
