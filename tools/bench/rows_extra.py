"""The bench's rows beside glass-to-glass: start-up, catch-up after a stall,
whole-player CPU and memory, and the Google Benchmark programs (decode cost
against the ffmpeg command line, the audio output path, the pace of a
recording played in a window)."""

import json
import os
import subprocess
import sys
import tempfile
import time

import clips
import common
import glass

FRAME_MS = 1000.0 / 30


def _row(*args, **kwargs):
    import bench
    return bench.row(*args, **kwargs)


# ---- Start-up -------------------------------------------------------------

def _first_change_after(changes, begin_us, end_us):
    for time_us, _ in changes:
        if begin_us <= time_us < end_us:
            return time_us
    return None


def startup_rows(display, decoder, starts, log, size="720p"):
    """Median over `starts` connections of: play -> first picture, and the
    first key frame's send -> first picture (ours and GStreamer's, started
    alternately), beside our steady glass-to-glass delay in the same runs;
    and, from our timeline, how much longer the first picture took from its
    arrival to the screen than its own decode and a steady presentation."""
    seconds = 3.0
    ours = []  # (play_us, end_us)
    first_overhead = []  # ms, or None where the timeline showed no picture
    references = []  # (sender_start_us, end_us, sent)
    with tempfile.TemporaryDirectory(prefix="talvor-startup.") as folder:
        logs = os.path.join(folder, "send")
        os.mkdir(logs)
        screen_log = os.path.join(folder, "screen.log")
        reader = common.screen_reader(display, screen_log, clips.picture_height(size))
        try:
            with common.Service(["--input", clips.clip(size)], logs) as service:
                for start in range(starts):
                    timeline = os.path.join(folder, "timeline-%d.jsonl" % start)
                    ours.append(_start_ours(display, service.port, decoder, seconds, timeline))
                    first_overhead.append(_first_picture_overhead_ms(timeline))
                    references.append(_start_gstreamer(display, size, seconds, folder))
                    log("start-up %d/%d" % (start + 1, starts))
        finally:
            common.stop(reader)
        changes = common.read_screen_log(screen_log)
        names = sorted(os.listdir(logs), key=lambda n: int("".join(c for c in n if c.isdigit())))
        ours_sent = [glass.pictures_sent(common.read_send_log(os.path.join(logs, n)))
                     for n in names]
    play_to_picture, key_to_picture, steady = [], [], []
    for (play_us, end_us), sent in zip(ours, ours_sent):
        first = _first_change_after(changes, play_us, end_us)
        if first is None or not sent:
            continue
        play_to_picture.append((first - play_us) / 1000.0)
        key_to_picture.append((first - sent[0][1]) / 1000.0)
        window = [c for c in changes if play_us <= c[0] < end_us]
        steady.append(glass.Result(sent, window, warm_up_us=1500000).median)
    ref_key_to_picture = []
    for begin_us, end_us, sent in references:
        first = _first_change_after(changes, begin_us, end_us)
        if first is not None and sent:
            ref_key_to_picture.append((first - sent[0][1]) / 1000.0)
    key = common.median(key_to_picture)
    steady_median = common.median(steady)
    overhead = [ms for ms in first_overhead if ms is not None]
    overhead_median = common.median(overhead)
    return [
        _row("start-up %s: play -> first picture" % size, "ms", common.median(play_to_picture),
             None, "-", None, None, len(play_to_picture)),
        _row("start-up %s: first key frame sent -> first picture" % size, "ms", key,
             common.median(ref_key_to_picture),
             "- (steady delay %.1f)" % steady_median, None, "GStreamer", len(key_to_picture)),
        _row("start-up %s: first picture's wait beyond its decode + present" % size, "ms", overhead_median, None, "<= 5 ms",
             overhead_median is not None and overhead_median <= 5, None, len(overhead)),
    ]


def _first_picture_overhead_ms(path):
    """From one start's timeline: the first presented picture's arrival to
    presentation, less its own decode and the median decode-end to
    presentation of the pictures after it."""
    try:
        with open(path) as lines:
            frames = [json.loads(line) for line in lines]
    except (OSError, ValueError):
        return None
    shown = sorted((f for f in frames if f.get("kind") == "video" and f.get("presented")
                    and f["arrival_ns"] and f["decode_end_ns"] and f["present_ns"]),
                   key=lambda f: f["present_ns"])
    if len(shown) < 2:
        return None
    first = shown[0]
    present_ms = common.median([(f["present_ns"] - f["decode_end_ns"]) / 1e6 for f in shown[1:]])
    decode_ms = (first["decode_end_ns"] - first["decode_start_ns"]) / 1e6
    return (first["present_ns"] - first["arrival_ns"]) / 1e6 - decode_ms - present_ms


def _start_ours(display, port, decoder, seconds, timeline):
    command = common.play_command(port, 0, decoder, seconds, ["--timeline", timeline])
    player = subprocess.Popen(command, env=display.env(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        common.read_line_matching(player, r'"event":"start"', 30)
        play_us = common.monotonic_us()
        player.wait(timeout=seconds + 30)
    finally:
        common.stop(player)
    time.sleep(0.3)  # The window is gone before the next one shows.
    return play_us, common.monotonic_us()


def _start_gstreamer(display, size, seconds, folder):
    port = common.free_udp_port()
    relay_log = os.path.join(folder, "relay.log")
    receiver = subprocess.Popen(glass.gstreamer_pipeline(port, glass.sprop(size, folder)),
                                env=display.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    relay = glass.start_relay(port, relay_log)
    sender = None
    try:
        relay_port = glass.relay_port(relay)
        time.sleep(1.0)  # The pipeline reaches PLAYING.
        begin_us = common.monotonic_us()
        sender = glass.start_sender(size, relay_port)
        time.sleep(seconds)
    finally:
        common.stop(sender)
        common.stop(receiver)
        common.stop(relay)
    time.sleep(0.3)
    sent = glass.pictures_sent(common.read_send_log(relay_log))
    return begin_us, common.monotonic_us(), sent


# ---- Catch-up -------------------------------------------------------------

STALL_MS = 500
STALL_AT_S = 4.0


def recovery_ms(result, frame_ms=FRAME_MS):
    """After the one long gap in the sends: time from the release until the
    delay is back within one frame interval of its level before, and stays
    there for a second; None when it never is. The delay here counts from
    each picture's due send time on the sender's schedule (fitted on the
    pictures before the stall), so a picture held by the stall is as late as
    it is to a viewer."""
    sent = result.sent
    gaps = [(sent[i][1] - sent[i - 1][1], i) for i in range(1, len(sent))]
    if not gaps:
        return None
    gap_us, at = max(gaps)
    if gap_us < STALL_MS * 1000 * 0.8:
        return None
    stall_us, release_us = sent[at - 1][1], sent[at][1]
    frame_us = frame_ms * 1000
    origin_us = common.median([t - k * frame_us for k, (_, t) in enumerate(sent[:at])])

    def late_ms(shown, k):
        return (shown - (origin_us + k * frame_us)) / 1000.0
    before = [late_ms(shown, k) for shown, s, k in result.samples
              if stall_us - 2000000 <= s < stall_us]
    if not before:
        return None
    limit = common.median(before) + frame_ms
    after = [(shown, late_ms(shown, k)) for shown, _, k in result.samples if shown >= release_us]
    for j, (shown, _) in enumerate(after):
        following = [d for t, d in after[j:] if t <= shown + 1000000]
        if following and all(d <= limit for d in following):
            return (shown - release_us) / 1000.0
    return None


def catchup_rows(display, decoder, runs, log, size="720p"):
    # The service stalls after about STALL_AT_S s of this clip's packets.
    after_packets = int(STALL_AT_S * 30 * 11)
    ours, reference = [], []
    for run in range(runs):
        result = glass.run_ours(display, size, 0, decoder, STALL_AT_S + 4.5,
                                ["--media-fault", "stall:%d:1:%d" % (after_packets, STALL_MS)],
                                warm_up_us=1000000)
        ours.append(recovery_ms(result))
        result = glass.run_gstreamer(display, size, STALL_AT_S + 4.5,
                                     ["--stall-after-s", str(STALL_AT_S), "--stall-ms",
                                      str(STALL_MS)], warm_up_us=1000000)
        reference.append(recovery_ms(result))
        log("catch-up run %d: ours %s ms, GStreamer %s ms" % (run + 1, ours[-1], reference[-1]))
    # A run that never recovered counts as the longest possible.
    ours_ms = common.median([v if v is not None else float("inf") for v in ours])
    ref_ms = common.median([v if v is not None else float("inf") for v in reference])
    return [_row("catch-up after a %d ms stall, buffer 0, %s" % (STALL_MS, decoder), "ms",
                 ours_ms, ref_ms, "<= 100 ms", ours_ms <= 100, "GStreamer", runs)]


# ---- Whole-player CPU and memory ------------------------------------------

def _process_figures(process, seconds):
    """(CPU in cores, peak resident MB) of a running process over `seconds`."""
    ticks = os.sysconf("SC_CLK_TCK")
    peak_kb = 0
    begin = time.monotonic()
    cpu = 0
    while time.monotonic() - begin < seconds and process.poll() is None:
        time.sleep(0.5)
        try:
            with open("/proc/%d/status" % process.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak_kb = max(peak_kb, int(line.split()[1]))
            with open("/proc/%d/stat" % process.pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
                cpu = (int(fields[11]) + int(fields[12])) / ticks
        except OSError:
            break
    return cpu / max(1e-9, time.monotonic() - begin), peak_kb / 1024.0


def cpu_rows(display, decoder, runs, seconds, log, size="1080p"):
    """talvor-play on the 1080p30 + Opus clip served live, against ffplay on
    the same clip, both in a 960x540 window, both through SDL's audio."""
    clip = clips.clip(size, audio=True)
    ours, reference = [], []
    for run in range(max(1, min(runs, 3))):
        with common.Service(["--input", clip]) as service:
            player = subprocess.Popen(common.play_command(service.port, 0, decoder),
                                      env=display.env(), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            try:
                ours.append(_process_figures(player, seconds))
            finally:
                common.stop(player)
        ffplay = subprocess.Popen(
            ["ffplay", "-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay",
             "-framedrop", "-threads", "1", "-left", "0", "-top", "0", "-x", str(common.WINDOW[0]),
             "-y", str(common.WINDOW[1]), "-noborder", "-loop", "0", clip],
            env=display.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            reference.append(_process_figures(ffplay, seconds))
        finally:
            common.stop(ffplay)
        log("cpu run %d: ours %.2f cores %.0f MB, ffplay %.2f cores %.0f MB"
            % (run + 1, ours[-1][0], ours[-1][1], reference[-1][0], reference[-1][1]))
    cpu = common.median([o[0] for o in ours])
    ref_cpu = common.median([r[0] for r in reference])
    memory = common.median([o[1] for o in ours])
    ref_memory = common.median([r[1] for r in reference])
    label = "whole player %s30 + Opus, 960x540, %s" % (size, decoder)
    return [
        _row(label + ": CPU", "cores", cpu, ref_cpu, "<= 0.8x ffplay", cpu <= 0.8 * ref_cpu,
             "ffplay", len(ours)),
        _row(label + ": peak memory", "MB", memory, ref_memory, "<= 0.8x ffplay",
             memory <= 0.8 * ref_memory, "ffplay", len(ours)),
    ]


# ---- Google Benchmark programs --------------------------------------------

def _gbench(display, name, smoke, extra=()):
    path = os.path.join(common.BUILD, "bench", name)
    if not os.path.exists(path):
        return {}
    args = [path, "--benchmark_format=json"] + list(extra)
    if smoke:
        args.append("--benchmark_min_time=0.05")
    env = display.env(SDL_AUDIODRIVER="dummy")
    out = subprocess.run(args, capture_output=True, text=True, timeout=900, env=env).stdout
    return {b["name"]: b for b in json.loads(out or '{"benchmarks": []}')["benchmarks"]}


def _find(results, prefix):
    """The result whose name starts with `prefix`: the median of its
    repetitions where it was repeated."""
    found = None
    for name, result in results.items():
        if name.startswith(prefix):
            if result.get("aggregate_name") == "median":
                return result
            if result.get("run_type") != "aggregate":
                found = found or result
    return found


def gbench_rows(display, smoke, log):
    rows = []
    # Decoding is judged on a ratio to ffmpeg's: each repetition runs every
    # decoder and the reference in a shuffled order, and the medians are
    # compared, as one pass of each swings with the machine.
    video = _gbench(display, "video/video_decode_benchmark", smoke,
                    [] if smoke else ["--benchmark_repetitions=5",
                                      "--benchmark_enable_random_interleaving=true",
                                      "--benchmark_report_aggregates_only=true"])
    log("video decode benchmark: %d results" % len(video))
    for height in (1080, 720):
        reference = _find(video, "BM_FfmpegCommandLine/%d/" % height)
        for decoder in ("FFmpeg", "OpenH264"):
            ours = _find(video, "BM_Decode/%s/%d/" % (decoder, height))
            if ours is None or reference is None:
                continue
            ours_ms, ref_ms = ours["real_time"], reference["real_time"]
            ffmpeg = decoder == "FFmpeg"
            rows.append(_row("decode per %dp frame, %s" % (height, decoder), "ms", ours_ms,
                             ref_ms, "<= 1.05x ffmpeg -threads 1" if ffmpeg else "-",
                             ours_ms <= 1.05 * ref_ms if ffmpeg else None,
                             "ffmpeg -threads 1", None))
        # What the player adds to libopenh264's own work: the same clip fed
        # to the library directly, as its console decoder feeds it.
        ours = _find(video, "BM_Decode/OpenH264/%d/" % height)
        library = _find(video, "BM_OpenH264Library/%d/" % height)
        if ours is not None and library is not None:
            ours_ms, library_ms = ours["real_time"], library["real_time"]
            rows.append(_row("decode per %dp frame, OpenH264 against the library alone" % height,
                             "ms", ours_ms, library_ms, "<= 1.05x libopenh264",
                             ours_ms <= 1.05 * library_ms, "libopenh264", None))
    present = _gbench(display, "present/present_benchmark", smoke)
    log("present benchmark: %d results" % len(present))
    for height in (1080, 720):
        reference = _find(present, "BM_FfmpegCliReference/%d/" % height)
        for decoder in ("ffmpeg", "openh264"):
            ours = _find(present, "BM_DecodeAndPresent/%s/%d/" % (decoder, height))
            if ours is not None and reference is not None:
                rows.append(_row("decode + present per %dp frame, %s" % (height, decoder), "ms",
                                 ours["real_time"], reference["real_time"], "-", None,
                                 "ffmpeg -threads 1 decode", None))
        only = _find(present, "BM_PresentOnly/%d/" % height)
        if only is not None:
            rows.append(_row("present only per %dp frame" % height, "ms", only["real_time"], None,
                             "-", None, None, None))
            # The CPU of every thread (llvmpipe rasterises on its own): what
            # presenting costs the machine, beside how long it takes.
            rows.append(_row("present only per %dp frame, CPU of all threads" % height, "ms",
                             only["cpu_time"], None, "-", None, None, None))
    # Each recording plays its own ten seconds: one of them in a smoke run.
    cadence = _gbench(display, "playback/recording_cadence_benchmark", smoke,
                      ["--benchmark_filter=burst_h264"] if smoke else [])
    log("recording cadence benchmark: %d results" % len(cadence))
    for name, result in sorted(cadence.items()):
        if result.get("error_occurred") or "fps" not in result:
            continue
        case = name.split("/")[1]  # burst_h264, realtime_av1, ...
        fps = result["fps"]
        rows.append(_row("recording %s: pictures a second" % case, "fps", fps, None,
                         "30 +- 2 %", abs(fps - 30) <= 0.6, None, None))
        step = result["step_p99_ms"]
        rows.append(_row("recording %s: step between pictures, 99th percentile" % case, "ms",
                         step, None, "<= 66.7 (two pictures)", step <= 2000.0 / 30, None, None))
        longest = result["step_max_ms"]
        rows.append(_row("recording %s: longest step between pictures" % case, "ms", longest,
                         None, "<= 200 (six pictures)", longest <= 200.0, None, None))
        offset = result["av_offset_p95_ms"]
        rows.append(_row("recording %s: sound from picture, 95th percentile" % case, "ms",
                         offset, None, "<= 33.3 (one picture)", offset <= 1000.0 / 30, None,
                         None))
        largest = result["av_offset_max_ms"]
        rows.append(_row("recording %s: sound from picture, largest" % case, "ms", largest, None,
                         "<= 250", largest <= 250.0, None, None))
    audio = _gbench(display, "audio/audio_benchmark", smoke)
    log("audio benchmark: %d results" % len(audio))
    output = _find(audio, "BM_LiveOutputPath20ms")
    decode = _find(audio, "BM_OpusDecode20ms")
    if output is not None:
        share = output["real_time"] / 20e6 * 100  # ns per 20 ms frame, as % of a core.
        rows.append(_row("audio output path per 20 ms frame", "% of a core", share,
                         decode["real_time"] / 20e6 * 100 if decode else None, "<= 1 %",
                         share <= 1.0, "Opus decode", None))
    return rows


# ---- Scale ----------------------------------------------------------------

def _views_run(display, port, views, decoder, seconds):
    command = [os.path.join(common.BUILD, "bench", "scale", "talvor-multi-view"), "--port",
               str(port), "--views", str(views), "--seconds", str(seconds), "--settle", "4"]
    if decoder:
        command += ["--decoder", decoder]
    out = subprocess.run(command, env=display.env(), capture_output=True, text=True,
                         timeout=seconds + 120).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def scale_rows(display, decoder, smoke, log, size="720p"):
    """The most 720p30 views one process keeps at full rate (every view
    decoding and presenting 29 or more pictures a second), counting up until
    one falls behind."""
    counts = [1, 2] if smoke else [1, 2, 4, 6, 8, 10, 12, 16, 20, 24]
    seconds = 3 if smoke else 8
    kept, broke = 0, None
    with common.Service(["--input", clips.clip(size)]) as service:
        for views in counts:
            results = _views_run(display, service.port, views, decoder, seconds)
            rates = [r["fps"] for r in results]
            slowest = min(rates) if len(rates) == views else 0
            log("scale: %d views, slowest %.1f fps" % (views, slowest))
            if slowest >= 29:
                kept = views
            else:
                broke = (views, slowest)
                break
    goal = ("breaks at %d views (slowest %.1f fps)" % broke) if broke else "did not break"
    return [_row("scale: %s30 views one process keeps at full rate, %s" % (size, decoder),
                 "views", kept, None, goal, None, None, None)]


# ---- Audio against a sound server -----------------------------------------

# The stream our player's idle output plays silence on (named so in
# sdk/audio/sdl/): its underruns are not heard, so they are logged apart.
IDLE_STREAM = "Talvor Player idle output"


class PulseServer:
    """A private PulseAudio server with one null sink, logging at debug
    level: its log names each underrun of a client's stream. The sink takes
    the players' format as it is and does no rewinds: a null sink that
    rewinds stalls a new stream for over a second, long after it started."""

    def __init__(self, folder):
        self.folder = folder
        self.runtime = os.path.join(folder, "pulse-run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.socket = os.path.join(folder, "pulse-native")
        self.log = os.path.join(folder, "pulse.log")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit", "--disallow-module-loading", "--log-level=debug",
             "--log-target=file:" + self.log, "-L",
             "module-null-sink sink_name=bench rate=48000 channels=2 format=s16le norewinds=1",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket],
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(self.socket) and time.monotonic() < deadline:
            time.sleep(0.1)
        if not os.path.exists(self.socket):
            common.stop(self.process)
            raise RuntimeError("PulseAudio did not start")

    def env(self, display):
        return display.env(PULSE_SERVER="unix:" + self.socket, SDL_AUDIODRIVER="pulseaudio")

    def underruns_since(self, offset):
        """Underruns logged after byte `offset` of the log: of the streams
        that play sound, and of our idle output."""
        with open(self.log, errors="replace") as log:
            log.seek(offset)
            text = log.read()
        idle = text.count("Implicit underrun of '%s'" % IDLE_STREAM)
        return text.count("Implicit underrun of") - idle, idle

    def log_size(self):
        return os.path.getsize(self.log)

    def buffer_ms(self):
        """The playing stream's buffer latency as the server reports it (not
        our idle output's)."""
        out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True,
                             env=dict(os.environ, PULSE_SERVER="unix:" + self.socket),
                             timeout=20).stdout
        for stream in out.split("Sink Input #")[1:]:
            if 'media.name = "%s"' % IDLE_STREAM in stream:
                continue
            for line in stream.splitlines():
                if "Buffer Latency:" in line:
                    return float(line.split()[2]) / 1000.0
        return None

    def close(self):
        common.stop(self.process)


def _busy_threads(cores):
    """Two processes spinning on `cores`: the competition the audio must win."""
    return [subprocess.Popen(["taskset", "-c", cores, sys.executable, "-c", "while True: pass"])
            for _ in range(2)]


def _audio_run(server, display, command, cores, seconds):
    """Underruns while `command` plays on `cores` beside two busy threads,
    after its first 3 s (of its sound, and of our idle output), and the
    server's buffer latency midway."""
    busy = _busy_threads(cores)
    player = None
    try:
        player = subprocess.Popen(["taskset", "-c", cores] + command, env=server.env(display),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        time.sleep(3)
        offset = server.log_size()
        time.sleep(seconds / 2.0)
        buffer_ms = server.buffer_ms()
        time.sleep(seconds / 2.0)
        underruns, idle = server.underruns_since(offset)
        alive = player.poll() is None
    finally:
        common.stop(player)
        for process in busy:
            common.stop(process)
    return (underruns if alive else None), idle, buffer_ms


def audio_rows(display, decoder, seconds, log, buffers=(0, 200)):
    """Underruns in `seconds` of 1080p30 + Opus against a PulseAudio null sink
    with the player and two busy threads sharing two cores, and the device
    buffer; ffplay on the same clip the same way is the reference. Ours plays
    at each of `buffers` (ms): at 0 every late arrival of the live stream
    reaches the device, which a player of a local file never sees; at 200 the
    count is the output path's own."""
    import shutil
    cores = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2])
    clip = clips.clip("1080p", audio=True)
    if shutil.which("pulseaudio") is None or shutil.which("taskset") is None:
        return []
    ours = {}
    with tempfile.TemporaryDirectory(prefix="talvor-audio.") as folder:
        server = PulseServer(folder)
        try:
            with common.Service(["--input", clip]) as service:
                for buffer in buffers:
                    ours[buffer] = _audio_run(server, display,
                                              common.play_command(service.port, buffer, decoder),
                                              cores, seconds)
            reference, _, ref_buffer = _audio_run(
                server, display,
                ["ffplay", "-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay",
                 "-framedrop", "-threads", "1", "-left", "0", "-top", "0", "-x",
                 str(common.WINDOW[0]), "-y", str(common.WINDOW[1]), "-noborder", "-loop", "0",
                 clip], cores, seconds)
        finally:
            server.close()
    for buffer, (underruns, idle, buffer_ms) in ours.items():
        log("audio: ours at buffer %d ms: %s underruns (idle output %s), device buffer %s ms"
            % (buffer, underruns, idle, buffer_ms))
    log("audio: ffplay %s underruns, device buffer %s ms" % (reference, ref_buffer))
    label = "audio, 1080p30 + Opus, PulseAudio null sink, 2 busy threads on 2 cores, %d s" % seconds
    rows = []
    for buffer, (underruns, _, _) in ours.items():
        rows.append(_row(label + ": underruns at buffer %d ms" % buffer, "count", underruns,
                         reference, "0", underruns == 0, "ffplay", 1))
    rows.append(_row(label + ": device buffer", "ms", ours[buffers[0]][2], ref_buffer, "-", None,
                     "ffplay", 1))
    return rows
