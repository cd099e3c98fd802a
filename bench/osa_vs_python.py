#!/usr/bin/env python3
"""Times the AppleScript component against python3 on the same work, in the
same run: a generated script of 1,000 lines (compiled and run), and a loop
of a million iterations. Each side is the median of RUNS runs inside its own
process (bench_osa: OSACompile + OSAExecute; python3: compile + exec), so
process start-up is left out. Prints ours / python3 per workload; below 1.0
means ours is faster.

    bench/osa_vs_python.py [--bench build/bin/bench_osa] [--runs 5]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def thousand_lines():
    """The same 1,000 statements in both languages."""
    apple, python = [], []
    apple.append("set acc to 0")
    python.append("acc = 0")
    apple.append('set words_ to {}')
    python.append("words_ = []")
    for k in range(1, 251):
        apple.append(f"set v{k} to ({k} * 7 + acc) mod 1000")
        python.append(f"v{k} = ({k} * 7 + acc) % 1000")
        apple.append(f"if v{k} > 500 then set acc to acc + 1")
        python.append(f"if v{k} > 500: acc = acc + 1")
        apple.append(f'set end of words_ to "w" & v{k}')
        python.append(f'words_.append("w" + str(v{k}))')
        apple.append(f"set acc to acc + (count of words_)")
        python.append("acc = acc + len(words_)")
    apple.append("acc")
    python.append("result = acc")
    return "\n".join(apple) + "\n", "\n".join(python) + "\n"


def million_loop():
    apple = "set s to 0\nrepeat with i from 1 to 1000000\nset s to s + i\nend repeat\ns\n"
    python = "s = 0\nfor i in range(1, 1000001):\n    s = s + i\nresult = s\n"
    return apple, python


def time_python(source, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        exec(compile(source, "<bench>", "exec"), {})
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def time_ours(bench, source, runs):
    with tempfile.NamedTemporaryFile("w", suffix=".applescript", delete=False) as f:
        f.write(source)
        path = f.name
    try:
        out = subprocess.run([bench, path, str(runs)], check=True, capture_output=True, text=True)
        return float(out.stdout.strip())
    finally:
        os.unlink(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bin", "bench_osa"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    print(f"{'workload':<22} {'ours ms':>10} {'python3 ms':>11} {'ratio':>7}")
    for name, (apple, python) in (("1,000-line script", thousand_lines()), ("million-iteration loop", million_loop())):
        assert apple.count("\n") >= 1000 or name != "1,000-line script"
        ours = time_ours(args.bench, apple, args.runs)
        theirs = time_python(python, args.runs)
        print(f"{name:<22} {ours:>10.2f} {theirs:>11.2f} {ours / theirs:>7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
