#!/usr/bin/env python3
"""Generates the validation and template definitions of the forms TEG203, TEG204 and TEG900
from the column and template tables in this folder (standard library only).

    python3 definitions/source/generate.py           # writes definitions/<form>_<version>_*
    python3 definitions/source/generate.py --check   # fails if a generated file is out of date

The tables and their notation are described in definitions/README.md. Other scripts (the sample
generator) import this module to read the column layout of a form: see `load_form`.
"""

import argparse
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

import views

SOURCE_DIR = os.path.dirname(os.path.abspath(__file__))
DEFINITIONS_DIR = os.path.dirname(SOURCE_DIR)
REPOSITORY_DIR = os.path.dirname(DEFINITIONS_DIR)
CATALOGUE = os.path.join(REPOSITORY_DIR, "Vindrasollek", "diagnostics", "MessageCatalog.cpp")

VERSION = "1.0"

FORMS = {
    # form: column table, template table, family, maxOccurs, element-name prefix, column count,
    #       (repeating section, the element that must follow it / the end tag new sections go before)
    "TEG203": dict(columns="TEG20x.columns.tsv", template="TEG20x.template.tsv", family="account",
                   max_occurs=50, prefix="ZG", column_num=198, repeat=("ZGF00000", "ZGG00000")),
    "TEG204": dict(columns="TEG20x.columns.tsv", template="TEG20x.template.tsv", family="account",
                   max_occurs=50, prefix="ZL", column_num=224, repeat=("ZLG00000", "ZLH00000")),
    "TEG900": dict(columns="TEG900.columns.tsv", template="TEG900.template.tsv", family="balance",
                   max_occurs=10, prefix="WI", column_num=None, repeat=("WIA00040", "WIA00000")),
}

# ---------------------------------------------------------------------------------------------
# Messages chosen by the parameters of a rule (the catalogue texts name the limits).

MAX_LENGTH_MESSAGES = {2: "HCD6042E", 4: "HCD6033E", 5: "HCD6054E", 9: "HCD6081E", 10: "HCD6078E",
                       12: "HCD6079E", 13: "HCD6080E", 14: "HCD6123E", 15: "HCD6045E",
                       20: "HCD6050E", 30: "HCD6036E", 35: "HCD6035E", 50: "HCD6059E",
                       60: "HCD6074E", 100: "HCD6039E", 500: "HCD6068E"}
EXACT_LENGTH_MESSAGES = {2: "HCD6075E", 3: "HCD6038E", 4: "HCD6040E", 13: "HCD6048E"}
LIST_MESSAGES = {"0 1": "HCD6084E", "1 2": "HCD6056E", "1 2 3": "HCD6049E", "1 2 3 4": "HCD6055E",
                 "1 2 3 4 5": "HCD6069E", "1 2 3 4 5 6 7 8": "HCD6060E", "4 5": "HCD6143E"}
RANGE_MESSAGES = {
    (0, 999999999999999): "HCD6046E",
    (-999999999999999, 999999999999999): "HCD6047E",
    (0, 999999999999): "HCD6082E",
    (0, 9999999999): "HCD6083E",
    (-99999999999, 999999999999): "HCD6124E",
    (-999999999, 9999999999): "HCD6125E",
    (1, 12): "HCD6043E", (1, 31): "HCD6044E", (1, 99): "HCD6085E", (1, 32): "HCD6086E",
    (1, 9999): "HCD6067E", (0, 99): "HCD6138E", (1, 25): "HCD6149E",
}
CHARSETS = {"num": ("numeral", "HCD6037E"), "nni": ("nonNegativeInteger", "HCD6037E"),
            "int": ("integer", "HCD6037E"), "alnum": ("alphaNumeric", "HCD6065E"),
            "kana": ("hanKana", "HCD6076E"), "tel": ("phoneNumber", "HCD6014E"),
            "latin": ("latinString", "HCD6014E")}
# Rules of the table notation without parameters: keyword, value, message.
SIMPLE_RULES = {"req": ("exist", "", "HCD6034E"), "tvn": ("tvnString", "", "HCD6023E"),
                "date": ("existDate", "", "HCD6051E"), "date2": ("existDate2", "", "HCD6088E"),
                "corp": ("format", "checkDigits", "HCD6041E"),
                "telfmt": ("format", "phoneNumber", "HCD6111W"),
                "zero": ("notExistOrZero", "", None), "notset": ("notExist", "", None)}

RULE_KEYWORDS = {"exist", "extension", "existPath", "length", "contain", "charSet", "format", "range",
                 "tvnString", "existDate", "existDate2", "notExist", "notExistOrZero",
                 "notEqualAsNumber"}
CELL_RULES = RULE_KEYWORDS - {"extension", "existPath"}

# Template attributes: flags in the order the loader reads them, and the column references.
ACCOUNT_FLAGS = ["removeLeadingPlusSign", "zeroSuppress", "rejectEmpty", "getEra1", "getEra2",
                 "getEra3", "getYy1", "getYy2", "hankana", "getTel1", "getTel2", "getTel3",
                 "rejectEmptyInCaseOf1", "rejectEmptyInCaseOf2", "rejectEmptyInCaseOf3",
                 "rejectEmptyInCaseOf4", "rejectEmptyInCaseOf5"]
BALANCE_FLAGS = ["removeLeadingPlusSign", "zeroSuppress", "rejectEmpty"]
CONVERSIONS = ["getEra1", "getEra2", "getEra3", "getYy1", "getYy2", "getTel1", "getTel2", "getTel3",
               "hankana"]
COLUMN_REFS = ["refcol", "refcol2", "refcol3", "refcol4", "refcol5"]
# Column references each rejectEmptyInCaseOf flag needs.
CASE_REFS = {"rejectEmptyInCaseOf1": [], "rejectEmptyInCaseOf2": ["refcol2"],
             "rejectEmptyInCaseOf3": ["refcol2", "refcol3", "refcol5"],
             "rejectEmptyInCaseOf4": ["refcol2", "refcol3"],
             "rejectEmptyInCaseOf5": ["refcol4", "refcol5"]}


class TableError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Reading the tables

def read_table(name, form):
    """Rows of a table for one form: (line number, fields, defines) with directives applied."""
    path = os.path.join(SOURCE_DIR, name)
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    defines = {}
    rows = []

    def block(start, keep, substitutions):
        i = start
        while i < len(lines):
            raw = lines[i]
            where = "%s:%d" % (name, i + 1)
            line = raw
            for var, val in substitutions.items():
                line = line.replace("{%s}" % var, str(val))
            if not line.strip() or line.startswith("#"):
                i += 1
                continue
            if line.startswith("@"):
                words = line.split()
                if words[0] == "@end":
                    return i + 1
                if words[0] == "@define":
                    parts = line.split(None, 2)
                    if len(parts) < 3:
                        raise TableError(where + ": @define needs a name and a text")
                    if keep:
                        defines[parts[1]] = parts[2].strip()
                    i += 1
                    continue
                if words[0] == "@repeat":
                    if len(words) != 4:
                        raise TableError(where + ": @repeat VAR FIRST LAST")
                    end = None
                    for n in range(int(words[2]), int(words[3]) + 1):
                        end = block(i + 1, keep, dict(substitutions, **{words[1]: n}))
                    i = end
                    continue
                if words[0] == "@forms":
                    i = block(i + 1, keep and form in words[1:], substitutions)
                    continue
                raise TableError(where + ": unknown directive " + words[0])
            if keep:
                rows.append((where, line.split("\t")))
            i += 1
        return i

    end = block(0, True, {})
    if end != len(lines):
        raise TableError("%s:%d: @end without a block" % (name, end))
    return rows, defines


class Column:
    def __init__(self, number, key, label, rules_text, where):
        self.number = number
        self.key = key
        self.label = label
        self.rules_text = rules_text
        self.where = where
        self.rules = []


def read_columns(form):
    layout = FORMS[form]
    rows, defines = read_table(layout["columns"], form)
    columns = []
    for where, fields in rows:
        if len(fields) != 4:
            raise TableError("%s: a column row has four fields, found %d" % (where, len(fields)))
        number = len(columns) + 1
        if fields[0].strip() and int(fields[0]) != number:
            raise TableError("%s: row is column %d, the table says %s" % (where, number, fields[0]))
        key = fields[1].strip()
        if not re.fullmatch(r"[a-z][a-z0-9_]*", key):
            raise TableError("%s: bad key %r" % (where, key))
        columns.append(Column(number, key, fields[2].strip(), fields[3].strip(), where))
    keys = {}
    for c in columns:
        if c.key in keys:
            raise TableError("%s: key %s already names column %d" % (c.where, c.key, keys[c.key]))
        keys[c.key] = c.number
    if layout["column_num"] is not None and len(columns) != layout["column_num"]:
        raise TableError("%s has %d columns, %s needs %d"
                         % (layout["columns"], len(columns), form, layout["column_num"]))
    for c in columns:
        c.rules = compile_rules(c, defines, keys, columns)
    return columns, keys


# ---------------------------------------------------------------------------------------------
# Rules

class Rule:
    def __init__(self, keyword, value="", minimum="", maximum="", message="", column=0):
        self.keyword = keyword
        self.value = value
        self.minimum = minimum
        self.maximum = maximum
        self.message = message
        self.column = column          # for conditions: the 1-based column they read
        self.outers = []


def expand(items, defines, where, depth=0):
    if depth > 10:
        raise TableError(where + ": @define refers to itself")
    out = []
    for item in items:
        item = item.strip()
        if not item:
            continue
        if item in defines:
            out.extend(expand(defines[item].split(";"), defines, where, depth + 1))
        else:
            out.append(item)
    return out


def compile_rules(column, defines, keys, columns):
    rules = []
    for item in expand(column.rules_text.split(";"), defines, column.where):
        main, _, condition = item.partition(" if ")
        words = main.split()
        code = None
        if words and words[-1].startswith("!"):
            code = words.pop()[1:]
        rule = make_rule(words, code, column.where)
        if condition:
            for part in condition.split(" and "):
                rule.outers.extend(make_conditions(part.split(), keys, columns, column.where))
        rules.append(rule)
    return rules


def make_rule(words, code, where):
    if not words:
        raise TableError(where + ": empty rule")
    name, args = words[0], words[1:]

    def message(default):
        chosen = code or default
        if not chosen:
            raise TableError("%s: rule %s needs a message (!CODE)" % (where, name))
        return chosen

    if name in SIMPLE_RULES:
        if args:
            raise TableError("%s: %s takes no parameter" % (where, name))
        keyword, value, default = SIMPLE_RULES[name]
        return Rule(keyword, value=value, message=message(default))
    if name in CHARSETS:
        charset, default = CHARSETS[name]
        return Rule("charSet", value=charset, message=message(default))
    if name == "max":
        n = int(args[0])
        return Rule("length", maximum=str(n), message=message(MAX_LENGTH_MESSAGES.get(n)))
    if name == "len":
        n = int(args[0])
        return Rule("length", value=str(n), message=message(EXACT_LENGTH_MESSAGES.get(n)))
    if name == "in":
        values = " ".join(args)
        return Rule("contain", value=values, message=message(LIST_MESSAGES.get(values)))
    if name == "range":
        lo, hi = int(args[0]), int(args[1])
        return Rule("range", minimum=str(lo), maximum=str(hi),
                    message=message(RANGE_MESSAGES.get((lo, hi))))
    raise TableError("%s: unknown rule %r" % (where, name))


def make_conditions(words, keys, columns, where):
    """`KEY set`, `KEY = a,b` (set and one of) or `KEY ~ a,b` (empty or one of)."""
    if not words or words[0] not in keys:
        raise TableError("%s: condition %r names no column" % (where, " ".join(words)))
    number = keys[words[0]]
    target = columns[number - 1]
    if words[1:] == ["set"]:
        return [Rule("exist", message="HCD6034E", column=number)]
    if len(words) == 3 and words[1] in ("=", "~"):
        values = " ".join(words[2].split(","))
        # The message of a condition only tells "not met" apart from an internal failure; the
        # referenced column's own list message reads best in the file.
        own = [m for m in re.findall(r"\bin ([^;!]*)", target.rules_text)]
        message = LIST_MESSAGES.get(own[0].strip()) if own else None
        contain = Rule("contain", value=values, message=message or "HCD6034E", column=number)
        if words[1] == "=":
            return [Rule("exist", message="HCD6034E", column=number), contain]
        return [contain]
    raise TableError("%s: bad condition %r" % (where, " ".join(words)))


# ---------------------------------------------------------------------------------------------
# Template

class Node:
    def __init__(self, level, label, attrs, where):
        self.level = level
        self.label = label
        self.attrs = attrs        # name -> text; flags have "1"
        self.where = where
        self.children = []
        self.name = None
        self.parent_name = None


def read_template(form, keys, columns):
    layout = FORMS[form]
    rows, defines = read_table(layout["template"], form)
    roots = []
    stack = []
    for where, fields in rows:
        if len(fields) != 4:
            raise TableError("%s: a template row has four fields, found %d" % (where, len(fields)))
        level_text, forms, label, attr_text = (f.strip() for f in fields)
        if forms and form not in forms.split():
            continue
        if level_text == "S":
            level = 0
        elif level_text and set(level_text) == {"."}:
            level = len(level_text)
        else:
            raise TableError("%s: level is S, '.', '..', ..." % where)
        node = Node(level, label, parse_attributes(attr_text, defines, keys, where), where)
        if level == 0:
            roots.append(node)
            stack = [node]
            continue
        if level > len(stack):
            raise TableError("%s: level %s has no parent row above it" % (where, level_text))
        stack = stack[:level]
        stack[-1].children.append(node)
        stack.append(node)
    return roots


def parse_attributes(text, defines, keys, where):
    attrs = {}
    for token in expand_tokens(text.split(), defines, where):
        name, eq, val = token.partition("=")
        if not eq:
            attrs[name] = "1"
            continue
        if name == "col":
            name = "column"
        if name in ["column"] + COLUMN_REFS:
            if val not in keys:
                raise TableError("%s: %s=%s names no column" % (where, name, val))
            val = str(keys[val])
        attrs[name] = val
    return attrs


def expand_tokens(tokens, defines, where, depth=0):
    if depth > 10:
        raise TableError(where + ": @define refers to itself")
    out = []
    for t in tokens:
        if t in defines:
            out.extend(expand_tokens(defines[t].split(), defines, where, depth + 1))
        else:
            out.append(t)
    return out


def walk(nodes):
    for n in nodes:
        yield n
        yield from walk(n.children)


def name_elements(form, roots):
    """Sections are <prefix><letter>00000 (letters A, B, ... in order); the children of an
    element of group G are G + 00010, 00020, ...; an element with children opens the next free
    letter as the group of its own children."""
    prefix = FORMS[form]["prefix"]
    letters = iter("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
    group = {}

    def next_group(where):
        try:
            return prefix + next(letters)
        except StopIteration:
            raise TableError(where + ": more than 26 element groups")

    for root in roots:
        g = next_group(root.where)
        root.name = g + "00000"
        root.parent_name = form
        group[id(root)] = g

    def number(node):
        for i, child in enumerate(node.children, start=1):
            child.name = "%s%05d" % (group[id(node)], i * 10)
            child.parent_name = node.name
            if child.children:
                group[id(child)] = next_group(child.where)
        for child in node.children:
            if child.children:
                number(child)

    for root in roots:
        number(root)


def check_template(form, roots, columns):
    layout = FORMS[form]
    family = layout["family"]
    flags = ACCOUNT_FLAGS if family == "account" else BALANCE_FLAGS
    known = set(flags) | {"column", "value", "refval", "repeat"} | set(
        COLUMN_REFS if family == "account" else ["refcol"])
    count = len(columns)
    referenced = set()
    for node in walk(roots):
        a = node.attrs
        for name in a:
            if name not in known:
                raise TableError("%s: %s is not a template attribute of %s" % (node.where, name, form))
        if node.children and ("column" in a or "value" in a or any(f in a for f in CONVERSIONS)):
            raise TableError(node.where + ": an element with children makes no text of its own")
        conversions = [f for f in CONVERSIONS if f in a]
        if len(conversions) > 1:
            raise TableError(node.where + ": one conversion per element")
        if "column" in a:
            referenced.add(int(a["column"]))
            if conversions or "value" in a:
                raise TableError(node.where + ": conversions and constants apply to elements "
                                 "without a column")
        if family == "balance" and "value" in a and "refcol" not in a:
            raise TableError(node.where + ": a constant of this form needs refcol")
        if "value" in a and "refval" in a and "refcol" not in a:
            raise TableError(node.where + ": refval needs refcol")
        if conversions and "refcol" not in a:
            raise TableError(node.where + ": %s needs refcol" % conversions[0])
        for ref in COLUMN_REFS:
            if ref in a:
                referenced.add(int(a[ref]))
        if conversions and conversions[0] in ("getEra2", "getYy2"):
            first = int(a["refcol"])
            if first + 2 > count:
                raise TableError(node.where + ": the date runs past the last column")
            referenced.update((first + 1, first + 2))
        for flag, needs in CASE_REFS.items():
            if flag in a:
                if "column" not in a:
                    raise TableError(node.where + ": %s needs a column" % flag)
                missing = [r for r in needs if r not in a]
                if missing:
                    raise TableError(node.where + ": %s needs %s" % (flag, ", ".join(missing)))
    missing = [c.key for c in columns if c.number not in referenced]
    if missing:
        raise TableError("%s: columns without an element: %s" % (form, ", ".join(missing)))

    # The writers insert the section of every further record of a holder at a fixed place.
    section, anchor = layout["repeat"]
    repeated = [n for n in walk(roots) if "repeat" in n.attrs]
    if len(repeated) != 1 or repeated[0].name != section:
        raise TableError("%s: the repeating element must be %s, found %s"
                         % (form, section, [n.name for n in repeated]))
    if family == "account":
        names = [r.name for r in roots]
        i = names.index(section)
        if i + 1 >= len(roots) or names[i + 1] != anchor:
            raise TableError("%s: %s must follow %s" % (form, anchor, section))
        if "rejectEmpty" in roots[i + 1].attrs:
            raise TableError("%s: %s must always be written" % (form, anchor))
        if any(anchor in n.name for n in walk(roots) if n is not roots[i + 1]):
            raise TableError("%s: %s must be unique" % (form, anchor))
    else:
        parent = next(r for r in walk(roots) if repeated[0] in r.children)
        if parent.name != anchor or parent.children[-1] is not repeated[0]:
            raise TableError("%s: %s must be the last child of %s" % (form, section, anchor))
        if "rejectEmpty" in parent.attrs or "rejectEmpty" in repeated[0].attrs:
            raise TableError("%s: %s and %s must always be written" % (form, anchor, section))


# ---------------------------------------------------------------------------------------------
# Checks against the component's own lists

def catalogue_codes():
    if not os.path.exists(CATALOGUE):
        return None
    with open(CATALOGUE, encoding="utf-8") as f:
        return set(re.findall(r'u"(HCD\d{4}[EW])"', f.read()))


def check_rules(form, columns):
    codes = catalogue_codes()
    count = len(columns)
    for c in columns:
        for rule in c.rules:
            for r in [rule] + rule.outers:
                if r.keyword not in CELL_RULES:
                    raise TableError("%s: %s cannot check a column" % (c.where, r.keyword))
                if codes is not None and r.message not in codes:
                    raise TableError("%s: %s is not in the message catalogue" % (c.where, r.message))
                if r.keyword == "range" and int(r.minimum) > int(r.maximum):
                    raise TableError(c.where + ": range minimum above maximum")
            if rule.keyword in ("existDate", "existDate2"):
                span = 4 if rule.keyword == "existDate" else 3
                if c.number + span - 1 > count:
                    raise TableError(c.where + ": the date runs past the last column")
            if rule.keyword == "format" and rule.value == "checkDigits":
                # a text shorter than 13 bytes is an internal failure of the check digit rule
                ok = any(r.keyword == "length" and r.value == "13" for r in c.rules[:c.rules.index(rule)])
                if not ok:
                    raise TableError(c.where + ": checkDigits needs an exact length of 13 before it")
            for o in rule.outers:
                if o.keyword in ("existDate", "existDate2"):
                    raise TableError(c.where + ": a date rule cannot be a condition")


# ---------------------------------------------------------------------------------------------
# Writing

def attr(name, value):
    return " %s=%s" % (name, quoteattr(value))


def comment(text):
    return "<!-- %s -->" % text.replace("--", "- -")


def render_vld(form, columns, element_of):
    layout = FORMS[form]
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<Vindrasollek>"]
    out.append('  <report%s%s%s%s>' % (attr("reportId", form), attr("reportVR", VERSION),
                                        attr("columnNum", str(len(columns))),
                                        attr("maxOccurs", str(layout["max_occurs"]))))
    for c in columns:
        out.append("    " + comment("%d %s" % (c.number, c.label)))
        head = '    <item%s%s%s%s' % (attr("type", "Normal"), attr("id", element_of[c.number]),
                                       attr("parent", form), attr("column", str(c.number)))
        if not c.rules:
            out.append(head + "/>")
            continue
        out.append(head + ">")
        for rule in c.rules:
            text = "      <valid" + rule_attributes(rule, False)
            if not rule.outers:
                out.append(text + "/>")
                continue
            out.append(text + ">")
            for o in rule.outers:
                out.append("        <outer" + rule_attributes(o, True) + "/>")
            out.append("      </valid>")
        out.append("    </item>")
    out.append("  </report>")
    out.append("</Vindrasollek>")
    return "\n".join(out) + "\n"


def rule_attributes(rule, outer):
    s = attr("id", rule.keyword)
    if outer:
        s += attr("column", str(rule.column))
    if rule.value:
        s += attr("value", rule.value)
    if rule.minimum:
        s += attr("min", rule.minimum)
    if rule.maximum:
        s += attr("max", rule.maximum)
    s += attr("messageId", rule.message)
    return s


def render_tpl(form, roots, columns):
    layout = FORMS[form]
    flags = ACCOUNT_FLAGS if layout["family"] == "account" else BALANCE_FLAGS
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<Vindrasollek>"]
    out.append('  <report%s%s%s%s>' % (attr("reportId", form), attr("reportVR", VERSION),
                                        attr("columnNum", str(len(columns))),
                                        attr("maxOccurs", str(layout["max_occurs"]))))
    for node in walk(roots):
        a = node.attrs
        s = "    " + "  " * node.level + "<item" + attr("type", "Normal") + attr("id", node.name)
        s += attr("parent", node.parent_name)
        for name in ["column", "value", "refval"] + COLUMN_REFS:
            if name in a:
                s += attr(name, a[name])
        for f in flags:
            if f in a:
                s += attr(f, "1")
        note = node.label
        if "column" in a:
            note = "%s (%s)" % (note, a["column"])
        out.append(s + "/> " + comment(note))
    out.append("  </report>")
    out.append("</Vindrasollek>")
    return "\n".join(out) + "\n"


def render_labels(form, columns):
    """The label of each column, for hosts that name a finding's column; the component never
    reads this file."""
    out = ["# %s %s: column<TAB>label of the CSV columns (UTF-8)" % (form, VERSION)]
    for c in columns:
        out.append("%d\t%s" % (c.number, c.label))
    return "\n".join(out) + "\n"


def load_form(form):
    """Columns, key -> column number, and the named template tree of a form."""
    columns, keys = read_columns(form)
    roots = read_template(form, keys, columns)
    name_elements(form, roots)
    return columns, keys, roots


def build(form):
    columns, keys, roots = load_form(form)
    check_rules(form, columns)
    check_template(form, roots, columns)
    # The validation item of a column carries the name of the element that shows the column.
    element_of = {}
    for node in walk(roots):
        if "column" in node.attrs:
            element_of.setdefault(int(node.attrs["column"]), node.name)
    for node in walk(roots):
        for ref in COLUMN_REFS:
            if ref in node.attrs:
                element_of.setdefault(int(node.attrs[ref]), node.name)
    for c in columns:
        element_of.setdefault(c.number, "C%03d" % c.number)
    return {
        "%s_%s_vld.xml" % (form, VERSION): render_vld(form, columns, element_of),
        "%s_%s_tpl.xml" % (form, VERSION): render_tpl(form, roots, columns),
        "%s_%s_view.xsl" % (form, VERSION): views.render_view(form, VERSION, roots,
                                                              FORMS[form]["template"]),
        "%s_%s_labels.tsv" % (form, VERSION): render_labels(form, columns),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the files in definitions/ instead of writing them")
    parser.add_argument("--out", default=DEFINITIONS_DIR, help="output folder")
    args = parser.parse_args()
    stale = []
    try:
        for form in FORMS:
            for name, text in build(form).items():
                path = os.path.join(args.out, name)
                if args.check:
                    old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
                    if old != text:
                        stale.append(name)
                    continue
                with open(path, "w", encoding="utf-8", newline="\n") as f:
                    f.write(text)
                print("wrote", os.path.relpath(path, REPOSITORY_DIR))
    except TableError as e:
        print("error:", e, file=sys.stderr)
        return 1
    if stale:
        print("out of date (run generate.py):", ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
