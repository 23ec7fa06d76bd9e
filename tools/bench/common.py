"""What every benchmark row shares: a private Xvfb display, the development
service on a free port, talvor-play, the benchmark clips, and statistics."""

import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Where the row programs come from; set by bench.py (release build).
BUILD = os.environ.get("TALVOR_BENCH_BUILD", os.path.join(ROOT, "build-release"))
OUT = os.path.join(ROOT, "build", "bench")

WINDOW = (960, 540)  # Every player's window, at the screen's top left.
BARCODE_ROWS = 80  # The clips' barcode strip, in picture rows.


# Another build's talvor-play to measure in place of this build's (the
# service, the readers and the references stay this build's).
PLAYER = os.environ.get("TALVOR_BENCH_PLAYER")


def tool(name):
    if name == "talvor-play" and PLAYER:
        return PLAYER
    paths = {
        "talvor-service": "tools/talvor-service",
        "talvor-play": "tools/talvor-play",
        "talvor-screen-reader": "bench/screen/talvor-screen-reader",
    }
    return os.path.join(BUILD, paths[name])


def monotonic_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    k = min(len(ordered) - 1, max(0, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[k]


def stop(process, timeout=10):
    """SIGTERM, then SIGKILL after `timeout`; waits in either case."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def read_line_matching(process, pattern, timeout):
    """Reads the process's standard output until a line matches; the match."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        line = process.stdout.readline()
        if not line:
            break
        found = re.search(pattern, line)
        if found:
            return found
    raise RuntimeError("no line matching %r from %s" % (pattern, process.args[0]))


class Display:
    """A private Xvfb screen; no window manager, so windows sit at (0, 0).
    Its number is chosen from 200 up, away from xvfb-run -a's (99 up) and
    from servers that take the lowest free one, so that another program's
    display never races ours."""

    def __init__(self):
        self.process = None
        self.runtime_dir = tempfile.mkdtemp(prefix="talvor-bench-xdg.")
        os.chmod(self.runtime_dir, 0o700)
        self.log = os.path.join(self.runtime_dir, "xvfb.log")
        for number in range(200, 400):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            if self._start(number):
                break
        if self.process is None:
            shutil.rmtree(self.runtime_dir, ignore_errors=True)
            raise RuntimeError("Xvfb did not start")
        self.name = ":%d" % number

    def _start(self, number):
        read_fd, write_fd = os.pipe()
        with open(self.log, "w") as log:
            process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0",
                 "1280x1024x24", "+extension", "GLX", "-nolisten", "tcp"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        # Xvfb writes the number and its newline separately, and dies if
        # the pipe is closed between the two: read through the newline.
        started = b""
        deadline = time.monotonic() + 20
        while not started.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_fd, 64) if ready else b""
            if not chunk:
                break
            started += chunk
        started = started.decode().strip()
        os.close(read_fd)
        if started != str(number) or process.poll() is not None:
            stop(process)
            return False
        self.process = process
        return True

    def alive(self):
        """True while the server runs; otherwise says why it ended."""
        if self.process.poll() is None:
            return True
        with open(self.log) as log:
            sys.stderr.write("talvor bench: Xvfb %s ended (%s): %s\n"
                             % (self.name, self.process.returncode, log.read()[-1000:]))
        return False

    def env(self, **extra):
        env = dict(os.environ)
        env.update({"DISPLAY": self.name, "XDG_RUNTIME_DIR": self.runtime_dir,
                    "QT_QPA_PLATFORM": "xcb", "SDL_AUDIODRIVER": env.get("SDL_AUDIODRIVER", "dummy")})
        env.update(extra)
        return env

    def close(self):
        stop(self.process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Service:
    """talvor-service on a free port of 127.0.0.1, offering the live stream "demo"."""

    def __init__(self, args, log_dir=None):
        command = [tool("talvor-service"), "--port", "0", "--live", "demo"] + list(args)
        if log_dir:
            command += ["--send-log-dir", log_dir]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.port = int(read_line_matching(self.process, r"listening on [^:]+:(\d+)", 30).group(1))

    def close(self):
        stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def play_command(port, buffer_ms, decoder=None, duration_s=None, extra=()):
    command = [tool("talvor-play"), "--host", "127.0.0.1", "--port", str(port),
               "--buffer", str(buffer_ms)]
    if decoder:
        command += ["--decoder", decoder]
    if duration_s:
        command += ["--duration", str(duration_s)]
    return command + list(extra)


def decoders(display, tries=3):
    """The H.264 decoder names talvor-play offers here, from --list-decoders
    (tried again when the display refused it, as a loaded machine's may)."""
    for _ in range(tries):
        names = _list_decoders(display)
        if names or not display.alive():
            return names
        time.sleep(1)
    return []


def _list_decoders(display):
    import json
    listed = subprocess.run([tool("talvor-play"), "--list-decoders"], env=display.env(),
                            capture_output=True, text=True, timeout=60)
    out = listed.stdout
    if listed.returncode != 0:
        sys.stderr.write(listed.stderr[-2000:])
    names = []
    for line in out.splitlines():
        try:
            event = json.loads(line)
        except ValueError:
            continue
        if event.get("event") == "decoder" and event.get("format") == "AVC":
            names.append(event["name"])
    return names


def read_send_log(path):
    """The service's send log: one tuple (kind, seq, timestamp, epoch_ms,
    monotonic_us, marker) per packet."""
    packets = []
    with open(path) as log:
        for line in log:
            fields = line.split()
            if len(fields) != 6:
                continue
            packets.append((fields[0], int(fields[1]), int(fields[2]), int(fields[3]),
                            int(fields[4]), int(fields[5])))
    return packets


def read_screen_log(path):
    """The screen reader's changes: (monotonic_us, number)."""
    changes = []
    with open(path) as log:
        for line in log:
            if line.startswith("#"):
                continue
            time_us, value = line.split()
            changes.append((int(time_us), int(value)))
    return changes


def screen_reader(display, out, picture_height):
    """Starts the reader on the barcode strip's middle row of a 960x540 window
    showing a picture `picture_height` rows high."""
    row = BARCODE_ROWS * WINDOW[1] // picture_height // 2
    return subprocess.Popen([tool("talvor-screen-reader"), "--x", "0", "--y", str(row), "--width",
                             str(WINDOW[0]), "--out", out], env=display.env())
