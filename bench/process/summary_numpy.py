#!/usr/bin/env python3
"""The noise summary of dalvane-cli summary written plainly with numpy, as a
user would in a script: the yardstick of bench/process/summary_vs_numpy.sh.

usage: summary_numpy.py DATA_DIR SERIAL FROM TO [none|events]
(dates YYYY-MM-DD; the default periods 7,19,23)."""
import math
import os
import sys

import numpy as np

D, E, N = 7, 19, 23


def bcd(b):
    return (b >> 4) * 10 + (b & 15)


def load_day(folder):
    bins = sorted((f for f in os.listdir(folder) if f.upper().endswith(".BIN")), key=str.lower)
    leq = np.full(86401, np.nan)
    lmax = np.full(86401, np.nan)
    spans = []
    runs = []
    for name in bins:
        with open(os.path.join(folder, name), "rb") as f:
            head = f.read(128)
        if len(head) < 128:
            return None
        runs.append(head)
    if not runs:
        return None
    for head in runs:
        run = head[30] | (head[31] << 8)
        if head[17] == 1:
            path = os.path.join(folder, "R%03d.PRF" % run)
            if os.path.exists(path):
                size = 28 if head[22] == 1 else 18
                raw = np.fromfile(path, dtype=np.uint8)
                raw = raw[: len(raw) // size * size].reshape(-1, size).astype(np.int64)
                slot = bcd(raw[:, 0]) * 3600 + bcd(raw[:, 1]) * 60 + bcd(raw[:, 2])
                ok = slot <= 86400
                leq[slot[ok]] = (raw[ok, 6] | (raw[ok, 7] << 8)) / 320.0
                lmax[slot[ok]] = (raw[ok, 10] | (raw[ok, 11] << 8)) / 320.0
        path = os.path.join(folder, "R%03d.EVT" % run)
        if os.path.exists(path):
            raw = np.fromfile(path, dtype=np.uint8)
            if len(raw) >= 32:
                count = int(raw[8]) | (int(raw[9]) << 8)
                lead = int(raw[19])
                recs = raw[32 : 32 + count * 44]
                recs = recs[: len(recs) // 44 * 44].reshape(-1, 44).astype(np.int64)
                start = bcd(recs[:, 0]) * 3600 + bcd(recs[:, 1]) * 60 + bcd(recs[:, 2]) - lead
                dur = bcd(recs[:, 4]) * 3600 + bcd(recs[:, 5]) * 60 + bcd(recs[:, 6]) + lead
                dur = np.where(start < 0, dur + start, dur)
                start = np.maximum(start, 0)
                spans.extend(zip(start.tolist(), (start + dur).tolist()))
    return leq, lmax, spans


def energy(levels):
    if levels.size == 0:
        return None
    return 10 * math.log10(np.mean(10 ** (levels / 10)))


def figures(leqs, maxes, hours, days):
    counted = leqs.size
    cov = 100.0 * counted / (86400 * days) if days else 0.0
    if counted == 0:
        return [cov] + [None] * 9
    ld = energy(leqs[(hours >= D) & (hours < E)])
    le = energy(leqs[(hours >= E) & (hours < N)])
    ln = energy(leqs[(hours >= N) | (hours < D)])
    lden = None
    if None not in (ld, le, ln):
        lden = 10 * math.log10(((E - D) * 10 ** (ld / 10) + (N - E) * 10 ** ((le + 5) / 10)
                                + (24 - N + D) * 10 ** ((ln + 10) / 10)) / 24)
    ok = ~np.isnan(maxes) & (maxes != -1.0)
    lafmax = float(maxes[ok].max()) if ok.any() else None
    v = np.sort(leqs)
    ranks = [v[math.ceil((100 - n) * counted / 100) - 1] for n in (10, 50, 90)]
    return [cov, energy(leqs), ld, le, ln, lden, lafmax] + [float(r) for r in ranks]


def text(x):
    return "" if x is None else "%.1f" % x


def main():
    base, serial, d_from, d_to = sys.argv[1:5]
    exclude = sys.argv[5] if len(sys.argv) > 5 else "none"
    lo, hi = d_from.replace("-", ""), d_to.replace("-", "")
    folder = os.path.join(base, serial)
    days = sorted(d for d in os.listdir(folder) if len(d) == 8 and d.isdigit() and lo <= d <= hi)
    hours_of_day = np.arange(86400) // 3600
    out = ["date,coverage,laeq,lday,levening,lnight,lden,lafmax,l10,l50,l90"]
    all_leq, all_max, all_hours, n_days = [], [], [], 0
    for day in days:
        loaded = load_day(os.path.join(folder, day))
        if loaded is None:
            print("left out " + day, file=sys.stderr)
            continue
        leq, lmax, spans = loaded
        keep = ~np.isnan(leq[:86400]) & (leq[:86400] != -1.0)
        if exclude == "events":
            mark = np.zeros(86401, dtype=np.int32)
            for a, b in spans:
                mark[a] += 1
                mark[min(b, 86399) + 1] -= 1
            keep &= np.cumsum(mark)[:86400] == 0
        leqs, maxes, hours = leq[:86400][keep], lmax[:86400][keep], hours_of_day[keep]
        fig = figures(leqs, maxes, hours, 1)
        out.append("%s-%s-%s," % (day[:4], day[4:6], day[6:]) + ",".join(text(x) for x in fig))
        all_leq.append(leqs)
        all_max.append(maxes)
        all_hours.append(hours)
        n_days += 1
    if n_days:
        fig = figures(np.concatenate(all_leq), np.concatenate(all_max), np.concatenate(all_hours),
                      n_days)
    else:
        fig = [0.0] + [None] * 9
    out.append("all," + ",".join(text(x) for x in fig))
    print("\n".join(out))


if __name__ == "__main__":
    main()
