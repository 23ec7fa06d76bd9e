"""A UDP relay between a reference sender and a reference receiver that logs
each RTP packet it forwards as the service's send log does (kind, sequence
number, timestamp, epoch ms, monotonic us after the send, marker), so the
reference's delay is measured from the same event as ours.

    python3 relay.py --to PORT --log FILE   (prints "relay listening on PORT")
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
    args = parser.parse_args()
    receive = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receive.bind(("127.0.0.1", 0))
    receive.settimeout(0.2)
    send = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    target = ("127.0.0.1", args.to)
    running = [True]
    signal.signal(signal.SIGTERM, lambda *_: running.__setitem__(0, False))
    signal.signal(signal.SIGINT, lambda *_: running.__setitem__(0, False))
    print("relay listening on %d" % receive.getsockname()[1], flush=True)
    lines = []
    while running[0]:
        try:
            packet = receive.recv(65536)
        except socket.timeout:
            continue
        except InterruptedError:
            continue
        send.sendto(packet, target)
        sent_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
        if len(packet) < 12:
            continue
        # RFC 3550 5.1: V/P/X/CC, M/PT, sequence number, timestamp.
        second, sequence, timestamp = struct.unpack("!xBHI", packet[:8])
        lines.append("video %d %d %d %d %d\n" % (sequence, timestamp, time.time_ns() // 1000000,
                                                 sent_ns // 1000, second >> 7))
    with open(args.log, "w") as log:
        log.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
