#!/usr/bin/env python3
"""Runs every fuzz target of a fuzz build for a long time, niced, merges
each target's corpus, and prints per target the executions, the speed, the
coverage and the findings.

    fuzz/run_long.py --build build-fuzz --hours 8        (make fuzz-long HOURS=8)
    fuzz/run_long.py --build build-fuzz --seconds 120 --target url_fuzz

The time is shared out evenly over the targets, which run one after the
other (--parallel N runs N at once, each with its share). Each target
starts from its committed seeds (fuzz/corpus/NAME, never changed here) and
the corpus of earlier runs (fuzz/corpus-run/NAME, not committed), and adds
what it finds to the latter, which is merged (minimised) at the end.
Inputs as large as the limits allow (fuzz/make-large-seeds.py, in
fuzz/corpus-large/NAME) are run once each first, not mutated: one of them
among small inputs would take most of the time. Findings (crash-*, leak-*,
timeout-*, oom-* inputs) go to fuzz/findings/NAME;
the log of each run to fuzz/logs/NAME.log. Exits 1 when any target has a
finding.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# The largest input of each target: the limits the inputs are read under.
MAX_LEN = {
    "definition_fuzz": 4 << 20,  # max_definition_bytes
    "lint_fuzz": 4 << 20,
    "replace_text_fuzz": 4 << 20,
    "image_decode_fuzz": 1 << 20,
    "pdf_stamp_fuzz": 1 << 20,
    "picture_header_fuzz": 64 << 10,
    "image_encode_fuzz": 64 << 10,
}
DEFAULT_MAX_LEN = 4096

FINDING_PREFIXES = ("crash-", "leak-", "timeout-", "oom-", "slow-unit-")


def targets(build):
    folder = os.path.join(build, "fuzz")
    names = sorted(n for n in os.listdir(folder)
                   if n.endswith("_fuzz") and
                   os.access(os.path.join(folder, n), os.X_OK))
    return [os.path.join(folder, n) for n in names]


def corpus_name(target):
    return os.path.basename(target)[:-len("_fuzz")]


def findings(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder)
                  if n.startswith(FINDING_PREFIXES))


def run_one(target, seconds, nice):
    name = os.path.basename(target)
    corpus = corpus_name(target)
    run = os.path.join(HERE, "corpus-run", corpus)
    seeds = os.path.join(HERE, "corpus", corpus)
    found = os.path.join(HERE, "findings", name)
    logs = os.path.join(HERE, "logs")
    for folder in (run, found, logs):
        os.makedirs(folder, exist_ok=True)
    log_path = os.path.join(logs, name + ".log")
    max_len = MAX_LEN.get(name, DEFAULT_MAX_LEN)
    # Inputs as large as the limits allow (fuzz/make-large-seeds.py) run
    # once each, outside the corpus that is mutated.
    large = os.path.join(HERE, "corpus-large", corpus)
    if os.path.isdir(large):
        inputs = [os.path.join(large, n) for n in sorted(os.listdir(large))]
        with open(os.path.join(logs, name + ".large.log"), "w") as log:
            subprocess.run(["nice", "-n", str(nice), target,
                            "-artifact_prefix=" + found + "/"] + inputs,
                           stdout=log, stderr=subprocess.STDOUT)
    command = ["nice", "-n", str(nice), target, run]
    if os.path.isdir(seeds):
        command.append(seeds)
    command += ["-max_total_time=%d" % seconds, "-max_len=%d" % max_len,
                "-print_final_stats=1", "-timeout=60", "-rss_limit_mb=3072",
                "-artifact_prefix=" + found + "/"]
    with open(log_path, "w") as log:
        subprocess.run(command, stdout=log, stderr=subprocess.STDOUT)
    with open(log_path, errors="replace") as log:
        text = log.read()
    executions = re.findall(r"stat::number_of_executed_units:\s*(\d+)", text)
    speed = re.findall(r"stat::average_exec_per_sec:\s*(\d+)", text)
    progress = re.findall(r"#\d+\s+\w+\s+cov: (\d+) ft: (\d+)", text)
    result = {
        "name": name,
        "executions": int(executions[-1]) if executions else 0,
        "per_second": int(speed[-1]) if speed else 0,
        "cov": int(progress[-1][0]) if progress else 0,
        "ft": int(progress[-1][1]) if progress else 0,
        "findings": findings(found),
        "log": log_path,
    }
    merge(target, run, nice, max_len)
    result["corpus"] = len(os.listdir(run))
    return result


def merge(target, run, nice, max_len):
    """Keeps of the run corpus only the inputs that add coverage."""
    merged = run + ".merging"
    shutil.rmtree(merged, ignore_errors=True)
    os.makedirs(merged)
    done = subprocess.run(["nice", "-n", str(nice), target, "-merge=1",
                           "-max_len=%d" % max_len, merged, run],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode == 0:
        shutil.rmtree(run)
        os.rename(merged, run)
    else:
        shutil.rmtree(merged, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build-fuzz")
    time = parser.add_mutually_exclusive_group(required=True)
    time.add_argument("--hours", type=float, help="for all targets together")
    time.add_argument("--seconds", type=int, help="for each target")
    parser.add_argument("--target", action="append",
                        help="only this target (repeatable)")
    parser.add_argument("--parallel", type=int, default=1)
    parser.add_argument("--nice", type=int, default=19)
    args = parser.parse_args()

    chosen = [t for t in targets(args.build)
              if not args.target or os.path.basename(t) in args.target]
    if not chosen:
        print("no fuzz targets in %s/fuzz (run make fuzz)" % args.build)
        return 1
    if args.seconds:
        seconds = args.seconds
    else:
        rounds = -(-len(chosen) // max(args.parallel, 1))
        seconds = max(int(args.hours * 3600 / rounds), 10)
    print("%d targets, %d s each, %d at a time" %
          (len(chosen), seconds, args.parallel))
    sys.stdout.flush()
    with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
        results = list(pool.map(lambda t: run_one(t, seconds, args.nice),
                                chosen))
    print("%-22s %14s %9s %7s %8s %8s  %s" %
          ("target", "executions", "per s", "cov", "features", "corpus",
           "findings"))
    any_finding = False
    for r in results:
        any_finding = any_finding or bool(r["findings"])
        print("%-22s %14d %9d %7d %8d %8d  %s" % (
            r["name"], r["executions"], r["per_second"], r["cov"], r["ft"],
            r["corpus"], ", ".join(r["findings"]) or "none"))
    return 1 if any_finding else 0


if __name__ == "__main__":
    sys.exit(main())
