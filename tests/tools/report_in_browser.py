#!/usr/bin/env python3
"""The findings report and a document's view, opened in headless Chromium.

    report_in_browser.py HOST SOURCE_DIR WORK_DIR [--screenshots DIR]

Runs the host with --report on a shipped error sample, on a file whose name is markup, on a
conversion and on a large generated file (bench/make_inputs.py's worst case, written into
WORK_DIR once); reads each page's DOM as the browser left it after its script ran (--dump-dom) and
checks the counts against the host's JSON, the labels, the escaping and the filter script; and
takes a screenshot of each page (into WORK_DIR, or DIR). Prints the page sizes and timings.
Exits 77 (skipped) when no Chromium is installed.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from html.parser import HTMLParser

FAILURES = []


def check(condition, what):
    print(("ok: " if condition else "FAIL: ") + what)
    if not condition:
        FAILURES.append(what)


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children, self.parts = [], []

    def text(self):
        return "".join(p if isinstance(p, str) else p.text() for p in self.parts)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find(self, tag=None, **attrs):
        return [e for e in self.walk() if (tag is None or e.tag == tag) and
                all(e.attrs.get(k.replace("_", "-")) == v for k, v in attrs.items())]

    def by_id(self, element_id):
        found = [e for e in self.walk() if e.attrs.get("id") == element_id]
        return found[0] if found else None


VOID = {"meta", "link", "br", "img", "input", "hr", "col", "source", "wbr", "area", "base"}


class TreeBuilder(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Element("#document", {}, None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.current)
        self.current.children.append(element)
        self.current.parts.append(element)
        if tag not in VOID:
            self.current = element

    def handle_endtag(self, tag):
        node = self.current
        while node is not None and node.tag != tag:
            node = node.parent
        if node is not None and node.parent is not None:
            self.current = node.parent

    def handle_data(self, data):
        self.current.parts.append(data)


def parse(html):
    builder = TreeBuilder()
    builder.feed(html)
    return builder.root


class Browser:
    def __init__(self, executable, work):
        self.executable = executable
        self.profile = tempfile.mkdtemp(prefix="chromium-", dir=work)

    def run(self, *args):
        command = [self.executable, "--headless", "--no-sandbox", "--disable-gpu",
                   "--disable-dev-shm-usage", "--hide-scrollbars",
                   "--user-data-dir=" + self.profile, *args]
        return subprocess.run(command, capture_output=True, text=True, timeout=300)

    def dom(self, path, fragment=""):
        url = "file://" + urllib.parse.quote(os.path.abspath(path)) + fragment
        done = self.run("--dump-dom", url)
        dom = parse(done.stdout)
        if not dom.find("body"):
            print("FAIL: Chromium rendered no page for %s (exit %d):\n%s"
                  % (url, done.returncode, done.stderr[-3000:]))
            sys.exit(1)
        return dom

    def screenshot(self, path, picture, height=1600):
        self.run("--window-size=1200,%d" % height, "--screenshot=" + picture,
                 "file://" + urllib.parse.quote(os.path.abspath(path)))
        check(os.path.getsize(picture) > 10000 if os.path.exists(picture) else False,
              "screenshot " + os.path.basename(picture))


def run_host(host, args):
    started = time.monotonic()
    done = subprocess.run([host, *args], capture_output=True, text=True, timeout=1800)
    return done, time.monotonic() - started


def table_rows(dom):
    table = dom.by_id("findings-table")
    return [] if table is None else table.find("tbody")[0].find("tr")


def check_page(dom, name, findings, documents=None, table_limit=2000):
    """The summary, table and filter of a page against the host's JSON findings."""
    body = dom.find("body")[0]
    check(body.attrs.get("data-ready") == "1", name + ": the page's script ran to its end")
    check("data-script-error" not in body.attrs,
          name + ": no script error (%s)" % body.attrs.get("data-script-error", ""))
    errors = sum(1 for f in findings if not f["warning"])
    warnings = len(findings) - errors
    check(dom.by_id("errors").text() == "{:,}".format(errors), name + ": %d errors" % errors)
    check(dom.by_id("warnings").text() == "{:,}".format(warnings),
          name + ": %d warnings" % warnings)
    rows = table_rows(dom)
    check(len(rows) == min(len(findings), table_limit),
          name + ": %d table rows" % min(len(findings), table_limit))
    first = findings[:table_limit]
    same = all(r.attrs.get("data-code") == f["code"] and
               [td.text() for td in r.find("td")[:4]] ==
               [str(f["row"]), str(f["column"]), f.get("column_name", f.get("argument", "")),
                f.get("value", "")] and
               r.attrs.get("class") == ("warning" if f["warning"] else "error")
               for r, f in zip(rows, first))
    check(same, name + ": rows in the host's order with their positions, labels, values, codes "
          "and severities")
    if len(findings) > table_limit:
        check("first {:,} of {:,}".format(table_limit, len(findings))
              in dom.by_id("table-note").text(), name + ": the page says the table is cut")
    if documents is not None:
        check(dom.by_id("documents").text() == str(documents), name + ": %d documents" % documents)


def check_filter(browser, page, name, findings, table_limit=2000):
    code = findings[0]["code"]
    dom = browser.dom(page, "#code=" + code)
    want = sum(1 for f in findings[:table_limit] if f["code"] == code)
    body = dom.find("body")[0]
    visible = [r for r in table_rows(dom) if "hidden" not in r.attrs]
    check(body.attrs.get("data-shown") == str(want) and len(visible) == want
          and all(r.attrs.get("data-code") == code for r in visible),
          name + ": the filter by %s shows its %d rows" % (code, want))


def report_run(host, work, name, args, csv):
    page = os.path.join(work, name + ".html")
    done, seconds = run_host(host, [*args, "--json", "--report", page, csv])
    result = json.loads(done.stdout)
    size = os.path.getsize(page) if os.path.exists(page) else 0
    print("%s: %d findings, page %d bytes, %.1f s (host with --report)"
          % (name, len(result["errors"]), size, seconds))
    return page, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("source")
    parser.add_argument("work")
    parser.add_argument("--screenshots")
    args = parser.parse_args()
    executable = shutil.which("chromium") or shutil.which("chromium-browser")
    if executable is None:
        print("SKIP: no Chromium installed (scripts/install-deps.sh installs it)")
        return 77
    os.makedirs(args.work, exist_ok=True)
    pictures = args.screenshots or args.work
    os.makedirs(pictures, exist_ok=True)
    browser = Browser(executable, args.work)
    definitions = os.path.join(args.source, "definitions")
    check_args = ["check", "--kind", "specific-account", "--type", "385", "--version", "1.0",
                  "--definitions", definitions]

    # A shipped error sample.
    sample = os.path.join(args.source, "samples", "TEG204_errors.csv")
    page, result = report_run(args.host, args.work, "report-sample", check_args, sample)
    dom = browser.dom(page)
    check_page(dom, "sample", result["errors"])
    check_filter(browser, page, "sample", result["errors"])
    check(len(dom.by_id("chart-columns").find("rect")) > 0 and
          len(dom.by_id("chart-codes").find("rect")) == len({f["code"] for f in result["errors"]}),
          "sample: a bar per column with findings and per code")
    browser.screenshot(page, os.path.join(pictures, "report-sample.png"))

    # Markup in the file's name and a script in a cell show as text and run nothing.
    script = "<script>document.body.dataset.pwned=1</script>"
    marked = os.path.join(args.work, "<img src=x onerror=\"document.body.dataset.pwned=1\">.csv")
    with open(sample, "rb") as f:
        lines = f.read().split(b"\r\n")
    fields = lines[0].split(b",")
    fields[6] = script.encode("ascii")  # column 7, the issuer's corporate number
    lines[0] = b",".join(fields)
    with open(marked, "wb") as f:
        f.write(b"\r\n".join(lines))
    page, result = report_run(args.host, args.work, "report-markup", check_args, marked)
    dom = browser.dom(page)
    check_page(dom, "markup", result["errors"])
    body = dom.find("body")[0]
    check("data-pwned" not in body.attrs and not dom.find("img") and len(dom.find("script")) == 1,
          "markup: the markup made no element and ran nothing")
    check("<img src=x" in dom.find("h1")[0].text(), "markup: the name shows as text")
    values = [r.find("td")[3].text() for r in table_rows(dom)]
    check(script in values, "markup: the cell's script shows as text in the table")

    # A conversion: its documents linked to their views.
    out = tempfile.mkdtemp(prefix="out-", dir=args.work)
    valid = os.path.join(args.source, "samples", "TEG204_valid.csv")
    convert_args = ["convert", "--kind", "specific-account", "--type", "385", "--version", "1.0",
                    "--definitions", definitions, "--software", "Vindrasollek", "--output", out]
    page, result = report_run(args.host, args.work, "report-convert", convert_args, valid)
    dom = browser.dom(page)
    check_page(dom, "convert", result["errors"], documents=len(result["documents"]))
    links = dom.by_id("document-list").find("a")
    check(len(links) == len(result["documents"]), "convert: every document linked to its view")
    view = os.path.join(os.path.dirname(page), urllib.parse.unquote(links[0].attrs["href"]))
    view_dom = browser.dom(view)
    labels = [th.text() for th in view_dom.find("th")]
    amounts = [td.text() for td in view_dom.find("td", **{"class": "amount"})]
    check(view_dom.find("h1")[0].text() == "特定口座年間取引報告書" and "作成年月日" in labels
          and "上場分：譲渡の対価の額" in labels, "view: the form's name and labels")
    check("3,500,000" in amounts, "view: amounts with thousands separators")
    browser.screenshot(view, os.path.join(pictures, "document-view.png"), height=1400)

    # The worst case: a large file whose every cell is broken.
    worst = os.path.join(args.work, "TEG204_worst.csv")
    if not os.path.exists(worst):
        sys.path.insert(0, os.path.join(args.source, "bench"))
        import make_inputs
        make_inputs.write_rows(worst, make_inputs.worst_records(10000, make_inputs.SIZE_CAP))
    page, result = report_run(args.host, args.work, "report-worst", check_args, worst)
    started = time.monotonic()
    dom = browser.dom(page)
    print("worst: the browser loaded the page and ran its script in %.1f s"
          % (time.monotonic() - started))
    check_page(dom, "worst", result["errors"])
    check_filter(browser, page, "worst", result["errors"])
    csv_path = page[:-len(".html")] + ".findings.csv"
    with open(csv_path, encoding="utf-8") as f:
        lines = sum(1 for _ in f)
    check(lines == len(result["errors"]) + 1, "worst: the CSV holds a header and every finding")
    print("worst: CSV %d bytes" % os.path.getsize(csv_path))
    browser.screenshot(page, os.path.join(pictures, "report-worst.png"))

    shutil.rmtree(browser.profile, ignore_errors=True)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
