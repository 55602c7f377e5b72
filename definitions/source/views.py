"""Writes the readable view of a form: an XSLT 1.0 stylesheet that renders a produced document as
an HTML page, each element under its label from the template table (used by generate.py).

The page is plain HTML that `vindrasollek show` also reads back to print the document as text:
`h1`..`h4` are headings, every `tr` is one labelled value (`th` the label, `td` the value). The
produced documents keep naming the format authority's stylesheet; this one is applied by our tools.

Elements are matched by local name, so that the stylesheet serves documents whatever XML host
their namespaces were built with. Absent elements (left out because their column was empty) show
no row. Amounts (elements that drop a leading plus sign) are right-aligned with thousands
separators; an era code, year, month and day that follow each other under one stem become one
date ("令和6年3月15日"), and the parts of a telephone number or postal code one text.
"""

import re
from xml.sax.saxutils import escape, quoteattr

DOCUMENT_NAMES = {"TEG203": "特定口座年間取引報告書", "TEG204": "特定口座年間取引報告書",
                  "TEG900": "年末残高等証明書"}

# Era codes as the documents write them (a CSV's 1 昭和 / 3 明治 are swapped by the template).
ERAS = [("1", "明治"), ("2", "大正"), ("3", "昭和"), ("4", "平成"), ("5", "令和")]

# Labels of elements that are parts of one value: (regex, kind). The stem names the whole.
PART_PATTERNS = [
    (re.compile(r"^(?P<stem>.+?)（(?P<part>元号)[^）]*）$"), "date"),
    (re.compile(r"^(?P<stem>.+?)（(?P<part>年|月|日)）$"), "date"),
    (re.compile(r"^(?P<stem>.+?)：(?P<part>元号|年|月|日)$"), "date"),
    (re.compile(r"^(?P<stem>.*電話番号)（(?P<part>市外局番|市内局番|加入者番号)）$"), "joined"),
    (re.compile(r"^(?P<stem>郵便番号)（(?P<part>上3桁|下4桁)）$"), "joined"),
]
DATE_UNITS = {"年": "年", "月": "月", "日": "日"}

CSS = """
body{font-family:sans-serif;margin:2em auto;max-width:60em;padding:0 1em;color:#222}
h1{font-size:1.5em;margin-bottom:.2em}
h2{font-size:1.15em;border-bottom:2px solid #2a5d8f;padding-bottom:.2em;margin-top:1.6em}
h3{font-size:1em;margin:1em 0 .3em;color:#2a5d8f}
table{border-collapse:collapse;width:100%;margin:.3em 0}
th,td{border:1px solid #ccd;padding:.25em .6em;vertical-align:top}
th{background:#f2f5f9;text-align:left;font-weight:normal;width:45%}
td.amount{text-align:right;font-variant-numeric:tabular-nums}
table.meta th{width:12em}
section.record{border-left:4px solid #2a5d8f;padding-left:.8em;margin-top:1em}
""".strip()


def select(name):
    return "*[local-name()='%s']" % name


def part_of(node):
    """(kind, stem, part) when the node's label names a part of a date, number or code."""
    if node.children:
        return None
    for pattern, kind in PART_PATTERNS:
        m = pattern.match(node.label)
        if m:
            return kind, m.group("stem"), m.group("part")
    return None


def rows_of(leaves):
    """Groups consecutive leaves into rows: parts of one value under one stem form one row."""
    rows = []
    for node in leaves:
        part = part_of(node)
        if part and rows and rows[-1]["stem"] == part[1] and rows[-1]["kind"] == part[0] \
                and part[2] not in [p for p, _ in rows[-1]["parts"]]:
            rows[-1]["parts"].append((part[2], node))
            continue
        rows.append({"stem": part[1] if part else None, "kind": part[0] if part else None,
                     "parts": [(part[2] if part else None, node)]})
    return rows


def is_amount(node):
    return "removeLeadingPlusSign" in node.attrs


def write_row(row, out, indent):
    pad = " " * indent
    parts = row["parts"]
    if len(parts) == 1:
        part, node = parts[0]
        cls = ' class="amount"' if is_amount(node) else ""
        out.append(pad + '<xsl:for-each select="%s">' % select(node.name))
        out.append(pad + "  <tr><th>%s</th><td%s>" % (escape(node.label), cls))
        if is_amount(node):
            out.append(pad + '    <xsl:call-template name="amount"/>')
        elif part == "元号":
            out.append(pad + '    <xsl:call-template name="era"/>')
        else:
            out.append(pad + '    <xsl:value-of select="."/>')
        out.append(pad + "  </td></tr>")
        out.append(pad + "</xsl:for-each>")
        return
    test = " or ".join(select(node.name) for _, node in parts)
    out.append(pad + "<xsl:if test=%s>" % quoteattr(test))
    out.append(pad + '  <tr><th>%s</th><td class="%s">' % (escape(row["stem"]), row["kind"]))
    for i, (part, node) in enumerate(parts):
        for_each = pad + '    <xsl:for-each select="%s">' % select(node.name)
        if row["kind"] == "joined":
            # Parts joined with a hyphen; a missing part leaves no separator behind.
            earlier = " or ".join("../" + select(n.name) for _, n in parts[:i])
            out.append(for_each)
            if earlier:
                out.append(pad + '      <xsl:if test=%s><xsl:text>-</xsl:text></xsl:if>'
                           % quoteattr(earlier))
            out.append(pad + '      <xsl:value-of select="."/>')
        elif part == "元号":
            out.append(for_each + '<xsl:call-template name="era"/>')
        else:
            out.append(for_each + '<xsl:value-of select="."/><xsl:text>%s</xsl:text>'
                       % DATE_UNITS[part])
        out.append(pad + "    </xsl:for-each>")
    out.append(pad + "  </td></tr>")
    out.append(pad + "</xsl:if>")


def write_node(node, level, out, indent):
    """A section or group: its heading, a table of its leaves, then its groups, in order."""
    pad = " " * indent
    repeat = "repeat" in node.attrs
    out.append(pad + '<xsl:for-each select="%s">' % select(node.name))
    out.append(pad + "  <section%s>" % (' class="record"' if repeat else ""))
    heading = "h%d" % min(level + 2, 4)
    number = ' <xsl:value-of select="position()"/>' if repeat else ""
    out.append(pad + "    <%s>%s%s</%s>" % (heading, escape(node.label), number, heading))
    leaves = []

    def flush():
        if not leaves:
            return
        out.append(pad + "    <table>")
        for row in rows_of(leaves):
            write_row(row, out, indent + 6)
        out.append(pad + "    </table>")
        leaves.clear()

    for child in node.children:
        if child.children:
            flush()
            write_node(child, level + 1, out, indent + 4)
        else:
            leaves.append(child)
    flush()
    out.append(pad + "  </section>")
    out.append(pad + "</xsl:for-each>")


def render_view(form, version, roots, source_name):
    name = DOCUMENT_NAMES[form]
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<!-- The readable view of a %s %s document, generated by definitions/source/generate.py"
           % (form, version),
           "     from %s: do not edit. -->" % source_name,
           '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">',
           '  <xsl:output method="html" encoding="UTF-8" indent="yes"'
           ' doctype-system="about:legacy-compat"/>',
           '  <xsl:template match="/">',
           '    <html lang="ja">',
           "      <head>",
           '        <title>%s <xsl:value-of select="/*/@id"/></title>' % name,
           "        <style>%s</style>" % CSS,
           "      </head>",
           "      <body>",
           '        <xsl:apply-templates select="*"/>',
           "      </body>",
           "    </html>",
           "  </xsl:template>",
           "",
           '  <xsl:template match="/*">',
           "    <h1>%s</h1>" % name,
           '    <table class="meta">']
    for label, value in [("Form", '<xsl:value-of select="concat(local-name(), \' \', @VR)"/>'),
                         ("Document id", '<xsl:value-of select="@id"/>'),
                         ("Created", '<xsl:value-of select="@sakuseiDay"/>'),
                         ("Creator", '<xsl:value-of select="@sakuseiNM"/>'),
                         ("Software", '<xsl:value-of select="@softNM"/>')]:
        out.append("      <tr><th>%s</th><td>%s</td></tr>" % (label, value))
    out.append("    </table>")
    for root in roots:
        write_node(root, 0, out, 4)
    out += ["  </xsl:template>",
            "",
            "  <!-- An amount with thousands separators; a text that is no number stays as it is. -->",
            '  <xsl:template name="amount">',
            "    <xsl:choose>",
            "      <xsl:when test=\"number(.) = number(.)\">"
            "<xsl:value-of select=\"format-number(., '#,##0')\"/></xsl:when>",
            '      <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>',
            "    </xsl:choose>",
            "  </xsl:template>",
            "",
            '  <xsl:template name="era">',
            "    <xsl:choose>"]
    for code, era in ERAS:
        out.append('      <xsl:when test=". = \'%s\'">%s</xsl:when>' % (code, era))
    out += ['      <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>',
            "    </xsl:choose>",
            "  </xsl:template>",
            "</xsl:stylesheet>"]
    return "\n".join(out) + "\n"
