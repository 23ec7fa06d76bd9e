"""Glass-to-glass delay: from the send of a picture's last packet to the
moment that picture is on the X screen, for talvor-play and for a GStreamer
reference fed the same clip as RTP over UDP, measured the same way.

Both senders log each packet with its monotonic send time (the service's
send log; relay.py for the reference); the screen reader logs when each
picture number first shows. A picture's number is its place in the clip, so
the k-th picture sent (the k-th packet with the RTP marker) carries
k mod FRAMES + 1."""

import bisect
import os
import re
import subprocess
import sys
import tempfile
import time

import clips
import common

# Pictures shown before this much time after the first are start-up, not
# steady state.
WARM_UP_US = 2000000


def pictures_sent(packets):
    """(number, monotonic_us) of each picture's last packet, in send order."""
    sent = []
    for kind, _, _, _, time_us, marker in packets:
        if kind == "video" and marker:
            sent.append((len(sent) % clips.FRAMES + 1, time_us))
    return sent


def join(sent, changes, warm_up_us=WARM_UP_US):
    """Delays in ms of the pictures seen: each number seen is matched with the
    latest send of that number before it was seen."""
    sends_of = {}
    for number, time_us in sent:
        sends_of.setdefault(number, []).append(time_us)
    delays = []
    if not changes:
        return delays
    start_us = changes[0][0]
    for time_us, number in changes:
        if time_us - start_us < warm_up_us:
            continue
        times = sends_of.get(number)
        if not times:
            continue
        i = bisect.bisect_right(times, time_us)
        if i == 0:
            continue
        delays.append((time_us - times[i - 1]) / 1000.0)
    return delays


class Result:
    def __init__(self, delays, sent, shown):
        self.delays = delays
        self.sent = sent
        self.shown = shown

    @property
    def median(self):
        return common.median(self.delays)

    @property
    def p99(self):
        return common.percentile(self.delays, 99)


def _run_with_reader(display, size, work, folder):
    """Runs `work()` while the screen reader watches; the screen changes."""
    screen_log = os.path.join(folder, "screen.log")
    reader = common.screen_reader(display, screen_log, clips.picture_height(size))
    try:
        time.sleep(0.2)
        work()
    finally:
        common.stop(reader)
    return common.read_screen_log(screen_log)


def run_ours(display, size, buffer_ms, decoder, seconds, service_args=()):
    """One talvor-play run against the service serving the clip live."""
    with tempfile.TemporaryDirectory(prefix="talvor-glass.") as folder:
        logs = os.path.join(folder, "send")
        os.mkdir(logs)
        with common.Service(["--input", clips.clip(size)] + list(service_args), logs) as service:
            def play():
                subprocess.run(common.play_command(service.port, buffer_ms, decoder, seconds),
                               env=display.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=seconds + 60)
            changes = _run_with_reader(display, size, play, folder)
        names = sorted(os.listdir(logs), key=lambda n: int(re.sub(r"\D", "", n) or 0))
        if not names:
            return Result([], 0, len(changes))
        sent = pictures_sent(common.read_send_log(os.path.join(logs, names[0])))
    return Result(join(sent, changes), len(sent), len(changes))


def _sprop(size, folder):
    """The clip's parameter sets as an SDP's sprop-parameter-sets, from ffmpeg."""
    sdp = os.path.join(folder, "clip.sdp")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clips.clip(size),
                    "-an", "-c:v", "copy", "-frames:v", "1", "-f", "rtp", "-payload_type", "96",
                    "rtp://127.0.0.1:%d" % common.free_udp_port(), "-sdp_file", sdp],
                   check=True, timeout=60, stdout=subprocess.DEVNULL)
    with open(sdp) as text:
        found = re.search(r"sprop-parameter-sets=([^;\s]+)", text.read())
    if not found:
        raise RuntimeError("ffmpeg's SDP has no sprop-parameter-sets")
    return found.group(1)


def gstreamer_pipeline(port, sprop):
    caps = ("application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96,"
            "packetization-mode=(string)1,sprop-parameter-sets=(string)\"%s\"" % sprop)
    return ["gst-launch-1.0", "-q", "udpsrc", "port=%d" % port, "address=127.0.0.1",
            "caps=" + caps, "!", "rtpjitterbuffer", "latency=0", "!", "rtph264depay", "!",
            "avdec_h264", "max-threads=1", "!", "videoconvert", "!", "videoscale", "!",
            "video/x-raw,width=%d,height=%d" % common.WINDOW, "!", "ximagesink", "sync=false"]


def run_gstreamer(display, size, seconds):
    """One run of the GStreamer reference: ffmpeg sends the clip as RTP in
    real time through the logging relay to the pipeline."""
    with tempfile.TemporaryDirectory(prefix="talvor-glass-gst.") as folder:
        port = common.free_udp_port()
        relay_log = os.path.join(folder, "relay.log")
        receiver = subprocess.Popen(gstreamer_pipeline(port, _sprop(size, folder)),
                                    env=display.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        relay = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__),
                                                               "relay.py"),
                                  "--to", str(port), "--log", relay_log],
                                 stdout=subprocess.PIPE, text=True)
        sender = None
        try:
            relay_port = int(common.read_line_matching(relay, r"listening on (\d+)", 10).group(1))
            time.sleep(1.0)  # The pipeline reaches PLAYING.

            def send():
                nonlocal sender
                sender = subprocess.Popen(
                    ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1",
                     "-i", clips.clip(size), "-an", "-c:v", "copy", "-f", "rtp",
                     "-payload_type", "96", "rtp://127.0.0.1:%d" % relay_port],
                    stdout=subprocess.DEVNULL)
                time.sleep(seconds)
                common.stop(sender)
            changes = _run_with_reader(display, size, send, folder)
        finally:
            common.stop(sender)
            common.stop(receiver)
            common.stop(relay)
        sent = pictures_sent(common.read_send_log(relay_log))
    return Result(join(sent, changes), len(sent), len(changes))


def main():
    import argparse
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size", default="720p", choices=sorted(clips.SIZES))
    parser.add_argument("--buffer", type=int, default=0)
    parser.add_argument("--decoder", default=None)
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--reference", action="store_true")
    args = parser.parse_args()
    with common.Display() as display:
        if args.reference:
            result = run_gstreamer(display, args.size, args.seconds)
        else:
            result = run_ours(display, args.size, args.buffer, args.decoder, args.seconds)
    print("sent %d shown %d measured %d median %.1f ms p99 %.1f ms"
          % (result.sent, result.shown, len(result.delays), result.median, result.p99))


if __name__ == "__main__":
    main()
