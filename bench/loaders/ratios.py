#!/usr/bin/env python3
"""Side-by-side ratios of the image loaders against their peers.

Runs a loader benchmark program several times (each run measures every
reader once, so the readers of one run are paired in time), takes each
pair's ratio of CPU times and prints the median ratio over the runs, with
the page faults per load and the load average before and after.

  bench/loaders/ratios.py BENCH_PROGRAM [runs] [core]
"""
import json
import os
import statistics
import subprocess
import sys

# (ours, peer) pairs by program.
PAIRS = {
    "bench_png_decode": [
        (f"{ours}/{k}", f"{peer}/{k}")
        for k in range(4)
        for ours in ("Own32", "OwnThenConvert")
        for peer in ("LibpngBgra", "LibpngRows")
    ] + [(f"Own/{k}", f"LibpngPlain/{k}") for k in range(4)]
      + [(f"KeyedLoad/{k}", f"KeyedLoadConverted/{k}") for k in range(4)],
    "bench_bmp_tga_decode": [
        (f"Our{kind}", f"Stb{kind}") for kind in ("Bmp", "Bmp8", "Bmp4", "Bmp32", "Tga", "Tga32", "TgaRaw", "TgaMapped")
    ],
}


def one_run(program, core):
    out = subprocess.run(
        ["taskset", "-c", str(core), program, "--benchmark_format=json", "--benchmark_min_time=0.3"],
        check=True, capture_output=True, text=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    core = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    pairs = PAIRS[os.path.basename(program)]
    load_before = open("/proc/loadavg").read().split()[:3]
    results = [one_run(program, core) for _ in range(runs)]
    load_after = open("/proc/loadavg").read().split()[:3]
    print(f"{runs} paired runs on core {core}; load average {' '.join(load_before)} -> {' '.join(load_after)}")
    for ours, peer in pairs:
        if ours not in results[0] or peer not in results[0]:
            continue
        ratios = [r[ours]["cpu_time"] / r[peer]["cpu_time"] for r in results]
        t_ours = statistics.median(r[ours]["cpu_time"] for r in results)
        t_peer = statistics.median(r[peer]["cpu_time"] for r in results)
        f_ours = statistics.median(r[ours].get("faults", 0) for r in results)
        f_peer = statistics.median(r[peer].get("faults", 0) for r in results)
        unit = results[0][ours]["time_unit"]
        print(f"{ours:>20} / {peer:<16} {statistics.median(ratios):5.2f}x  "
              f"({t_ours:.3f} / {t_peer:.3f} {unit} CPU; faults a load {f_ours:.0f} / {f_peer:.0f})")


if __name__ == "__main__":
    main()
