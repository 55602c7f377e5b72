#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from the shipped samples
and definitions and a few small hand-made inputs. Run it again after the samples or definitions
change; the fuzzers keep what they find in their own working corpus, not here. The found/
folders (inputs kept from longer runs) are left alone."""

import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


def sjis(text):
    return text.encode("cp932")


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def sample(name):
    path = ROOT / "samples" / name
    return path.read_bytes() if path.exists() else None


def definition(name):
    path = ROOT / "definitions" / name
    return path.read_bytes() if path.exists() else None


# Small CSV texts that reach the corners of the grammar.
SMALL_CSV = {
    "quotes": b'385,"a,b","x""y",a"b,"",\r\n',
    "quoted_lines": b'385,"line1\r\nline2",c\n385,"open',
    "after_quote": b'385,"ab"cd,"a"b"c, "q"\n',
    "line_ends": b"385,a\r\n\r\n385,b\n\r385,c\r385,d",
    "one_column": b"385\n\nx\n385,a,b\n",
    "trim": b"385, a ,\t\x81\x40b\x81\x40 ,\x88\x81\x40\x0b\x0c\n",
    "kinds": b",a,b\n386,a,b\n385,a,b,c\n",
    "same_values": b"385,a,b,,,,x\n385,a,b,X,Y,Z\n385,a,b,X,Y,W\n",
    "certificate": b"001,G1,a\n,G2,b\n002,G3\n001,G4,c,d\n",
    "first_row": b'a,"b\r\nc',
    "only_line_ends": b"\r\n\n\r\r\n",
}


def csv_corpus():
    for name, data in SMALL_CSV.items():
        for selector in (0, 2, 3, 6, 9):
            write("csv", f"{name}_{selector}", bytes([selector]) + data)
    # Samples with the column count of their form: TEG203 198 (mode 2), TEG204 read in memory,
    # TEG900 52 (mode 2); each also in first-row-only mode.
    for file, selectors in (("TEG203_valid.csv", (4, 6)), ("TEG203_errors.csv", (4,)),
                            ("TEG204_valid.csv", (0, 6)), ("TEG204_errors.csv", (0,)),
                            ("TEG900_valid.csv", (5, 7)), ("TEG900_errors.csv", (5,))):
        data = sample(file)
        if data is None:
            continue
        for selector in selectors:
            write("csv", f"{file}_{selector}", bytes([selector]) + data)


def codepage_corpus():
    texts = [
        sjis("385,高橋　健一,ﾀｶﾊｼ ｹﾝｲﾁ,①Ⅰ㈱,髙﨑,～∥－￢"),
        b"\x81\x5f\x81\x60\x81\x61\x81\x7c\x81\x91\x81\x92\x81\xca\x87\x90\x87\x91\x87\x92",
        b"\xed\x40\xee\xec\xee\xef\xee\xf9\xfa\x40\xfa\x54\xfa\x5b\xfc\x4b",  # NEC and IBM rows
        b"\xf0\x40\xf9\xfc\x80\xa0\xfd\xfe\xff",  # user-defined area and single bytes
        b"\x81\x20\x81\x7f\x85\x40\xfc\xfc\x81",  # lead bytes without a character or trail byte
        "UTF-8: 特定口座 €😀".encode("utf-8"),
        b"\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf8\x88\x80\x80\x80",  # invalid UTF-8
        "UTF-16: 年末残高😀".encode("utf-16-le") + b"\x00\xd8\x41\x00\x00\xdc",  # lone surrogates
    ]
    for index, data in enumerate(texts):
        write("codepage", f"text_{index}", data)
    for file in ("TEG900_valid.csv", "TEG203_errors.csv"):
        data = sample(file)
        if data is not None:
            write("codepage", file, data[:2048])


SMALL_VLD = """<?xml version="1.0" encoding="UTF-8"?>
<Vindrasollek>
  <report reportId="TEG900" reportVR="1.0" columnNum="3" maxOccurs="2">
    <item type="Normal" id="A" parent="TEG900" column="1">
      <valid id="exist" messageId="HCD6133E"/>
      <valid id="contain" value="001" messageId="HCD6134E"/>
    </item>
    <item type="Normal" id="B" parent="TEG900" column="2">
      <valid id="length" max="3" messageId="HCD6050E"/>
      <valid id="range" min="-5" max="99999999999" messageId="HCD6043E"/>
      <valid id="existDate" messageId="HCD6045E">
        <outer id="contain" column="3" value="1 3" messageId="HCD6084E"/>
      </valid>
    </item>
  </report>
</Vindrasollek>
"""

SMALL_TPL = """<?xml version="1.0" encoding="UTF-8"?>
<Vindrasollek>
  <report reportId="TEG900" reportVR="1.0" columnNum="3" maxOccurs="2">
    <item type="Normal" id="WIA00000" parent="TEG900"/>
    <item type="Normal" id="WIA00010" parent="WIA00000"/>
    <item type="Normal" id="X1" parent="WIA00010" column="2" zeroSuppress="1"/>
    <item type="NoTag" id="X2" parent="nowhere"/>
    <item type="Normal" id="WIA00040" parent="WIA00000" value="v&amp;&lt;" rejectEmpty="1"/>
  </report>
</Vindrasollek>
"""

ITEM = re.compile(rb"[ \t]*<item\b[^>]*?(?:/>|>.*?</item>)[^\n]*\n?", re.S)


def shrink_definition(data, keep=40):
    """Keeps about `keep` items, each only if the item it names as parent was kept (or is the
    report), so that a template stays loadable."""
    items = list(ITEM.finditer(data))
    if not items:
        return data
    report_id = re.search(rb'reportId="([^"]*)"', data)
    kept_ids = {report_id.group(1) if report_id else b""}
    step = max(1, len(items) // keep)
    out = [data[:items[0].start()]]
    for index, match in enumerate(items):
        text = match.group(0)
        ident = re.search(rb'\bid="([^"]*)"', text)
        parent = re.search(rb'\bparent="([^"]*)"', text)
        structural = b"column=" not in text.split(b">")[0]
        if (index % step == 0 or structural) and (parent is None or parent.group(1) in kept_ids):
            out.append(text)
            if ident:
                kept_ids.add(ident.group(1))
    out.append(data[items[-1].end():])
    return b"".join(out)


def definition_corpus():
    pairs = (
        ("TEG203_1.0_vld.xml", "TEG203_valid.csv"),
        ("TEG203_1.0_vld.xml", "TEG203_errors.csv"),
        ("TEG203_1.0_tpl.xml", "TEG203_valid.csv"),
        ("TEG204_1.0_vld.xml", "TEG204_errors.csv"),
        ("TEG204_1.0_tpl.xml", "TEG204_valid.csv"),
        ("TEG900_1.0_vld.xml", "TEG900_errors.csv"),
        ("TEG900_1.0_tpl.xml", "TEG900_valid.csv"),
    )
    for vld, csv in pairs:
        data = definition(vld)
        rows = sample(csv)
        if data is None or rows is None:
            continue
        # A slice of the definition and two records keep a run fast (full files parse six times
        # per input); the whole-run target fuzzes against the complete definitions.
        lines = rows.splitlines(keepends=True)
        write("definition", f"{vld}+{csv}", shrink_definition(data) + b"\0" + b"".join(lines[:2]))
    write("definition", "small_vld", SMALL_VLD.encode("utf-8") + b"\0" + b"001,12,1\n001,x,3\n")
    write("definition", "small_tpl", SMALL_TPL.encode("utf-8") + b"\0" + b"001,0012,1\n001,,3\n")
    write("definition", "empty_root", b"<?xml version='1.0'?><r/>")
    write("definition", "comment_first", b"<!-- c --><r><report/></r>")
    # The parser's limits: elements 32 levels deep and one more (the report element and an item
    # holding the rest), entity text of 8,192 characters and one more, in content and in an
    # attribute.
    for depth in (32, 33):
        inner = "<e>" * (depth - 3) + "</e>" * (depth - 3)
        write("definition", f"nested_{depth}",
              SMALL_TPL.replace('rejectEmpty="1"/>', f'rejectEmpty="1">{inner}</item>')
              .encode("utf-8") + b"\0001,0012,1\n")
    for length in (8192, 8193):
        doctype = f'<!DOCTYPE Vindrasollek [<!ENTITY e "{"x" * length}">]>\n<Vindrasollek'
        write("definition", f"entity_{length}",
              SMALL_TPL.replace("<Vindrasollek", doctype, 1)
              .replace('value="v&amp;&lt;"', 'value="&e;"').encode("utf-8"))


def pipeline_corpus():
    for file, selectors in (("TEG203_valid.csv", (0, 1, 2)), ("TEG204_errors.csv", (0,)),
                            ("TEG204_valid.csv", (1,)), ("TEG900_valid.csv", (3, 4, 5)),
                            ("TEG900_errors.csv", (3,))):
        data = sample(file)
        if data is None:
            continue
        for selector in selectors:
            write("pipeline", f"{file}_{selector}", bytes([selector]) + data)


# Produced documents: one written by a conversion of the TEG900 sample, and small ones of the
# other forms with the parts the view joins (dates, telephone numbers, amounts, records).
SMALL_DOCUMENTS = {
    "TEG204_parts": '<?xml version="1.0" encoding="UTF-8"?><TEG204 VR="1.0" id="TEG204x" '
                    'sakuseiNM="a&amp;b" softNM="&lt;s&gt;" xmlns="http://h/XSD/kyotsu">'
                    '<ZLA00000><ZLA00010>385</ZLA00010><ZLA00030>5</ZLA00030><ZLA00040>6'
                    '</ZLA00040><ZLA00050>5</ZLA00050><ZLA00060>7</ZLA00060><ZLA00070>1'
                    '</ZLA00070></ZLA00000><ZLB00000><ZLB00050>03</ZLB00050><ZLB00070>1234'
                    '</ZLB00070></ZLB00000><ZLD00000><ZLD00010>-3500000</ZLD00010><ZLD00030>'
                    'x</ZLD00030></ZLD00000><ZLG00000><ZLG00010><ZLI00010>1</ZLI00010>'
                    '</ZLG00010></ZLG00000><ZLG00000/></TEG204>',
    "TEG203_empty": '<TEG203 VR="1.0"/>',
    "other_form": '<TEG999 VR="1.0"><A/></TEG999>',
}


def document_view_corpus():
    fixture = ROOT / "tests" / "tools" / "data" / "TEG900_document.xml"
    if fixture.exists():
        write("document_view", "TEG900_document.xml", fixture.read_bytes())
    for name, text in SMALL_DOCUMENTS.items():
        write("document_view", name + ".xml", text.encode("utf-8"))


def main():
    csv_corpus()
    codepage_corpus()
    definition_corpus()
    pipeline_corpus()
    document_view_corpus()
    for folder in sorted(CORPUS.iterdir()):
        files = [f for f in folder.iterdir() if f.is_file()]
        size = sum(f.stat().st_size for f in files)
        digest = hashlib.sha1(b"".join(f.read_bytes() for f in sorted(files))).hexdigest()[:8]
        print(f"{folder.name}: {len(files)} files, {size} bytes ({digest})")


if __name__ == "__main__":
    main()
