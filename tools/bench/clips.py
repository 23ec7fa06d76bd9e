"""The benchmark clips, made once with ffmpeg into build/bench/clips/.

Each picture carries its number plus one as a barcode over its top rows
(16 blocks, least significant bit left; 0 is left for "no picture"), on a
moving test pattern. H.264 single-slice (x264 zerolatency with one slice per
picture, as the player's lowest-latency peers expect), BT.709 tagged, a key
frame every 2 s; with or without an Opus tone."""

import os
import subprocess

from common import BARCODE_ROWS, OUT

FPS = 30
SECONDS = 10
FRAMES = FPS * SECONDS
# Width, height, kb/s and H.264 profile. x264's default is High (CABAC);
# the "-cb" clips are the same pictures as Constrained Baseline (CAVLC),
# the profile OpenH264 is made for and WebRTC peers send.
SIZES = {"720p": (1280, 720, 3000, "high"), "1080p": (1920, 1080, 6000, "high"),
         "720p-cb": (1280, 720, 3000, "baseline"), "1080p-cb": (1920, 1080, 6000, "baseline")}


def clip(size, audio=False):
    """Path of the clip for `size` (a key of SIZES), made when missing."""
    width, height, kbps, profile = SIZES[size]
    folder = os.path.join(OUT, "clips")
    os.makedirs(folder, exist_ok=True)
    # The sound runs the clip's whole length, so a service looping it sends
    # no gap in the sound at each turn (named apart from the clips made
    # before, whose sound ended 0.7 s early).
    path = os.path.join(folder, "barcode-%s%s.mkv" % (size, "-opus-full" if audio else ""))
    if os.path.exists(path):
        return path
    block = width // 16
    barcode = ("color=c=black:size=%dx%d:rate=%d,"
               "geq=lum='255*mod(floor((N+1)/pow(2\\,floor(X/%d)))\\,2)':cb=128:cr=128"
               % (width, BARCODE_ROWS, FPS, block))
    command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
               "-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%d" % (width, height, FPS),
               "-f", "lavfi", "-i", barcode]
    if audio:
        command += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
    command += ["-filter_complex",
                "[0][1]overlay=0:0,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[v]",
                "-map", "[v]"]
    if audio:
        command += ["-map", "2:a", "-c:a", "libopus", "-b:a", "64k", "-ac", "2",
                    "-frame_duration", "20"]
    # The length in seconds and not in pictures: stopping at the last
    # picture would cut off the sound the muxer still holds back.
    command += ["-t", str(SECONDS),
                "-c:v", "libx264", "-profile:v", profile, "-preset", "veryfast", "-tune", "zerolatency",
                "-x264-params", "sliced-threads=0:slices=1", "-g", str(2 * FPS),
                "-b:v", "%dk" % kbps, "-maxrate", "%dk" % kbps, "-bufsize", "%dk" % (kbps // 2),
                "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                "-color_range", "tv", path + ".part.mkv"]
    subprocess.run(command, check=True, timeout=600)
    os.rename(path + ".part.mkv", path)
    return path


def picture_height(size):
    return SIZES[size][1]
