#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Finding.h"

// The findings of one run as a self-contained HTML page (no network, no outside script or font):
// a summary, charts over all findings (per column, per message code, where in the file), the
// table of the first findings with an inline script that sorts and filters it, and the documents
// of a conversion linked to their readable views. Beside the page go the full list of findings as
// CSV (`<name>.findings.csv`) and the views (`<name>.views/`).
//
// The worst files have millions of findings: the charts count all of them in one pass, the table
// holds the first `tableRows`, and the CSV is written row by row.
class FindingsReport {
public:
    struct Summary {
        std::string command;  // check, convert, convert-data
        std::string kind;     // specific-account, certificate-of-balance
        std::string form;     // TEG204, ...; empty when not known
        std::string version;
        std::string file;
        long records = -1;  // records in the file, -1 when the component did not say
        std::string outcome;
        std::string cancelledBy;  // the signal's name when the host cancelled the run
    };
    // A document of the conversion; the texts stay the caller's.
    struct Document {
        std::string_view resultLine;  // the document's line of the result list (UTF-8)
        std::string_view xml;         // the document's text, rendered into its view
    };

    // `path` names the page; the CSV and the views folder are named after it.
    FindingsReport(std::string path, size_t tableRows);

    // Writes the page, the CSV and (for documents) their views rendered with the views found in
    // `definitions`. False with Error() when a file cannot be written; a document whose view
    // cannot be rendered is listed without a link, with the reason.
    bool Write(const Summary& summary, const std::vector<Finding>& findings,
               const std::vector<Document>& documents, const std::string& definitions);

    const std::string& CsvPath() const { return m_csvPath; }
    const std::string& ViewsFolder() const { return m_viewsFolder; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_path;
    std::string m_csvPath;
    std::string m_viewsFolder;
    size_t m_tableRows;
    std::string m_error;
};

// Text made safe for HTML element content and quoted attribute values.
std::string EscapeHtml(std::string_view text);
