"""A UDP relay between a reference sender and a reference receiver that logs
each RTP packet it forwards as the service's send log does (kind, sequence
number, timestamp, epoch ms, monotonic us after the send, marker), so the
reference's delay is measured from the same event as ours.

    python3 relay.py --to PORT --log FILE [--stall-after-s S --stall-ms MS]
    (prints "relay listening on PORT")

With --stall-after-s, it holds what arrives for MS ms once, S seconds after
the first packet, then forwards the backlog at once, as the service's stall
fault does.
"""

import argparse
import signal
import socket
import struct
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--stall-after-s", type=float, default=None)
    parser.add_argument("--stall-ms", type=float, default=500)
    args = parser.parse_args()
    receive = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receive.bind(("127.0.0.1", 0))
    send = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    target = ("127.0.0.1", args.to)
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))
    signal.signal(signal.SIGINT, lambda *_: running.__setitem__(0, False))
    print("relay listening on %d" % receive.getsockname()[1], flush=True)
    lines = []
    first_ns = None
    stall = None  # (start_ns, end_ns) once the stall is due.
    held = []

    def forward(packet):
        send.sendto(packet, target)
        sent_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        if len(packet) < 12:
            return
        # RFC 3550 5.1: V/P/X/CC, M/PT, sequence number, timestamp.
        second, sequence, timestamp = struct.unpack("!xBHI", packet[:8])
        lines.append("video %d %d %d %d %d\n" % (sequence, timestamp, time.time_ns() // 1000000,
                                                 sent_ns // 1000, second >> 7))

    while running[0]:
        now_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        if stall and held and now_ns >= stall[1]:
            for packet in held:
                forward(packet)
            held = []
        try:
            receive.settimeout(0.2 if not held else max(0.001, (stall[1] - now_ns) / 1e9))
            packet = receive.recv(65536)
        except (socket.timeout, BlockingIOError, InterruptedError):
            continue
        now_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        first_ns = first_ns or now_ns
        if (stall is None and args.stall_after_s is not None
                and now_ns - first_ns >= args.stall_after_s * 1e9):
            stall = (now_ns, now_ns + int(args.stall_ms * 1e6))
        if stall and now_ns < stall[1]:
            held.append(packet)
            continue
        for waiting in held:
            forward(waiting)
        held = []
        forward(packet)
    with open(args.log, "w") as log:
        log.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
