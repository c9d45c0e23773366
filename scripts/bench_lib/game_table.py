#!/usr/bin/env python3
"""Prints the table of `scripts/bench game` from the measurements it took.

usage: game_table.py OURS_TIMES PEER_TIMES FRAME_COSTS PEAK_KIB [ENGINE_TIMES]
  OURS_TIMES, PEER_TIMES  files of wall-clock seconds, one run a line
  ENGINE_TIMES            seconds spent inside the engine's frames in each of our runs
  FRAME_COSTS             the --frame-costs file of the long run
  PEAK_KIB                the long run's peak resident memory (/usr/bin/time %M)
"""
import json
import statistics
import sys

FRAMES_PER_MINUTE = 3600


def percentile(values, q):
    ordered = sorted(values)
    # Nearest rank: the smallest value with at least q of the values at or below it.
    rank = max(1, min(len(ordered), int(-(-q * len(ordered) // 1))))
    return ordered[rank - 1]


def times(path):
    with open(path) as f:
        return [float(line) for line in f if line.strip()]


def main():
    ours_file, peer_file, costs_file, peak_file = sys.argv[1:5]
    ours, peer = times(ours_file), times(peer_file)
    engine = times(sys.argv[5]) if len(sys.argv) > 5 else []
    with open(costs_file) as f:
        costs = json.load(f)
    with open(peak_file) as f:
        peak_mib = int(f.read().split()[-1]) / 1024.0
    frames = costs["frameMicros"]
    store = costs["storeCallMicros"]
    resident = [kib / 1024.0 for kib in costs["residentKiBByMinute"]]
    minutes = len(frames) // FRAMES_PER_MINUTE

    rows = []

    def row(what, figure, target="", met=None):
        rows.append((what, figure, target, "" if met is None else "yes" if met else "NO"))

    ours_median, peer_median = statistics.median(ours), statistics.median(peer)
    speed = peer_median / ours_median
    row(f"300 game s headless autoplay, wall s (median of {len(ours)})",
        f"ours {ours_median:.2f}, peer {peer_median:.2f}")
    row("  speed against the peer (peer time / ours)", f"{speed:.2f}x", ">= 2x", speed >= 2.0)
    p50, p99 = percentile(frames, 0.50), percentile(frames, 0.99)
    if engine:
        engine_median = statistics.median(engine)
        row("  of ours, inside the engine's frames (the rest: autoplay, start-up)", f"{engine_median:.2f}")
        row("  the peer's time / the engine frames' alone", f"{peer_median / engine_median:.2f}x")
    row(f"frame cost p50, logic + physics ({len(frames)} frames)", f"{p50:.0f} us")
    row("frame cost p99, logic + physics", f"{p99:.0f} us", "<= 330 us", p99 <= 330.0)
    if minutes >= 2:
        first = statistics.mean(frames[:FRAMES_PER_MINUTE])
        last = statistics.mean(frames[(minutes - 1) * FRAMES_PER_MINUTE:minutes * FRAMES_PER_MINUTE])
        row(f"mean frame cost, minute 1 / minute {minutes}", f"{first:.0f} / {last:.0f} us")
        row(f"  minute {minutes} / minute 1", f"{last / first:.2f}", "<= 1.1", last / first <= 1.1)
    if store:
        row(f"store call p99.9 on the frame thread ({len(store)} calls)", f"{percentile(store, 0.999):.0f} us")
    row(f"peak memory, {minutes}-minute run", f"{peak_mib:.1f} MiB", "<= 64 MiB", peak_mib <= 64.0)
    if len(resident) >= 6:
        growth = resident[-1] - resident[4]
        row(f"  resident memory, minute 5 -> minute {len(resident)}", f"{resident[4]:.1f} -> {resident[-1]:.1f} MiB",
            "flat: grows <= 2 MiB", growth <= 2.0)

    widths = [max(len(r[i]) for r in rows + [("measure", "figure", "target", "met")]) for i in range(4)]
    line = lambda r: "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(("measure", "figure", "target", "met")))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    main()
