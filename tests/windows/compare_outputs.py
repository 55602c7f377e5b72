#!/usr/bin/env python3
"""Compares what the Windows DLL produced under Wine with what the Linux library produced from
the same inputs: for every named operation the outcome, the error-detail text and the documents
read back with GetFirst/GetNext (NAME.json from both hosts), and for file conversions the files
in the output folder (NAME.out/), byte for byte.

    compare_outputs.py LINUX_FOLDER WINE_FOLDER NAME...

Document ids carry the clock and the result list's file name the time of writing: both are
masked; everything else must be identical. Prints one line per operation and a summary line;
the exit status is 1 when anything differs."""

import json
import os
import re
import sys

DOCUMENT_ID = re.compile(r' id="[^"]*"')
DOCUMENT_ID_BYTES = re.compile(rb' id="[^"]*"')
RESULT_LIST = re.compile(r"^(保存結果_)\d{14}(\.csv)$")


def masked_documents(result):
    return [(d["csv"], DOCUMENT_ID.sub("", d["xml"])) for d in result.get("documents", [])]


def compare_json(linux_path, wine_path):
    with open(linux_path, encoding="utf-8") as f:
        linux = json.load(f)
    with open(wine_path, encoding="utf-8") as f:
        wine = json.load(f)
    for field in ("hresult", "detail"):
        if linux[field] != wine[field]:
            return "%s: Linux %.120r, Wine %.120r" % (field, linux[field], wine[field])
    if ("documents" in linux) != ("documents" in wine):
        return "documents listed on one side only"
    left, right = masked_documents(linux), masked_documents(wine)
    if len(left) != len(right):
        return "documents: Linux %d, Wine %d" % (len(left), len(right))
    for index, (a, b) in enumerate(zip(left, right)):
        if a != b:
            part = "CSV line" if a[0] != b[0] else "XML"
            return "document %d differs (%s)" % (index + 1, part)
    return None


def masked_name(name):
    return RESULT_LIST.sub(r"\1<time>\2", name)


def folder_files(folder):
    return {masked_name(name): os.path.join(folder, name) for name in os.listdir(folder)}


def compare_folders(linux_folder, wine_folder):
    left, right = folder_files(linux_folder), folder_files(wine_folder)
    if left.keys() != right.keys():
        return "files only from Linux %s, only from Wine %s" % (
            sorted(left.keys() - right.keys())[:3], sorted(right.keys() - left.keys())[:3])
    for name in sorted(left):
        with open(left[name], "rb") as f:
            a = f.read()
        with open(right[name], "rb") as f:
            b = f.read()
        if name.endswith(".xml"):
            a, b = DOCUMENT_ID_BYTES.sub(b"", a), DOCUMENT_ID_BYTES.sub(b"", b)
        if a != b:
            return "file %s differs" % name
    return None


def main(argv):
    linux_folder, wine_folder, names = argv[1], argv[2], argv[3:]
    passed = failed = 0
    for name in names:
        problem = compare_json(os.path.join(linux_folder, name + ".json"),
                               os.path.join(wine_folder, name + ".json"))
        linux_out = os.path.join(linux_folder, name + ".out")
        if problem is None and os.path.isdir(linux_out):
            problem = compare_folders(linux_out, os.path.join(wine_folder, name + ".out"))
        if problem is None:
            passed += 1
            print("same       %s" % name)
        else:
            failed += 1
            print("DIFFERENT  %s: %s" % (name, problem))
    print("Linux and Wine outputs: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
