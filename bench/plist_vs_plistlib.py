#!/usr/bin/env python3
"""Parsing speed of our property-list reader against python3's plistlib.

Generates an XML and a binary property list of about 5 MB each, times
plistlib.loads on them and bench_plist (Google Benchmark) on the same files
in the same run, and prints ours / plistlib for each form: below 1.0 means
ours is faster.

    bench/plist_vs_plistlib.py [--bench build/bin/bench_plist] [--size-mb 5]
"""
import argparse
import datetime
import json
import os
import plistlib
import statistics
import subprocess
import sys
import tempfile
import time


def record(i):
    return {
        "file-label": "Application %d – Überblick" % i,
        "file-data": {
            "_CFURLAliasData": bytes((i * 31 + k * 7) & 0xFF for k in range(24)),
            "_CFURLString": "/Applications/Example %d.app" % i,
            "_CFURLStringType": 0,
        },
        "file-mod-date": i * 977,
        "scale": i / 7.0,
        "is-beta": i % 2 == 0,
        "installed": datetime.datetime(2001, 1, 1) + datetime.timedelta(hours=i),
        "languages": ["en", "fr", "de"],
    }


def generate(fmt, size):
    # The binary form shares equal values, so the size per record changes
    # with the count: scale the count twice.
    count = 1000
    for _ in range(3):
        data = plistlib.dumps({"persistent-apps": [record(i) for i in range(count)]}, fmt=fmt)
        count = max(1, int(count * size / len(data)))
    return data


def time_plistlib(data, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        plistlib.loads(data)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def time_ours(bench, xml_path, bin_path, runs):
    out = subprocess.run(
        [bench, "--xml=" + xml_path, "--binary=" + bin_path, "--benchmark_format=json",
         "--benchmark_repetitions=%d" % runs, "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            result[b["run_name"].split("/")[1]] = b["real_time"] * scale
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bin", "bench_plist"))
    parser.add_argument("--size-mb", type=float, default=5.0)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit("bench_plist not found at %s (build the bench_plist target, or pass --bench)" % args.bench)

    size = int(args.size_mb * 1024 * 1024)
    with tempfile.TemporaryDirectory() as tmp:
        files = {}
        for form, fmt in (("xml", plistlib.FMT_XML), ("binary", plistlib.FMT_BINARY)):
            files[form] = os.path.join(tmp, "bench." + form)
            with open(files[form], "wb") as f:
                f.write(generate(fmt, size))
        ours = time_ours(args.bench, files["xml"], files["binary"], args.runs)
        worst = 0.0
        print("%-7s %9s %12s %12s %8s" % ("form", "size", "ours", "plistlib", "ratio"))
        for form in ("xml", "binary"):
            with open(files[form], "rb") as f:
                data = f.read()
            theirs = time_plistlib(data, args.runs)
            ratio = ours[form] / theirs
            worst = max(worst, ratio)
            print("%-7s %7.2f MB %9.1f ms %9.1f ms %8.3f" % (
                form, len(data) / 1048576.0, ours[form] * 1e3, theirs * 1e3, ratio))
    print("ratio = ours / plistlib (below 1.0: ours is faster)")
    return 0 if worst < 1.0 else 1


if __name__ == "__main__":
    sys.exit(main())
