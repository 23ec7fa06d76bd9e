"""./talvor soak --minutes N: talvor-play on a live 1080p30 + Opus stream from
the development service, whose clock runs skewed and whose pacing jitters,
for N minutes. Prints per minute the glass-to-glass delay (median and p99,
from the screen's barcode and the service's send log), dropped frames,
resident memory, threads and open descriptors of the player's process.

Fails when the delay creeps more than 1 ms per minute (the slope of a line
through the minutes' medians), or when memory (beyond MEMORY_SLACK_MB),
threads or descriptors grow after the first minute."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

import clips
import common
import glass

MEMORY_SLACK_MB = 8  # The allocator's noise, not growth.
CREEP_LIMIT_MS_PER_MINUTE = 1.0


class LogTail:
    """Reads the lines a file gains since the last call."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""

    def new_lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path) as f:
            f.seek(self.offset)
            text = f.read()
            self.offset = f.tell()
        text = self.partial + text
        lines = text.split("\n")
        self.partial = lines.pop()
        return lines


class PlayerOutput(threading.Thread):
    """Keeps talvor-play's latest statistics line."""

    def __init__(self, process):
        super().__init__(daemon=True)
        self.process = process
        self.latest = {}
        self.lock = threading.Lock()

    def run(self):
        for line in self.process.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "stats":
                with self.lock:
                    self.latest = event

    def stats(self):
        with self.lock:
            return dict(self.latest)


def process_figures(pid):
    """(resident MB, threads, open descriptors) from /proc."""
    rss_kb = threads = 0
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss_kb = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss_kb / 1024.0, threads, len(os.listdir("/proc/%d/fd" % pid))


def slope(values):
    """Least-squares slope of values against their index."""
    n = len(values)
    if n < 2:
        return 0.0
    mean_x = (n - 1) / 2.0
    mean_y = sum(values) / n
    num = sum((i - mean_x) * (v - mean_y) for i, v in enumerate(values))
    den = sum((i - mean_x) ** 2 for i in range(n))
    return num / den


def judge(minutes):
    """The reasons a soak failed (empty: it passed), from its minute rows."""
    reasons = []
    medians = [m["delay_median_ms"] for m in minutes]
    if any(v != v for v in medians):  # NaN: a minute with no picture seen.
        reasons.append("a minute showed no picture")
    else:
        creep = slope(medians)
        if abs(creep) > CREEP_LIMIT_MS_PER_MINUTE:
            reasons.append("delay creeps %.2f ms per minute" % creep)
    first = minutes[0]
    for m in minutes[1:]:
        if m["rss_mb"] > first["rss_mb"] + MEMORY_SLACK_MB:
            reasons.append("memory grew to %.1f MB in minute %d (%.1f MB in the first)"
                           % (m["rss_mb"], m["minute"], first["rss_mb"]))
        if m["threads"] > first["threads"]:
            reasons.append("threads grew to %d in minute %d" % (m["threads"], m["minute"]))
        if m["fds"] > first["fds"]:
            reasons.append("descriptors grew to %d in minute %d" % (m["fds"], m["minute"]))
    return reasons


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=int, default=10)
    parser.add_argument("--skew-ppm", type=int, default=500)
    parser.add_argument("--jitter-ms", type=int, default=20)
    parser.add_argument("--buffer", type=int, default=200)
    parser.add_argument("--decoder", default=None)
    parser.add_argument("--out", default=os.path.join(common.OUT, "soak.json"))
    args = parser.parse_args()
    if args.minutes < 1:
        parser.error("--minutes must be at least 1")
    size = "1080p"
    clip = clips.clip(size, audio=True)
    minute_rows = []
    with common.Display() as display, \
            tempfile.TemporaryDirectory(prefix="talvor-soak.") as folder:
        logs = os.path.join(folder, "send")
        os.mkdir(logs)
        screen_log = os.path.join(folder, "screen.log")
        service_args = ["--input", clip, "--clock-skew-ppm", str(args.skew_ppm),
                        "--jitter-ms", str(args.jitter_ms)]
        print("talvor soak: %d min, 1080p30 + Opus, clock %+d ppm, jitter %d ms, buffer %d ms"
              % (args.minutes, args.skew_ppm, args.jitter_ms, args.buffer), flush=True)
        with common.Service(service_args, logs) as service:
            reader = common.screen_reader(display, screen_log, clips.picture_height(size))
            player = subprocess.Popen(common.play_command(service.port, args.buffer, args.decoder),
                                      env=display.env(), stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
            output = PlayerOutput(player)
            output.start()
            try:
                minute_rows = follow(args, player, output, logs, screen_log)
            finally:
                common.stop(player)
                common.stop(reader)
    reasons = judge(minute_rows) if minute_rows else ["the player did not play"]
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as out:
        json.dump({"skew_ppm": args.skew_ppm, "jitter_ms": args.jitter_ms,
                   "buffer_ms": args.buffer, "minutes": minute_rows,
                   "creep_ms_per_minute": slope([m["delay_median_ms"] for m in minute_rows]),
                   "failures": reasons}, out, indent=1)
    for reason in reasons:
        print("talvor soak: FAILED: " + reason)
    if not reasons:
        print("talvor soak: passed (delay creep %.2f ms per minute)"
              % slope([m["delay_median_ms"] for m in minute_rows]))
    return 1 if reasons else 0


def follow(args, player, output, logs, screen_log):
    """Samples every minute until the end; the minute rows."""
    send_tail = None
    screen_tail = LogTail(screen_log)
    sent = []  # (number, sent_us) of the latest pictures.
    pictures = 0  # Sent so far: the next one's place in the clip.
    changes = []  # This minute's screen changes.
    rows = []
    print("minute  delay median  p99 ms  dropped video  audio dropped  RSS MB  threads  fds",
          flush=True)
    start = time.monotonic()
    for minute in range(1, args.minutes + 1):
        while time.monotonic() < start + 60 * minute:
            if player.poll() is not None:
                return rows
            time.sleep(1)
        if send_tail is None:
            names = sorted(os.listdir(logs))
            if not names:
                return rows
            send_tail = LogTail(os.path.join(logs, names[0]))
        for line in send_tail.new_lines():
            fields = line.split()
            if len(fields) == 6 and fields[0] == "video" and fields[5] == "1":
                sent.append((pictures % clips.FRAMES + 1, int(fields[4])))
                pictures += 1
        for line in screen_tail.new_lines():
            if line and not line.startswith("#"):
                time_us, value = line.split()
                changes.append((int(time_us), int(value)))
        # The first minute leaves out the start.
        result = glass.Result(sent, changes, warm_up_us=10000000 if minute == 1 else 0)
        stats = output.stats()
        rss_mb, threads, fds = process_figures(player.pid)
        row = {"minute": minute, "delay_median_ms": result.median, "delay_p99_ms": result.p99,
               "pictures": len(result.delays),
               "video_dropped": stats.get("video", {}).get("dropped_frames"),
               "audio_dropped": stats.get("audio", {}).get("dropped_frames"),
               "rss_mb": rss_mb, "threads": threads, "fds": fds}
        rows.append(row)
        print("%6d  %12.1f  %6.1f  %13s  %13s  %6.1f  %7d  %3d"
              % (minute, row["delay_median_ms"], row["delay_p99_ms"], row["video_dropped"],
                 row["audio_dropped"], rss_mb, threads, fds), flush=True)
        # Later minutes match only recent sends.
        changes = []
        sent = sent[-clips.FRAMES * 2:]
    return rows


if __name__ == "__main__":
    sys.exit(main())
