/*
 * Writes a findings report as one HTML page, with a CSV of every finding and a folder of document
 * views placed beside it. `Write` first refuses to overwrite the input. It then writes the CSV and
 * renders up to `kViewedDocuments` views with one `DocumentView`. Last, it counts all findings
 * once into `Counts` and has `PageWriter` emit the summary, three SVG charts, the table and the
 * document list, in that order. The embedded script works only on the ids the table section writes
 * (`findings-table`, `filter-code`, `filter-column`, `shown`), so those ids and the
 * `data-code`/`data-column` row attributes must stay in step with it.
 */
#include "FindingsReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "DocumentView.h"
#include "Utf8Path.h"

namespace {

namespace fs = std::filesystem;

// Colours of errors and warnings, in the charts and the table alike.
constexpr const char* kErrorColour = "#c0392b";
constexpr const char* kWarningColour = "#d4a017";
// Bins of the chart of where in the file the findings lie.
constexpr size_t kPlaceBins = 100;
// The finding with which the component ends a list it cut at its limit.
constexpr const char* kListCutCode = "HCD6021E";
// Documents rendered into views; a larger conversion lists the rest without a link.
constexpr size_t kViewedDocuments = 1000;

// What names a finding's column: its label, or for a call argument the option that passes it.
const std::string& LabelOf(const Finding& f) {
    // Argument findings carry their option name in `argument` (filled by `AddFindingDetails`);
    // every other finding is named by its column label, which may be empty.
    return f.row == kArgumentRow ? f.argument : f.columnLabel.str();
}

// A finding with no value and a cell that is empty both give "", so the table and the CSV show
// them alike.
std::string ValueOf(const Finding& f) { return f.value.value_or(""); }

bool IsArgument(const Finding& item) { return item.row == kArgumentRow; }

// Puts a comma before each digit that has a multiple of three digits after it: 1234567 gives
// "1,234,567", and 999 stays "999".
std::string Grouped(unsigned long long number) {
    std::string digits = std::to_string(number), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
std::string CsvField(std::string_view text) {
    // A field without a comma, quote or line end is written bare; `a"b` becomes `"a""b"` and `x,y`
    // becomes `"x,y"`.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Counts over all findings, made in one pass.
struct Counts {
    // Totals for the page, built once from all findings, so the charts count every finding even
    // when the table shows only some.
    size_t errors = 0, warnings = 0;
    struct Code {
        size_t count = 0;
        bool warning = false;
        std::string message;
    };
    // Keyed by code, so the table's filter lists codes in string order. The first finding of a
    // code sets its severity and message.
    std::map<std::string, Code> codes;
    // Grown by `resize` as larger columns appear; a slot can stay zero, and the charts and filters
    // skip such slots.
    std::vector<size_t> columns;  // index: column number (0: the record or file as a whole)
    // The first non-empty label seen for each column.
    std::map<int, std::string> labels;
    std::vector<size_t> places;  // findings per bin of records
    // The largest row of any finding that is not about an argument; 0 when no finding names a
    // record.
    long lastRow = 0;
    long records = 0;  // the extent of the places chart

    Counts(const std::vector<Finding>& findings, long recordsInFile) {
        for (const auto& f : findings) {
            if (!IsArgument(f)) lastRow = std::max<long>(lastRow, f.row);
        }
        // When the file's record count is known, a finding past it still widens the chart;
        // otherwise the last finding's row sets the extent. For example, with no count and a last
        // finding at row 250, `records` is 250.
        records = recordsInFile > 0 ? std::max(recordsInFile, lastRow) : lastRow;
        // At most `kPlaceBins` bins and never fewer than one: 40 records give 40 bins of one
        // record each, and 0 records give a single bin.
        places.assign(std::min<size_t>(kPlaceBins, static_cast<size_t>(std::max(records, 1L))), 0);
        for (const auto& f : findings) Add(f);
    }

    // Every finding is counted by severity and code. Only those that pass the checks below also go
    // into the column and place charts.
    void Add(const Finding& f) {
        (f.warning ? warnings : errors)++;
        auto& code = codes[f.code];
        if (code.count++ == 0) {
            code.warning = f.warning;
            code.message = f.message;
        }
        // Detail texts give columns in three digits.
        if (IsArgument(f) || f.column < 0 || f.column > 999) return;
        const auto column = static_cast<size_t>(f.column);
        if (column >= columns.size()) columns.resize(column + 1, 0);
        columns[column]++;
        if (labels.count(f.column) == 0) {
            const std::string label = LabelOf(f);
            if (!label.empty()) labels[f.column] = label;
        }
        if (f.row > 0 && records > 0) {
            // Bin from the 1-based row. With 1000 records and 100 bins, rows 1-10 go to bin 0 and
            // row 1000 goes to bin 99.
            const size_t bin =
                static_cast<size_t>(f.row - 1) * places.size() / static_cast<size_t>(records);
            places[std::min(bin, places.size() - 1)]++;
        }
    }
};

// A document as the page lists it: its line, and the link to its view or why it has none.
struct ListedDocument {
    // The result line is shown as code text.
    std::string resultLine;
    // A link relative to the page, "<views folder name>/00001.html"; used only when `problem` is
    // empty.
    std::string view;
    // Why the document has no view (the renderer's error or a failed write); a non-empty value
    // replaces the link.
    std::string problem;
};

// Page styles. The error and warning colours repeat `kErrorColour` and `kWarningColour`, and the
// class names match those the writer and the table rows emit.
const char* kStyle = R"css(
body{font-family:sans-serif;margin:1.5em auto;max-width:72em;padding:0 1em;color:#222}
h1{font-size:1.5em}h2{font-size:1.15em;border-bottom:2px solid #2a5d8f;padding-bottom:.2em;margin-top:1.8em}
table{border-collapse:collapse}th,td{border:1px solid #ccd;padding:.2em .5em;vertical-align:top}
th{background:#f2f5f9;text-align:left;font-weight:normal}
table.summary th{width:10em}td.number{text-align:right;font-variant-numeric:tabular-nums}
.outcome-failed{color:#c0392b;font-weight:bold}.outcome-ok{color:#1e7b34;font-weight:bold}
svg{display:block;max-width:100%;height:auto;font-size:11px}
svg text{fill:#333}svg rect.bar:hover{opacity:.7}
#findings-table{width:100%}#findings-table th{cursor:pointer;user-select:none;white-space:nowrap}
#findings-table th::after{content:" \2195";color:#999}
td.code{white-space:nowrap}#findings-table tr.error td.code{color:#c0392b}#findings-table tr.warning{background:#fff8e0}
#findings-table tr.warning td.code{color:#9a7000}
td.value{font-family:monospace;white-space:pre-wrap;overflow-wrap:anywhere;min-width:9em;max-width:20em}
.filters{margin:.6em 0}.filters label{margin-right:1.5em}.note{color:#555}
.badge{display:inline-block;padding:0 .4em;border-radius:.3em;color:#fff;font-size:.85em}
.badge.error{background:#c0392b}.badge.warning{background:#d4a017}
)css";

// Sorts the table by the clicked column and filters it by code and column: from the two lists,
// or from the address (#code=HCD6037E&column=7, which the charts' bars link to).
const char* kScript = R"js(
(function () {
  'use strict';
  var body = document.body;
  window.addEventListener('error', function (e) {
    body.setAttribute('data-script-error', String(e.message));
  });
  var table = document.getElementById('findings-table');
  if (!table) { body.setAttribute('data-ready', '1'); return; }
  var tbody = table.tBodies[0];
  var rows = Array.prototype.slice.call(tbody.rows);
  var code = document.getElementById('filter-code');
  var column = document.getElementById('filter-column');
  var shown = document.getElementById('shown');
  function apply() {
    var c = code.value, k = column.value, n = 0;
    rows.forEach(function (r) {
      var keep = (!c || r.getAttribute('data-code') === c) &&
                 (!k || r.getAttribute('data-column') === k);
      r.hidden = !keep;
      if (keep) n++;
    });
    shown.textContent = n + ' of ' + rows.length + ' rows shown';
    body.setAttribute('data-shown', String(n));
  }
  function sortBy(index, numeric) {
    var key = String(index), ascending = table.getAttribute('data-sort') !== key + 'a';
    table.setAttribute('data-sort', key + (ascending ? 'a' : 'd'));
    rows.sort(function (a, b) {
      var x = a.cells[index].textContent, y = b.cells[index].textContent;
      var d = numeric ? Number(x) - Number(y) : (x < y ? -1 : x > y ? 1 : 0);
      return ascending ? d : -d;
    });
    rows.forEach(function (r) { tbody.appendChild(r); });
  }
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th, i) {
    th.addEventListener('click', function () { sortBy(i, th.hasAttribute('data-numeric')); });
  });
  function fromAddress() {
    location.hash.slice(1).split('&').forEach(function (part) {
      var pair = part.split('='), value = decodeURIComponent(pair[1] || '');
      if (pair[0] === 'code') code.value = value;
      if (pair[0] === 'column') column.value = value;
    });
    apply();
  }
  code.addEventListener('change', apply);
  column.addEventListener('change', apply);
  window.addEventListener('hashchange', fromAddress);
  fromAddress();
  body.setAttribute('data-ready', '1');
})();
)js";

// Streams the page's body sections to one output. It holds nothing but the stream, so it is the
// order of calls in `Write` that sets the order of the sections.
class PageWriter {
public:
    explicit PageWriter(std::ostream& out) : m_out(out) {}

    // The outcome counts as failed unless it is S_OK or S_FALSE, and any cancellation also marks
    // it failed. The Documents row is left out for the check command, matching the document list
    // that `Write` also skips then.
    void Summary(const FindingsReport::Summary& s, const Counts& counts, size_t documents) {
        m_out << "<h1>Findings of " << EscapeHtml(s.command) << ": "
              << EscapeHtml(fs::path(s.file).filename().string()) << "</h1>\n";
        m_out << "<table class=\"summary\" id=\"summary\">\n";
        // With no form name, only the kind is shown; otherwise "form version (kind)".
        Row("Form", s.form.empty() ? s.kind : s.form + " " + s.version + " (" + s.kind + ")");
        Row("File", s.file);
        // A negative record count means the records were not counted.
        Row("Records",
            s.records >= 0 ? Grouped(static_cast<unsigned long long>(s.records)) : "not counted");
        const bool failed = s.outcome != "S_OK" && s.outcome != "S_FALSE";
        std::string outcome = s.outcome;
        if (!s.cancelledBy.empty()) outcome += ", cancelled by " + s.cancelledBy;
        m_out << "<tr><th>Outcome</th><td id=\"outcome\" class=\""
              << (failed || !s.cancelledBy.empty() ? "outcome-failed" : "outcome-ok") << "\">"
              << EscapeHtml(outcome) << "</td></tr>\n";
        m_out << "<tr><th>Errors</th><td id=\"errors\" class=\"number\">" << Grouped(counts.errors)
              << "</td></tr>\n";
        m_out << "<tr><th>Warnings</th><td id=\"warnings\" class=\"number\">"
              << Grouped(counts.warnings) << "</td></tr>\n";
        // The component lists a limited number of findings and says so with this code.
        if (auto cut = counts.codes.find(kListCutCode); cut != counts.codes.end())
            m_out << "<tr><th>Cut short</th><td id=\"cut-short\">" << kListCutCode << ' '
                  << EscapeHtml(cut->second.message) << "</td></tr>\n";
        if (s.command != "check")
            m_out << "<tr><th>Documents</th><td id=\"documents\" class=\"number\">"
                  << Grouped(documents) << "</td></tr>\n";
        m_out << "</table>\n";
    }

    // Vertical bars, one per column; each bar links to the table filtered by its column.
    void ColumnChart(const Counts& counts) {
        m_out << "<h2>Findings per column</h2>\n";
        if (counts.columns.empty()) {
            m_out << "<p class=\"note\">No finding names a column.</p>\n";
            return;
        }
        const size_t n = counts.columns.size();
        // At least one slot is non-zero whenever `columns` is not empty, because a slot is only
        // added while counting a finding, so `most` is at least 1 and the heights below never
        // divide by zero.
        const size_t most = *std::max_element(counts.columns.begin(), counts.columns.end());
        const double barWidth = std::max(3.0, std::min(24.0, 900.0 / static_cast<double>(n)));
        const double left = 60, top = 10, height = 180;
        const double width = left + barWidth * static_cast<double>(n) + 10;
        m_out << "<svg id=\"chart-columns\" viewBox=\"0 0 " << width << ' ' << top + height + 40
              << "\" width=\"" << width << "\" role=\"img\" aria-label=\"findings per column\">\n";
        Axis(left, top, height, most);
        // Labels every column up to 30 columns, then every 5th, 10th or 50th, so the numbers don't
        // overlap.
        const size_t tick = n <= 30 ? 1 : n <= 80 ? 5 : n <= 250 ? 10 : 50;
        for (size_t column = 0; column < n; ++column) {
            const double x = left + barWidth * static_cast<double>(column);
            if (column % tick == 0)
                m_out << "<text x=\"" << x + barWidth / 2 << "\" y=\"" << top + height + 14
                      << "\" text-anchor=\"middle\">" << column << "</text>";
            const size_t count = counts.columns[column];
            if (count == 0) continue;
            // Height is proportional to the largest count, with a floor of one unit so a single
            // finding stays visible next to thousands.
            const double h = std::max(1.0, height * static_cast<double>(count) / most);
            std::string title =
                column == 0 ? "the record or file as a whole" : "column " + std::to_string(column);
            if (auto label = counts.labels.find(static_cast<int>(column));
                label != counts.labels.end())
                title += " (" + label->second + ")";
            // `#column=N` is read by the script's `fromAddress`, which sets the column filter to
            // N, the same text as a row's `data-column`.
            m_out << "<a href=\"#column=" << column << "\"><rect class=\"bar\" x=\"" << x
                  << "\" y=\"" << top + height - h << "\" width=\"" << std::max(1.0, barWidth - 1)
                  << "\" height=\"" << h << "\" fill=\"#2a5d8f\"><title>" << EscapeHtml(title)
                  << ": " << Grouped(count) << "</title></rect></a>\n";
        }
        m_out << "<text x=\"" << left + barWidth * static_cast<double>(n) / 2 << "\" y=\""
              << top + height + 32 << "\" text-anchor=\"middle\">column</text>\n</svg>\n";
    }

    // Horizontal bars, one per message code, most frequent first.
    void CodeChart(const Counts& counts) {
        m_out << "<h2>Findings per message code</h2>\n";
        if (counts.codes.empty()) {
            m_out << "<p class=\"note\">No findings.</p>\n";
            return;
        }
        std::vector<std::pair<std::string, const Counts::Code*>> codes;
        for (const auto& [code, entry] : counts.codes) codes.emplace_back(code, &entry);
        // The sort is stable, so codes with equal counts keep the map's string order.
        std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) {
            return a.second->count > b.second->count;
        });
        const size_t most = codes.front().second->count;
        const double left = 90, barMax = 560, rowHeight = 20;
        const double height = rowHeight * static_cast<double>(codes.size()) + 10;
        m_out << "<svg id=\"chart-codes\" viewBox=\"0 0 " << left + barMax + 110 << ' ' << height
              << "\" width=\"" << left + barMax + 110
              << "\" role=\"img\" aria-label=\"findings per message code\">\n";
        double y = 5;
        for (const auto& [code, entry] : codes) {
            // Bar length scales to the most frequent code, which fills `barMax`. A code with 1
            // finding next to one with 1000 gets the one-unit floor.
            const double w = std::max(1.0, barMax * static_cast<double>(entry->count) / most);
            m_out << "<a href=\"#code=" << EscapeHtml(code) << "\"><text x=\"0\" y=\"" << y + 14
                  << "\">" << EscapeHtml(code) << "</text><rect class=\"bar\" x=\"" << left
                  << "\" y=\"" << y + 3 << "\" width=\"" << w << "\" height=\"" << rowHeight - 6
                  << "\" fill=\"" << (entry->warning ? kWarningColour : kErrorColour)
                  << "\"><title>" << EscapeHtml(code) << ' ' << EscapeHtml(entry->message)
                  << "</title></rect>"
                  << "<text x=\"" << left + w + 6 << "\" y=\"" << y + 14 << "\">"
                  << Grouped(entry->count) << "</text></a>\n";
            y += rowHeight;
        }
        m_out << "</svg>\n";
    }

    // Findings per stretch of records: where in the file they cluster.
    void PlaceChart(const Counts& counts) {
        m_out << "<h2>Where in the file</h2>\n";
        // `lastRow` being positive also means `records` is at least 1, so the divisions below are
        // by non-zero numbers.
        if (counts.lastRow <= 0) {
            m_out << "<p class=\"note\">No finding names a record.</p>\n";
            return;
        }
        const size_t bins = counts.places.size();
        const size_t most =
            std::max<size_t>(1, *std::max_element(counts.places.begin(), counts.places.end()));
        const double left = 60, top = 10, height = 140, barWidth = 800.0 / bins;
        const double width = left + 800 + 20;
        m_out << "<svg id=\"chart-places\" viewBox=\"0 0 " << width << ' ' << top + height + 40
              << "\" width=\"" << width << "\" role=\"img\" aria-label=\"findings by record\">\n";
        Axis(left, top, height, most);
        for (size_t bin = 0; bin < bins; ++bin) {
            const long first = static_cast<long>(bin * counts.records / bins) + 1;
            const long last = static_cast<long>((bin + 1) * counts.records / bins);
            const size_t count = counts.places[bin];
            if (count == 0) continue;
            const double h = std::max(1.0, height * static_cast<double>(count) / most);
            m_out << "<rect class=\"bar\" x=\"" << left + barWidth * bin << "\" y=\""
                  << top + height - h << "\" width=\"" << std::max(1.0, barWidth - 1)
                  << "\" height=\"" << h << "\" fill=\"#2a5d8f\"><title>records " << first << "–"
                  << last << ": " << Grouped(count) << "</title></rect>\n";
        }
        // Five axis labels: record 1, then the quarter points. With 1000 records these are 1, 250,
        // 500, 750 and 1000.
        for (int i = 0; i <= 4; ++i) {
            const long record = i == 0 ? 1 : counts.records * i / 4;
            // Under the middle of the record's stretch.
            const double at = (static_cast<double>(record) - 0.5) / counts.records;
            m_out << "<text x=\"" << left + 800.0 * at << "\" y=\"" << top + height + 14
                  << "\" text-anchor=\"middle\">" << record << "</text>";
        }
        m_out << "<text x=\"" << left + 400 << "\" y=\"" << top + height + 32
              << "\" text-anchor=\"middle\">record</text>\n</svg>\n";
    }

    // Rows beyond `limit` are left out of the table but stay in the filter counts and charts, and
    // the note says so. The CSV is linked by file name alone, since it is written beside the page.
    void Table(const std::vector<Finding>& findings, const Counts& counts, size_t limit,
               const std::string& csvName) {
        const size_t shown = std::min(limit, findings.size());
        m_out << "<h2>Findings</h2>\n";
        if (findings.empty()) {
            m_out << "<p class=\"note\">No findings.</p>\n";
            return;
        }
        m_out << "<p class=\"note\" id=\"table-note\">";
        if (shown < findings.size())
            m_out << "The table shows the first " << Grouped(shown) << " of "
                  << Grouped(findings.size()) << " findings; the charts above count all of them. ";
        m_out << "The full list is in <a href=\"" << EscapeHtml(csvName) << "\">"
              << EscapeHtml(csvName) << "</a> (UTF-8).</p>\n";
        m_out << "<div class=\"filters\"><label>Code <select id=\"filter-code\"><option value=\"\">"
                 "all</option>";
        // The code options carry each code's full count, not the number of rows shown in the
        // table.
        for (const auto& [code, entry] : counts.codes)
            m_out << "<option value=\"" << EscapeHtml(code) << "\">" << EscapeHtml(code) << " ("
                  << Grouped(entry.count) << ")</option>";
        m_out << "</select></label><label>Column <select id=\"filter-column\"><option value=\"\">"
                 "all</option>";
        for (size_t column = 0; column < counts.columns.size(); ++column) {
            if (counts.columns[column] == 0) continue;
            m_out << "<option value=\"" << column << "\">" << column;
            if (auto label = counts.labels.find(static_cast<int>(column));
                label != counts.labels.end())
                m_out << ' ' << EscapeHtml(label->second);
            m_out << "</option>";
        }
        m_out << "</select></label><span id=\"shown\"></span></div>\n";
        // `data-numeric` makes the script sort Row and Column as numbers; the other columns are
        // sorted as text.
        m_out << "<table id=\"findings-table\"><thead><tr><th data-numeric>Row</th>"
                 "<th data-numeric>Column</th><th>Label</th><th>Value</th><th>Code</th>"
                 "<th>Message</th></tr></thead>\n<tbody>\n";
        for (size_t i = 0; i < shown; ++i) TableRow(findings[i]);
        m_out << "</tbody></table>\n";
    }

    // `listed` holds only the documents that were rendered (at most `kViewedDocuments`), and
    // `total` is every document. The note appears when the two differ.
    void Documents(const std::vector<ListedDocument>& listed, size_t total) {
        m_out << "<h2>Documents</h2>\n";
        if (total == 0) {
            m_out << "<p class=\"note\">No documents were produced.</p>\n";
            return;
        }
        if (listed.size() < total)
            m_out << "<p class=\"note\">The first " << Grouped(listed.size()) << " of "
                  << Grouped(total) << " documents are listed, each linked to its view.</p>\n";
        m_out << "<ol id=\"document-list\">\n";
        for (const auto& document : listed) {
            m_out << "<li>";
            if (document.problem.empty())
                m_out << "<a href=\"" << EscapeHtml(document.view) << "\"><code>"
                      << EscapeHtml(document.resultLine) << "</code></a>";
            else
                m_out << "<code>" << EscapeHtml(document.resultLine)
                      << "</code> <span class=\"note\">no view: " << EscapeHtml(document.problem)
                      << "</span>";
            m_out << "</li>\n";
        }
        m_out << "</ol>\n";
    }

private:
    // The name is written without escaping; every caller passes a literal.
    void Row(const char* name, const std::string& value) {
        m_out << "<tr><th>" << name << "</th><td>" << EscapeHtml(value) << "</td></tr>\n";
    }

    // A vertical line just left of the bars, with the largest count at its top and 0 at its foot.
    void Axis(double left, double top, double height, size_t most) {
        m_out << "<line x1=\"" << left - 4 << "\" y1=\"" << top + height << "\" x2=\"" << left - 4
              << "\" y2=\"" << top << "\" stroke=\"#999\"/>"
              << "<text x=\"" << left - 8 << "\" y=\"" << top + 8 << "\" text-anchor=\"end\">"
              << Grouped(most) << "</text><text x=\"" << left - 8 << "\" y=\"" << top + height
              << "\" text-anchor=\"end\">0</text>\n";
    }

    // `data-code` and `data-column` are what the script's filters compare. Argument findings get
    // "argument", so no numeric column choice matches them. Their Row cell shows `kArgumentRow`.
    void TableRow(const Finding& f) {
        const char* severity = f.warning ? "warning" : "error";
        m_out << "<tr class=\"" << severity << "\" data-code=\"" << EscapeHtml(f.code)
              << "\" data-column=\"" << (IsArgument(f) ? "argument" : std::to_string(f.column))
              << "\"><td class=\"number\">" << f.row << "</td><td class=\"number\">" << f.column
              << "</td><td>" << EscapeHtml(LabelOf(f)) << "</td><td class=\"value\">"
              << EscapeHtml(ValueOf(f)) << "</td><td class=\"code\"><span class=\"badge "
              << severity << "\">" << (f.warning ? 'W' : 'E') << "</span> " << EscapeHtml(f.code)
              << "</td><td>" << EscapeHtml(f.message.str()) << "</td></tr>\n";
    }

    std::ostream& m_out;
};

// The name of a file beside the page: the page's name without ".html" and the suffix.
std::string Beside(const std::string& page, const std::string& suffix) {
    fs::path path(page);
    if (path.extension() == ".html" || path.extension() == ".htm") path.replace_extension();
    return path.string() + suffix;
}

// Overwrites any existing file. A failed open or a failed write leaves the stream failed, and that
// is checked only after `close`, so a partial file can remain on failure. The code column is
// written unquoted; label, value and message go through `CsvField`.
bool WriteCsv(const std::string& path, const std::vector<Finding>& findings, std::string& error) {
    std::ofstream csv(Utf8Path(path), std::ios::binary | std::ios::trunc);
    csv << "row,column,label,value,code,severity,message\n";
    for (const auto& f : findings) {
        csv << f.row << ',' << f.column << ',' << CsvField(LabelOf(f)) << ','
            << CsvField(ValueOf(f)) << ',' << f.code << ',' << (f.warning ? "warning" : "error")
            << ',' << CsvField(f.message.str()) << '\n';
    }
    csv.close();
    if (!csv) error = "cannot write " + path;
    return static_cast<bool>(csv);
}

}  // namespace

// Escapes all five markup characters, so the result fits element text as well as attribute values
// in either quote.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Both derived names come from the page name: "r.html" gives "r.findings.csv" and the folder
// "r.views".
FindingsReport::FindingsReport(std::string path, size_t tableRows)
    : m_path(std::move(path)),
      m_csvPath(Beside(m_path, ".findings.csv")),
      m_viewsFolder(Beside(m_path, ".views")),
      m_tableRows(tableRows) {}

bool FindingsReport::Write(const Summary& summary, const std::vector<Finding>& findings,
                           const std::vector<Document>& documents, const std::string& definitions) {
    // Cleared on each call, so after a failed call `m_error` holds only that call's reason.
    m_error.clear();
    // A page or list named like the input would replace it: the input is never lost.
    for (const std::string* written : {&m_path, &m_csvPath}) {
        std::error_code ignored;
        // With an error code, a file that does not exist yet compares as not equivalent instead of
        // throwing, so a first run goes on.
        if (fs::equivalent(summary.file, *written, ignored)) {
            m_error = "the report would replace the input " + summary.file;
            return false;
        }
    }
    // The CSV is written first; if it fails, no views and no page are written.
    if (!WriteCsv(m_csvPath, findings, m_error)) return false;

    std::vector<ListedDocument> listed;
    const size_t viewed = std::min(documents.size(), kViewedDocuments);
    if (viewed > 0) {
        std::error_code ignored;
        // A failure to create the folder is not reported here; it shows up as "cannot write" on
        // each document's view.
        fs::create_directories(m_viewsFolder, ignored);
        // One view object is reused. `Error` or `Html` is read right after each `Render`, before
        // the next one replaces it.
        DocumentView view;
        for (size_t i = 0; i < viewed; ++i) {
            char name[32];
            // Zero-padded to five digits ("00001.html"), so the 1000 views sort by name in
            // document order.
            std::snprintf(name, sizeof name, "%05zu.html", i + 1);
            const fs::path file = fs::path(m_viewsFolder) / name;
            ListedDocument document{std::string(documents[i].resultLine), {}, {}};
            if (!view.Render(documents[i].xml, definitions)) {
                document.problem = view.Error();
            } else {
                std::ofstream page(file, std::ios::binary | std::ios::trunc);
                page << view.Html();
                page.close();
                if (page)
                    document.view = fs::path(m_viewsFolder).filename().string() + "/" + name;
                else
                    document.problem = "cannot write " + file.string();
            }
            listed.push_back(std::move(document));
        }
    }

    std::ofstream page(Utf8Path(m_path), std::ios::binary | std::ios::trunc);
    const Counts counts(findings, summary.records);
    PageWriter writer(page);
    // The page declares UTF-8, and the texts of findings are UTF-8.
    page << "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<title>Findings: " << EscapeHtml(fs::path(summary.file).filename().string())
         << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    writer.Summary(summary, counts, documents.size());
    writer.ColumnChart(counts);
    writer.CodeChart(counts);
    writer.PlaceChart(counts);
    writer.Table(findings, counts, m_tableRows, fs::path(m_csvPath).filename().string());
    if (summary.command != "check") writer.Documents(listed, documents.size());
    // The script comes after every section, so the elements it looks up by id already exist when
    // it runs.
    page << "<script>" << kScript << "</script>\n</body>\n</html>\n";
    page.close();
    // Open and write failures on the page both surface here, after `close`; the CSV and views
    // already written are left in place.
    if (!page) {
        m_error = "cannot write " + m_path;
        return false;
    }
    return true;
}
