#!/usr/bin/env python3
"""Times the command-line host on the benchmark inputs beside the floors of the same machine.

Called by bench/run.sh (which builds the release configuration and generates the inputs first):

    python3 bench/run_bench.py --host build/release/tools/vindrasollek [--runs 5]
                               [--cases TEG204_valid,...] [--ops check,convert,convert-data]

For every case and operation the host runs --runs times; the minimum and the median wall time and
the peak resident memory of each run (getrusage of the child) are kept. The floors are measured
in the same run on the same files: `iconv -f CP932 -t UTF-16LE` of the input (transcoding), and
`xmllint --stream --noout` over the documents a conversion produced, joined under one root
(well-formedness); `cp` of that joined file gives the time to write as much XML. The ratios are
printed against the targets and everything goes to bench/results/<date>.json and .txt.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
INPUTS = os.path.join(HERE, "inputs")
RESULTS = os.path.join(HERE, "results")

KIND = {"TEG203": ("specific-account", "385"), "TEG204": ("specific-account", "385"),
        "TEG900": ("certificate-of-balance", "001")}
CASE_ORDER = ["TEG204_one_record", "TEG204_valid", "TEG203_valid", "TEG900_valid", "TEG204_worst",
              "TEG204_one_holder", "TEG204_many_holders"]

# Targets: (label, case, what, limit); what is the ratio to compare. A case of "*" takes the
# largest value of the ratio over the cases of BIG_INPUT bytes or more.
TARGETS = [
    ("check, 19.9 MB TEG204, all valid", "TEG204_valid", "check/iconv", 2.0),
    ("check, worst case (every cell breaks a rule)", "TEG204_worst", "check/iconv", 4.0),
    ("convert into a folder, 19.9 MB TEG204", "TEG204_valid", "convert/(iconv+xmllint)", 2.0),
    ("convert-data (in memory), 19.9 MB TEG204", "TEG204_valid", "convert-data/convert", 1.0),
    ("peak resident memory, check and convert, 19.9 MB", "*", "check_convert_peak_rss/input", 6.0),
    ("one record, whole process (start-up, definitions)", "TEG204_one_record",
     "check/xmllint_definitions", 1.5),
]
# The files at the reader's size cap (19.9 MB); the memory target speaks of them.
BIG_INPUT = 19_000_000

# The one-record case: the first record of this input, checked with the definitions of its form,
# beside `xmllint --noout` of the same validation definition. A run takes milliseconds, so it is
# repeated at least this many times and the minimum is kept.
ONE_RECORD_SOURCE = "TEG204_valid"
ONE_RECORD_CASE = "TEG204_one_record"
ONE_RECORD_RUNS = 30


def timed(argv, stdout=subprocess.DEVNULL, cwd=None):
    """Runs argv; returns (seconds, peak RSS in bytes, exit status)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                            cwd=cwd)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    return seconds, usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status)


def summary(samples):
    return dict(min=min(samples), median=statistics.median(samples), runs=len(samples))


def host_argv(host, op, case, csv, definitions, output):
    kind, code = KIND[case["form"]]
    argv = [host, op, "--kind", kind, "--type", code, "--version", "1.0",
            "--definitions", definitions]
    if op != "check":
        argv += ["--software", "vindrasollek bench"]
    if op == "convert":
        argv += ["--output", output]
    return argv + [csv]


def join_documents(folder, joined):
    """Writes every XML file of the folder, without its declaration, under one root element;
    returns the number of documents and of bytes joined."""
    names = sorted(n for n in os.listdir(folder) if n.endswith(".xml"))
    total = 0
    with open(joined, "wb") as out:
        out.write(b"<documents>")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if data.startswith(b"<?xml "):
                data = data[data.index(b"?>") + 2:]
            out.write(data)
            total += len(data)
        out.write(b"</documents>")
    return len(names), total


def measure_case(args, case, work):
    name = case["file"][:-4]
    csv = os.path.join(INPUTS, case["file"])
    definitions = os.path.normpath(os.path.join(INPUTS, case["definitions"]))
    size = os.path.getsize(csv)
    result = dict(case=name, form=case["form"], records=case["records"], input_bytes=size,
                  definitions=os.path.relpath(definitions, REPO), ops={}, floors={})

    # Floor: transcoding the input.
    samples = [timed(["iconv", "-f", "CP932", "-t", "UTF-16LE", csv])[0] for _ in range(args.runs)]
    result["floors"]["iconv"] = summary(samples)

    joined = None
    for op in args.ops:
        times, peaks, codes = [], [], []
        for run in range(args.runs):
            output = os.path.join(work, "%s-%s-%d" % (name, op, run))
            os.makedirs(output)
            seconds, peak, code = timed(host_argv(args.host, op, case, csv, definitions, output))
            times.append(seconds)
            peaks.append(peak)
            codes.append(code)
            if op == "convert" and joined is None:
                joined = os.path.join(work, name + "-joined.xml")
                count, xml_bytes = join_documents(output, joined)
                result["documents"] = count
                result["xml_bytes"] = xml_bytes
                if count == 0:
                    joined = ""
            shutil.rmtree(output)
        result["ops"][op] = dict(summary(times), exit=sorted(set(codes)), peak_rss=peaks,
                                 peak_rss_max=max(peaks))
        print("  %-13s min %7.3f s  median %7.3f s  peak %6.1f MB  exit %s"
              % (op, min(times), statistics.median(times), max(peaks) / 1e6,
                 ",".join(map(str, sorted(set(codes))))), flush=True)

    if joined:
        samples = [timed(["xmllint", "--stream", "--noout", joined])[0] for _ in range(args.runs)]
        result["floors"]["xmllint"] = summary(samples)
        copies = []
        for _ in range(args.runs):
            target = joined + ".copy"
            copies.append(timed(["cp", joined, target])[0])
            os.remove(target)
        result["floors"]["write"] = summary(copies)
        os.remove(joined)
    floors = result["floors"]
    print("  floors: iconv %.3f s%s" % (
        floors["iconv"]["min"],
        "  xmllint %.3f s  write %.3f s" % (floors["xmllint"]["min"], floors["write"]["min"])
        if "xmllint" in floors else ""), flush=True)
    return result


def write_first_record(source, target):
    """Writes the first record of a CSV file (its first line: the generated records hold no line
    break inside a cell) to target."""
    with open(source, "rb") as f:
        line = f.readline()
    if line.count(b'"') % 2:
        raise SystemExit("the first record of %s spans lines" % source)
    with open(target, "wb") as f:
        f.write(line)


def measure_one_record(args, manifest, work):
    """The whole process on a one-record file (start-up, definitions, check) beside xmllint
    reading the same validation definition."""
    source = manifest[ONE_RECORD_SOURCE]
    csv = os.path.join(work, ONE_RECORD_CASE + ".csv")
    write_first_record(os.path.join(INPUTS, source["file"]), csv)
    definitions = os.path.normpath(os.path.join(INPUTS, source["definitions"]))
    validation = os.path.join(definitions, "%s_1.0_vld.xml" % source["form"])
    runs = max(args.runs, ONE_RECORD_RUNS)
    case = dict(source, file=os.path.basename(csv), records=1)
    result = dict(case=ONE_RECORD_CASE, form=source["form"], records=1,
                  input_bytes=os.path.getsize(csv), definitions=os.path.relpath(definitions, REPO),
                  ops={}, floors={})
    # Alternated, so that a change of the machine's load touches both alike.
    host, floor, peaks, codes = [], [], [], []
    argv = host_argv(args.host, "check", case, csv, definitions, None)
    for _ in range(runs):
        seconds, peak, code = timed(argv)
        host.append(seconds)
        peaks.append(peak)
        codes.append(code)
        floor.append(timed(["xmllint", "--noout", validation])[0])
    result["ops"]["check"] = dict(summary(host), exit=sorted(set(codes)), peak_rss=peaks,
                                  peak_rss_max=max(peaks))
    result["floors"]["xmllint_definitions"] = summary(floor)
    print("  check         min %7.4f s  median %7.4f s  peak %6.1f MB  exit %s"
          % (min(host), statistics.median(host), max(peaks) / 1e6,
             ",".join(map(str, sorted(set(codes))))), flush=True)
    print("  floor: xmllint --noout %s %.4f s" % (os.path.basename(validation), min(floor)),
          flush=True)
    return result


def ratios(results):
    by_case = {r["case"]: r for r in results}
    out = {}
    for r in results:
        x = {}
        for op, m in r["ops"].items():
            if "iconv" in r["floors"]:
                x[op + "/iconv"] = m["min"] / r["floors"]["iconv"]["min"]
            if "xmllint_definitions" in r["floors"]:
                x[op + "/xmllint_definitions"] = (
                    m["min"] / r["floors"]["xmllint_definitions"]["min"])
            x[op + "_peak_rss/input"] = m["peak_rss_max"] / r["input_bytes"]
        out[r["case"]] = x
        if "iconv" not in r["floors"]:
            continue
        iconv = r["floors"]["iconv"]["min"]
        if "xmllint" in r["floors"] and "convert" in r["ops"]:
            x["convert/(iconv+xmllint)"] = r["ops"]["convert"]["min"] / (
                iconv + r["floors"]["xmllint"]["min"])
        x["peak_rss/input"] = max(m["peak_rss_max"] for m in r["ops"].values()) / r["input_bytes"]
        if "convert" in r["ops"] and "convert-data" in r["ops"]:
            x["convert-data/convert"] = r["ops"]["convert-data"]["min"] / r["ops"]["convert"]["min"]
        peaks = [r["ops"][op]["peak_rss_max"] for op in ("check", "convert") if op in r["ops"]]
        if peaks and r["input_bytes"] >= BIG_INPUT:
            x["check_convert_peak_rss/input"] = max(peaks) / r["input_bytes"]
    one, many = by_case.get("TEG204_one_holder"), by_case.get("TEG204_many_holders")
    if one and many:
        for op in one["ops"]:
            if op in many["ops"]:
                out["TEG204_one_holder"][op + "/many_holders"] = (
                    one["ops"][op]["min"] / many["ops"][op]["min"])
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cases", default=",".join(CASE_ORDER))
    parser.add_argument("--ops", default="check,convert,convert-data")
    args = parser.parse_args()
    args.ops = args.ops.split(",")
    with open(os.path.join(INPUTS, "inputs.json"), encoding="utf-8") as f:
        manifest = {e["file"][:-4]: e for e in json.load(f)}
    cases = [c for c in args.cases.split(",") if c]
    for c in cases:
        if c not in manifest and c != ONE_RECORD_CASE:
            raise SystemExit("unknown case %s (inputs: %s)" % (c, ", ".join(manifest)))

    started = datetime.datetime.now()
    load_before = os.getloadavg()
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    results = []
    work = tempfile.mkdtemp(prefix="vs-bench-")
    try:
        for c in cases:
            if c == ONE_RECORD_CASE:
                print("%s (the first record of %s)" % (c, ONE_RECORD_SOURCE), flush=True)
                results.append(measure_one_record(args, manifest, work))
                continue
            print("%s (%d bytes)" % (c, os.path.getsize(os.path.join(INPUTS, manifest[c]["file"]))),
                  flush=True)
            results.append(measure_case(args, manifest[c], work))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    r = ratios(results)
    load_after = os.getloadavg()
    lines = ["Vindrasollek benchmark %s, commit %s, %s, %d cores, %d runs each" % (
        started.strftime("%Y-%m-%d %H:%M:%S"), commit, platform.machine(), os.cpu_count(),
        args.runs),
        "load average (1, 5, 15 min): %.2f %.2f %.2f before, %.2f %.2f %.2f after" % (
            load_before + load_after), ""]
    lines.append("%-20s %-13s %9s %9s %9s %8s" % ("case", "operation", "min s", "median s",
                                                   "peak MB", "x floor"))
    for res in results:
        for op, m in res["ops"].items():
            x = r[res["case"]]
            floor_ratio = x.get(op + "/iconv", x.get(op + "/xmllint_definitions"))
            lines.append("%-20s %-13s %9.4f %9.4f %9.1f %8.2f" % (
                res["case"], op, m["min"], m["median"], m["peak_rss_max"] / 1e6, floor_ratio))
        f = res["floors"]
        if "xmllint_definitions" in f:
            lines.append("%-20s %-13s %9.4f %9.4f   (xmllint --noout of the validation definition)"
                         % (res["case"], "floor xmllint", f["xmllint_definitions"]["min"],
                            f["xmllint_definitions"]["median"]))
            continue
        lines.append("%-20s %-13s %9.3f %9.3f" % (res["case"], "floor iconv", f["iconv"]["min"],
                                                  f["iconv"]["median"]))
        if "xmllint" in f:
            lines.append("%-20s %-13s %9.3f %9.3f   (%d documents, %.1f MB of XML)" % (
                res["case"], "floor xmllint", f["xmllint"]["min"], f["xmllint"]["median"],
                res["documents"], res["xml_bytes"] / 1e6))
            lines.append("%-20s %-13s %9.3f %9.3f" % (res["case"], "floor write",
                                                      f["write"]["min"], f["write"]["median"]))
    lines += ["", "%-50s %-28s %8s %8s  %s" % ("target", "ratio", "value", "limit", "")]
    verdicts = []
    for label, case, what, limit in TARGETS:
        if case == "*":
            present = [(r[c][what], c) for c in r if what in r[c]]
            if not present:
                continue
            value, where = max(present)
            shown = "%s (%s)" % (what.replace("check_convert_", ""), where)
        else:
            if case not in r or what not in r[case]:
                continue
            value, shown = r[case][what], what
        ok = value <= limit
        verdicts.append(dict(target=label, ratio=shown, value=value, limit=limit, met=ok))
        lines.append("%-50s %-28s %8.2f %8.2f  %s" % (label, shown[:28], value, limit,
                                                       "met" if ok else "NOT MET"))
    text = "\n".join(lines) + "\n"
    print()
    print(text, end="")

    os.makedirs(RESULTS, exist_ok=True)
    stem = os.path.join(RESULTS, started.strftime("%Y-%m-%d-%H%M%S"))
    with open(stem + ".json", "w", encoding="utf-8") as f:
        json.dump(dict(date=started.isoformat(timespec="seconds"), commit=commit,
                       cores=os.cpu_count(), load_before=load_before, load_after=load_after,
                       runs=args.runs, host=args.host,
                       results=results, ratios=r, targets=verdicts), f, indent=1)
    with open(stem + ".txt", "w", encoding="utf-8") as f:
        f.write(text)
    print("results: %s.json, %s.txt" % (os.path.relpath(stem, REPO), os.path.relpath(stem, REPO)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
