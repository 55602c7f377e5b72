#!/usr/bin/env python3
"""Runs the Linux host and vindrasollek.exe under Wine with the same command lines and compares
what each printed, its exit status and the files it wrote.

    compare_hosts.py LINUX_HOST WINDOWS_HOST REPOSITORY WORK_FOLDER

Each host runs in a folder of its own under WORK_FOLDER that holds the repository's samples and
definitions under the same relative names, so that both see the same arguments. Standard output
is compared with line ends and document ids (they carry the clock) left aside; for usage errors
and unreadable inputs only the exit status, as the texts on standard error name the system's
reasons. Prints one line per case and a summary; the exit status is 1 when anything differs."""

import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_outputs import compare_folders  # noqa: E402

DOCUMENT_ID = re.compile(r' id=(\\?")[^"\\]*\\?"')
NON_ASCII_FOLDER = "検証 データ"


def operation_cases():
    cases = []
    for csv in sorted(f for f in os.listdir("samples") if f.endswith(".csv")):
        base = csv[:-4]
        if base.startswith("TEG900"):
            kind = ["--kind", "certificate-of-balance", "--type", "001"]
        else:
            kind = ["--kind", "specific-account", "--type", "385"]
        common = kind + ["--version", "1.0", "--definitions", "definitions"]
        names = ["--software", "Vindrasollek tests", "--creator", "検証 太郎"]
        path = "samples/" + csv
        cases += [
            (base + "-check", ["check"] + common + [path], None),
            (base + "-check-json", ["check"] + common + ["--json", path], None),
            (base + "-convert-data", ["convert-data"] + common + names + ["--json", path], None),
            (base + "-convert", ["convert"] + common + names + ["--output", "out/" + base, path],
             "out/" + base),
        ]
    specific = ["--kind", "specific-account", "--type", "385", "--version", "1.0",
                "--definitions", "definitions"]
    cases += [
        ("single-text", ["convert-data"] + specific + ["--single-text", "--json",
                                                      "samples/TEG204_valid.csv"], None),
        ("non-ascii-path", ["check"] + specific + ["--json", NON_ASCII_FOLDER + "/TEG203.csv"],
         None),
        ("messages", ["messages", "--json"], None),
        ("version", ["--version"], None),
    ]
    return cases


# Compared by exit status alone.
STATUS_CASES = [
    ("no-command", []),
    ("unknown-command", ["bogus"]),
    ("unknown-kind", ["check", "--kind", "other", "samples/TEG204_valid.csv"]),
    ("missing-csv-argument", ["check", "--kind", "specific-account"]),
    ("missing-file", ["convert-data", "--kind", "specific-account", "--json", "nowhere.csv"]),
    ("folder-as-input", ["convert-data", "--kind", "specific-account", "--json", "samples"]),
]


def prepare(folder, repository):
    os.makedirs(os.path.join(folder, "out"))
    os.makedirs(os.path.join(folder, NON_ASCII_FOLDER))
    for name in ("samples", "definitions"):
        os.symlink(os.path.join(repository, name), os.path.join(folder, name))
    shutil.copy(os.path.join(repository, "samples", "TEG203_errors.csv"),
                os.path.join(folder, NON_ASCII_FOLDER, "TEG203.csv"))


def run(command, folder):
    done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600)
    text = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    return done.returncode, DOCUMENT_ID.sub(" id=<id>", text)


def first_difference(a, b):
    for number, (left, right) in enumerate(zip(a.split("\n"), b.split("\n")), 1):
        if left != right:
            return "line %d: Linux %.100r, Windows %.100r" % (number, left, right)
    return "Linux %d lines, Windows %d" % (a.count("\n"), b.count("\n"))


def main(argv):
    linux_host, windows_host, repository, work = argv[1:5]
    os.chdir(repository)
    linux_folder, wine_folder = os.path.join(work, "linux"), os.path.join(work, "windows")
    prepare(linux_folder, repository)
    prepare(wine_folder, repository)
    wine = ["timeout", "--kill-after=10", "600", "wine", windows_host]
    failures = 0

    def report(name, problem):
        nonlocal failures
        failures += problem is not None
        print("   %-34s %s" % (name, "ok" if problem is None else "DIFFERS: " + problem))

    for name, arguments, output in operation_cases():
        if output is not None:  # the host writes into a folder that exists
            for folder in (linux_folder, wine_folder):
                os.makedirs(os.path.join(folder, output))
        linux_status, linux_out = run([linux_host] + arguments, linux_folder)
        wine_status, wine_out = run(wine + arguments, wine_folder)
        problem = None
        if linux_status != wine_status:
            problem = "exit status: Linux %d, Windows %d" % (linux_status, wine_status)
        elif linux_out != wine_out:
            problem = first_difference(linux_out, wine_out)
        elif output is not None:
            problem = compare_folders(os.path.join(linux_folder, output),
                                      os.path.join(wine_folder, output))
        report(name, problem)
    for name, arguments in STATUS_CASES:
        linux_status, _ = run([linux_host] + arguments, linux_folder)
        wine_status, wine_out = run(wine + arguments, wine_folder)
        problem = None
        if linux_status != wine_status:
            problem = "exit status: Linux %d, Windows %d" % (linux_status, wine_status)
        report("%s (status %d)" % (name, linux_status), problem)
    print("%d case(s) differ" % failures if failures else "the hosts agree in every case")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
