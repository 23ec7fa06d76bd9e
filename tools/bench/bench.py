"""./talvor bench: every row measured against its reference in the same run,
printed as one table and written to build/bench/bench.json.

Machines here are shared and noisy: each row's runs interleave ours and the
reference's, figures are medians over the runs, and goals are judged on
ratios where a reference exists."""

import argparse
import json
import math
import os
import sys
import time

import common
import glass
import rows_extra

FRAME_MS = 1000.0 / 30


def row(name, unit, ours, reference, goal, passed, reference_name=None, runs=None):
    ratio = (ours / reference if reference not in (None, 0) and ours is not None
             and not math.isnan(reference) and not math.isnan(ours) else None)
    return {"name": name, "unit": unit, "ours": ours, "reference": reference,
            "reference_name": reference_name, "ratio": ratio, "goal": goal,
            "pass": bool(passed) if passed is not None else None, "runs": runs}


def without_ratio(r):
    r["ratio"] = None
    return r


def glass_rows(display, sizes, buffers, decoders, runs, seconds, log):
    """Glass-to-glass delay, interleaving GStreamer and each of our settings."""
    results = {}
    for run in range(runs):
        for size in sizes:
            configs = [("gstreamer", None, None)] + [
                ("ours", b, d) for b in buffers for d in decoders]
            # Rotate the order each run so no setting always follows another.
            shift = run % len(configs)
            for kind, buffer_ms, decoder in configs[shift:] + configs[:shift]:
                if kind == "gstreamer":
                    result = glass.run_gstreamer(display, size, seconds)
                else:
                    result = glass.run_ours(display, size, buffer_ms, decoder, seconds)
                results.setdefault((size, kind, buffer_ms, decoder), []).append(result)
                log("glass %s %s buffer %s %s: median %.1f p99 %.1f ms (%d pictures)"
                    % (size, kind, buffer_ms, decoder or "", result.median, result.p99,
                       len(result.delays)))
    out = []
    for size in sizes:
        reference = results[(size, "gstreamer", None, None)]
        ref_median = common.median([r.median for r in reference])
        ref_p99 = common.median([r.p99 for r in reference])
        for decoder in decoders:
            for buffer_ms in buffers:
                ours = results[(size, "ours", buffer_ms, decoder)]
                median = common.median([r.median for r in ours])
                p99 = common.median([r.p99 for r in ours])
                label = "glass-to-glass %s %s buffer %d" % (size, decoder, buffer_ms)
                if buffer_ms == 0:
                    out.append(row(label + " median", "ms", median, ref_median,
                                   "<= 1.2x GStreamer", median <= 1.2 * ref_median,
                                   "GStreamer", runs))
                    out.append(row(label + " p99", "ms", p99, ref_p99, "<= 1.5x GStreamer p99",
                                   p99 <= 1.5 * ref_p99, "GStreamer", runs))
                else:
                    # GStreamer at latency 0 for scale; the goal is the buffer time.
                    out.append(without_ratio(row(
                        label + " median", "ms", median, ref_median, "%d +- 5 ms" % buffer_ms,
                        abs(median - buffer_ms) <= 5, "GStreamer at 0", runs)))
                    out.append(without_ratio(row(
                        label + " p99", "ms", p99, ref_p99, "<= %d + one frame" % buffer_ms,
                        p99 <= buffer_ms + FRAME_MS, "GStreamer at 0", runs)))
    return out


def print_table(rows, stream=sys.stdout):
    def fmt(value):
        if value is None or (isinstance(value, float) and math.isnan(value)):
            return "-"
        return "%.2f" % value if abs(value) < 100 else "%.0f" % value
    headers = ("row", "ours", "reference", "ratio", "goal", "pass")
    table = [headers] + [
        (r["name"] + " (%s)" % r["unit"], fmt(r["ours"]),
         fmt(r["reference"]) + (" " + r["reference_name"] if r["reference_name"] else ""),
         ("%.2fx" % r["ratio"]) if r["ratio"] is not None else "-", r["goal"],
         {True: "yes", False: "NO", None: "-"}[r["pass"]]) for r in rows]
    widths = [max(len(line[i]) for line in table) for i in range(len(headers))]
    for i, line in enumerate(table):
        stream.write("| " + " | ".join(cell.ljust(widths[j]) for j, cell in enumerate(line))
                     + " |\n")
        if i == 0:
            stream.write("|" + "|".join("-" * (w + 2) for w in widths) + "|\n")


def main():
    parser = argparse.ArgumentParser(description="Talvor Player's benchmark table.")
    parser.add_argument("--smoke", action="store_true",
                        help="one short run of each row (CI): checks the bench works")
    parser.add_argument("--runs", type=int, default=None)
    parser.add_argument("--only", default=None,
                        help="comma-separated row groups: glass,startup,catchup,cpu,audio,scale,gbench")
    parser.add_argument("--out", default=os.path.join(common.OUT, "bench.json"))
    parser.add_argument("--player", default=None,
                        help="measure this talvor-play (another build's) in place of ours")
    parser.add_argument("--table", default=None, metavar="JSON",
                        help="print the table of an earlier run's JSON and exit")
    args = parser.parse_args()
    if args.table:
        with open(args.table) as saved:
            print_table(json.load(saved)["rows"])
        return 0
    if args.player:
        common.PLAYER = os.path.abspath(args.player)
    smoke = args.smoke
    runs = args.runs or (1 if smoke else 5)
    groups = set((args.only or "glass,startup,catchup,cpu,audio,scale,gbench").split(","))
    started = time.monotonic()

    def log(message):
        sys.stderr.write("[%5.0fs] %s\n" % (time.monotonic() - started, message))

    rows = []
    with common.Display() as display:
        decoders = common.decoders(display)
        if not decoders:
            display.alive()
            raise SystemExit("talvor-play offers no H.264 decoder here")
        if "glass" in groups:
            rows += glass_rows(display,
                               ["720p"] if smoke else ["720p", "1080p"],
                               [0] if smoke else [0, 200, 1000],
                               decoders[:1] if smoke else decoders,
                               runs, 4 if smoke else 10, log)
            if not smoke:
                # OpenH264 decodes the High clips above at its CABAC's pace,
                # several times slower than CAVLC: the same pictures as
                # Constrained Baseline, at buffer 0, against GStreamer fed those.
                rows += glass_rows(display, ["720p-cb", "1080p-cb"], [0], decoders, runs, 10, log)
        if "startup" in groups:
            rows += rows_extra.startup_rows(display, decoders[0], 3 if smoke else 20, log)
        if "catchup" in groups:
            rows += rows_extra.catchup_rows(display, decoders[0], runs, log)
        if "cpu" in groups:
            rows += rows_extra.cpu_rows(display, decoders[0], runs, 5 if smoke else 30, log)
        if "audio" in groups:
            rows += rows_extra.audio_rows(display, decoders[0], 5 if smoke else 60, log)
        if "scale" in groups:
            rows += rows_extra.scale_rows(display, decoders[0], smoke, log)
        if "gbench" in groups:
            rows += rows_extra.gbench_rows(display, smoke, log)

    print_table(rows)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as out:
        json.dump({"smoke": smoke, "runs": runs, "rows": rows}, out, indent=1)
    sys.stderr.write("talvor bench: %d rows, %d pass, written to %s\n"
                     % (len(rows), sum(1 for r in rows if r["pass"]), args.out))
    # A goal missed is a finding, not a failure of the command; a row that
    # measured nothing is.
    missing = [r["name"] for r in rows if r["ours"] is None or
               (isinstance(r["ours"], float) and math.isnan(r["ours"]))]
    if missing:
        sys.stderr.write("talvor bench: no figure for: %s\n" % ", ".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
