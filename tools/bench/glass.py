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
    """(shown_us, sent_us, index in `sent`) of the pictures seen: each number
    seen is matched with the latest send of that number before it was seen."""
    sends_of = {}
    for index, (number, time_us) in enumerate(sent):
        sends_of.setdefault(number, ([], []))
        sends_of[number][0].append(time_us)
        sends_of[number][1].append(index)
    samples = []
    if not changes:
        return samples
    start_us = changes[0][0]
    for time_us, number in changes:
        if time_us - start_us < warm_up_us or number not in sends_of:
            continue
        times, indices = sends_of[number]
        i = bisect.bisect_right(times, time_us)
        if i > 0:
            samples.append((time_us, times[i - 1], indices[i - 1]))
    return samples


class Result:
    """One run: the pictures sent (number, sent_us), the screen's changes
    (shown_us, number), and the joined samples (shown_us, sent_us, index)."""

    def __init__(self, sent, changes, warm_up_us=WARM_UP_US):
        self.sent = sent
        self.changes = changes
        self.samples = join(sent, changes, warm_up_us)
        self.delays = [(shown - sent_us) / 1000.0 for shown, sent_us, _ in self.samples]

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


def run_ours(display, size, buffer_ms, decoder, seconds, service_args=(), audio=False,
             warm_up_us=WARM_UP_US):
    """One talvor-play run against the service serving the clip live."""
    with tempfile.TemporaryDirectory(prefix="talvor-glass.") as folder:
        logs = os.path.join(folder, "send")
        os.mkdir(logs)
        with common.Service(["--input", clips.clip(size, audio)] + list(service_args),
                            logs) as service:
            def play():
                subprocess.run(common.play_command(service.port, buffer_ms, decoder, seconds),
                               env=display.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=seconds + 60)
            changes = _run_with_reader(display, size, play, folder)
        sent = first_connection_pictures(logs)
    return Result(sent, changes, warm_up_us)


def first_connection_pictures(logs):
    """Pictures sent on the first connection whose send log is in `logs`."""
    names = sorted(os.listdir(logs), key=lambda n: int(re.sub(r"\D", "", n) or 0))
    if not names:
        return []
    return pictures_sent(common.read_send_log(os.path.join(logs, names[0])))


def sprop(size, folder):
    """The clip's parameter sets as an SDP's sprop-parameter-sets, from ffmpeg."""
    sdp = os.path.join(folder, "clip-%s.sdp" % size)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clips.clip(size),
                    "-an", "-c:v", "copy", "-frames:v", "1", "-f", "rtp", "-payload_type", "96",
                    "rtp://127.0.0.1:%d" % common.free_udp_port(), "-sdp_file", sdp],
                   check=True, timeout=60, stdout=subprocess.DEVNULL)
    with open(sdp) as text:
        found = re.search(r"sprop-parameter-sets=([^;\s]+)", text.read())
    if not found:
        raise RuntimeError("ffmpeg's SDP has no sprop-parameter-sets")
    return found.group(1)


def gstreamer_pipeline(port, sprop_sets):
    caps = ("application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96,"
            "packetization-mode=(string)1,sprop-parameter-sets=(string)\"%s\"" % sprop_sets)
    # A socket buffer that holds a stall's backlog (the kernel caps it at
    # net.core.rmem_max): ours comes over TCP and loses nothing either.
    return ["gst-launch-1.0", "-q", "udpsrc", "port=%d" % port, "address=127.0.0.1",
            "buffer-size=4194304", "caps=" + caps, "!", "rtpjitterbuffer", "latency=0", "!", "rtph264depay", "!",
            "avdec_h264", "max-threads=1", "!", "videoconvert", "!", "videoscale", "!",
            "video/x-raw,width=%d,height=%d" % common.WINDOW, "!", "ximagesink", "sync=false"]


def start_relay(port, relay_log, relay_args=()):
    return subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "relay.py"),
                             "--to", str(port), "--log", relay_log] + list(relay_args),
                            stdout=subprocess.PIPE, text=True)


def relay_port(relay):
    return int(common.read_line_matching(relay, r"listening on (\d+)", 10).group(1))


def start_sender(size, port):
    """ffmpeg sending the clip as RTP in real time, looping, from its start."""
    return subprocess.Popen(
        ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-stream_loop", "-1",
         "-i", clips.clip(size), "-an", "-c:v", "copy", "-f", "rtp", "-payload_type", "96",
         "rtp://127.0.0.1:%d" % port], stdout=subprocess.DEVNULL)


def run_gstreamer(display, size, seconds, relay_args=(), warm_up_us=WARM_UP_US):
    """One run of the GStreamer reference: ffmpeg sends the clip as RTP in
    real time through the logging relay to the pipeline."""
    with tempfile.TemporaryDirectory(prefix="talvor-glass-gst.") as folder:
        port = common.free_udp_port()
        relay_log = os.path.join(folder, "relay.log")
        receiver = subprocess.Popen(gstreamer_pipeline(port, sprop(size, folder)),
                                    env=display.env(), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        relay = start_relay(port, relay_log, relay_args)
        sender = None
        try:
            to_relay = relay_port(relay)
            time.sleep(1.0)  # The pipeline reaches PLAYING.

            def send():
                nonlocal sender
                sender = start_sender(size, to_relay)
                time.sleep(seconds)
                common.stop(sender)
            changes = _run_with_reader(display, size, send, folder)
        finally:
            common.stop(sender)
            common.stop(receiver)
            common.stop(relay)
        sent = pictures_sent(common.read_send_log(relay_log))
    return Result(sent, changes, warm_up_us)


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
          % (len(result.sent), len(result.changes), len(result.delays), result.median,
             result.p99))


if __name__ == "__main__":
    main()
