"""The bench's and the soak's arithmetic on made-up logs: matching pictures
seen to their sends, the catch-up time after a stall, the soak's verdicts."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import clips  # noqa: E402
import glass  # noqa: E402
import rows_extra  # noqa: E402
import soak  # noqa: E402

FRAME_US = 1000000 / 30


def schedule(count, stall_at=None, stall_us=500000):
    """Sends of `count` pictures on a 30 fps schedule; with a stall before
    picture `stall_at`, whose backlog then leaves at once."""
    sent = []
    for k in range(count):
        due = 1000000 + k * FRAME_US
        if stall_at is not None and k >= stall_at:
            due = max(due, 1000000 + stall_at * FRAME_US + stall_us)
        sent.append(((k % clips.FRAMES) + 1, int(due)))
    return sent


class JoinTest(unittest.TestCase):
    def test_matches_the_latest_send_of_a_number_before_it_shows(self):
        sent = schedule(2 * clips.FRAMES)  # The clip twice: every number twice.
        shown = [(t + 25000, n) for n, t in sent]
        result = glass.Result(sent, shown, warm_up_us=0)
        self.assertEqual(len(result.delays), len(sent))
        self.assertTrue(all(abs(d - 25.0) < 1e-6 for d in result.delays))
        self.assertEqual([k for _, _, k in result.samples], list(range(len(sent))))

    def test_leaves_out_the_warm_up_and_numbers_never_sent(self):
        sent = schedule(90)
        shown = [(t + 10000, n) for n, t in sent] + [(sent[-1][1] + 50000, 4000)]
        result = glass.Result(sent, shown, warm_up_us=1000000)
        self.assertEqual(len(result.delays), 90 - 30)

    def test_pictures_sent_counts_marked_video_packets(self):
        packets = [("video", 1, 0, 0, 10, 0), ("video", 2, 0, 0, 11, 1),
                   ("audio", 3, 0, 0, 12, 1), ("video", 4, 3000, 0, 40, 1)]
        self.assertEqual(glass.pictures_sent(packets), [(1, 11), (2, 40)])


class CatchUpTest(unittest.TestCase):
    def test_time_until_the_delay_is_back_after_a_stall(self):
        stall_at = 120
        sent = schedule(300, stall_at)
        release = sent[stall_at][1]
        shown = []
        ready = 0
        for k, (n, t) in enumerate(sent):
            # 20 ms after its send, and one picture at most each 6 ms.
            ready = max(t + 20000, ready + 6000)
            shown.append((ready, n))
        result = glass.Result(sent, shown, warm_up_us=0)
        recovery = rows_extra.recovery_ms(result)
        # The backlog (pictures 120 to 135) shows 6 ms apart from 20 ms after
        # the release, 27 ms a picture nearer its schedule; 136 and 137 still
        # queue behind it; 138, due 100 ms after the release and shown at
        # 128 ms, is the first back within a frame of the 20 ms before.
        self.assertIsNotNone(recovery)
        self.assertAlmostEqual(recovery, 128.0, delta=1.0)
        self.assertEqual(release, sent[stall_at + 1][1])

    def test_never_recovering_and_no_stall(self):
        sent = schedule(300, 120)
        frozen = [(t + 20000 + (1500000 if k >= 120 else 0), n)
                  for k, (n, t) in enumerate(sent)]
        self.assertIsNone(rows_extra.recovery_ms(glass.Result(sent, frozen, warm_up_us=0)))
        steady = schedule(300)
        shown = [(t + 20000, n) for n, t in steady]
        self.assertIsNone(rows_extra.recovery_ms(glass.Result(steady, shown, warm_up_us=0)))


class SoakVerdictTest(unittest.TestCase):
    def minutes(self, count, rss=100.0, threads=40, fds=8):
        return [{"minute": m + 1, "delay_median_ms": 230.0, "rss_mb": rss, "threads": threads,
                 "fds": fds} for m in range(count)]

    def test_flat_noisy_delay_passes_and_a_creep_fails(self):
        noise = [2.5, -1.0, 0.5, -2.0, 1.5, -0.5] * 10
        flat = [(i / 6.0, 230 + noise[i]) for i in range(60)]
        self.assertEqual(soak.judge(self.minutes(10), flat), [])
        creeping = [(x, y + 3.0 * x) for x, y in flat]  # 3 ms a minute.
        reasons = soak.judge(self.minutes(10), creeping)
        self.assertEqual(len(reasons), 1)
        self.assertIn("creeps", reasons[0])

    def test_growth_after_the_first_minute_fails(self):
        spans = [(i / 6.0, 230.0) for i in range(18)]
        cases = [("rss_mb", 100.0 + soak.MEMORY_SLACK_MB + 1, "memory"),
                 ("threads", 41, "threads"), ("fds", 9, "descriptors")]
        for field, value, word in cases:
            minutes = self.minutes(3)
            minutes[2][field] = value
            reasons = soak.judge(minutes, spans)
            self.assertEqual(len(reasons), 1, field)
            self.assertIn(word, reasons[0])
        # Within the allocator's slack is no growth.
        minutes = self.minutes(3)
        minutes[1]["rss_mb"] += soak.MEMORY_SLACK_MB - 1
        self.assertEqual(soak.judge(minutes, spans), [])


class BenchmarkResultTest(unittest.TestCase):
    def test_takes_the_median_of_repetitions_else_the_single_run(self):
        def result(name, time, aggregate=None):
            entry = {"name": name, "real_time": time}
            if aggregate:
                entry.update(run_type="aggregate", aggregate_name=aggregate)
            return entry
        repeated = [result("BM_Decode/FFmpeg/720/iterations:300_mean", 7.0, "mean"),
                    result("BM_Decode/FFmpeg/720/iterations:300_cv", 0.2, "cv"),
                    result("BM_Decode/FFmpeg/720/iterations:300_median", 5.0, "median"),
                    result("BM_Decode/FFmpeg/1080/iterations:300_median", 11.0, "median")]
        results = {r["name"]: r for r in repeated}
        self.assertEqual(rows_extra._find(results, "BM_Decode/FFmpeg/720/")["real_time"], 5.0)
        single = {"BM_Decode/FFmpeg/720/iterations:300":
                  result("BM_Decode/FFmpeg/720/iterations:300", 6.0)}
        self.assertEqual(rows_extra._find(single, "BM_Decode/FFmpeg/720/")["real_time"], 6.0)
        self.assertIsNone(rows_extra._find(single, "BM_Decode/OpenH264/720/"))


if __name__ == "__main__":
    unittest.main()
