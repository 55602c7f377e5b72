#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definition/CLCAccDataDefReport.h"

class CLCAccCsvAccReport;
class CLCXDom;
class ColumnChecksAhead;
class CSVConvResult;
struct CSVConvRequest;

// The loaded definitions of one specific-account operation: reads the validation definition
// ("_vld.xml", a flat list of column items with their rules) and the template definition
// ("_tpl.xml", items nested by "parent"), and drives the per-record work over a parsed CSV:
// the validation loop, and the generation loops that write the produced documents.
// Report node 0 is the first tree loaded, report node 1 the second.
class CLCAccDefinition {
public:
    // Definition files hold at most this many bytes; a larger one fails its load unread. The
    // shipped definitions take at most 101 KB (the validation definition of TEG204, 224 columns),
    // so twenty times that leaves room for forms of many more columns and for comments, while it
    // bounds what a hostile file can cost: items, rules and template elements are made from its
    // bytes, about 1 KB of memory each (32 MB of validation items took 811 MB; the densest
    // definitions of this size take about 110 MB).
    static constexpr size_t kMaxFileSize = 2u * 1024 * 1024;

    CLCAccDefinition();
    // Deletes the report nodes (and their trees), terminates and destroys the parser.
    virtual ~CLCAccDefinition();
    CLCAccDefinition(const CLCAccDefinition&) = delete;
    CLCAccDefinition& operator=(const CLCAccDefinition&) = delete;

    // Loads a definition file into a new report node. placement 1: flat validation tree;
    // 2: template tree nested by "parent". withRules 1 reads each item's rules (validation), 0
    // reads the template attributes and skips "NoTag" items. columnNumOut receives the report's
    // columnNum. Every child element of the root must be a "report" element; a root without
    // child elements loads as nothing. 1 loaded, 0 failed (HCD6000E or the finding of the rules
    // is recorded; nodes made so far stay).
    virtual int CreateDefinition(const std::u16string& path, int placement,
                                 CLCAccCsvAccReport* csvReport, int& columnNumOut, int withRules);
    // Validation loop: column rules of report node 0 and the cross-field rules, record by record,
    // with progress through the request's callback and the request's cancel flag read after each
    // record. 0 no error; 1 internal error; otherwise the last message id reported by a rule.
    virtual int ValidateCsv(CLCAccCsvAccReport* csvReport, const CSVConvRequest& request);
    // As ValidateCsv, and each record free of errors is written by the template (report node 1)
    // into result; result is emptied as soon as an error is held. 1 also when writing failed.
    virtual int ValidateCsvMakeData(CSVConvResult& result, CLCAccCsvAccReport* csvReport,
                                    std::u16string_view softNM, std::u16string_view sakuseiNM,
                                    const CSVConvRequest& request);
    // Writes every record with report node 0 (the template) into result, without validation.
    // 0 written, 1 failed.
    virtual int MakeData(CSVConvResult& result, CLCAccCsvAccReport* csvReport,
                         std::u16string_view softNM, std::u16string_view sakuseiNM,
                         const CSVConvRequest& request);
    // Starts the column rules of the validation tree (report node 0, loaded before) on a second
    // core while csvReport's next parse still stores the records; the next validation loop over
    // csvReport (ValidateCsv, ValidateCsvMakeData) takes over what they found. Nothing of it is
    // kept without that loop.
    virtual void StartColumnRulesAhead(CLCAccCsvAccReport* csvReport,
                                       const CSVConvRequest& request);
    // Stops them and drops what they found (the parse failed). Also when none were started.
    void StopColumnRulesAhead();
    // Makes every later load stop as soon as the flag is set (null: none): the parse at the next
    // element, the walk at the next item. A stopped load returns 0 with nothing recorded, so the
    // operation ends as cancelled.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancelFlag = cancel; }
    // Prepares the parser; called before every load. 1 / 0.
    virtual int InitializeParser();
    // Releases the parser and its documents; called after every load.
    virtual void TerminateParser();

    // Reads only reportId and reportVR of the file's report element (the first child of the
    // root, which must be named "report"). 1 when both were found, 0 otherwise (internal error).
    int GetReportVR(const std::u16string& path, std::u16string& reportVR, std::u16string& reportId);

    // Hands over the parser with the document its last parse built, and gives this object a
    // fresh, uninitialised parser. The version lookup parses the validation definition that the
    // validation load reads next; handing that parse over saves reading and parsing it twice.
    std::unique_ptr<CLCXDom> TakeParser();
    // Makes the next parse of `path` walk the document that `parser` already holds (taken from
    // the object that parsed that file) instead of reading and parsing the file again. Replaces
    // this object's parser; call it before InitializeParser of that load. Null: nothing changes.
    void UseParsedFile(std::unique_ptr<CLCXDom> parser, std::u16string path);

    // What the last load read, and the report nodes in load order.
    const std::vector<std::unique_ptr<CLCAccDataDefReport>>& ReportNodes() const {
        return m_reportNodes;
    }
    const std::u16string& ReportId() const { return m_reportId; }
    const std::u16string& ReportVR() const { return m_reportVR; }
    int MaxOccurs() const { return m_maxOccurs; }
    int ColumnNum() const { return m_columnNum; }

protected:
    // Parses the file into the parser; 1 / 0 (error recorded).
    int ParseFile(const std::u16string& path);
    // The load of both document kinds, into the report nodes of the kind: defined beside the
    // record loops in DefinitionLoops.h.
    template <class Kind>
    int LoadDefinition(const Kind& kind, const std::u16string& path, int placement,
                       CLCAccCsvAccReport* csvReport, int& columnNumOut, int withRules,
                       const char* functionName);
    // Reads the four report attributes of the element the parser is on into reportId, reportVR,
    // maxOccurs and columnNumOut (and, with keepColumnNum, columnNum); 0 (internal error) at the
    // first empty one, or when a number is no whole number in range (DefinitionNumbers.h).
    int ReadReportAttributes(int& columnNumOut, bool keepColumnNum);
    // StartColumnRulesAhead with the rules of a kind's first tree.
    void StartRulesAhead(std::function<int(int32_t)> rules, CLCAccCsvAccReport* csvReport,
                         const CSVConvRequest& request);
    // The column rules started for csvReport's records, if any (taken: a loop runs them once).
    std::unique_ptr<ColumnChecksAhead> TakeColumnRulesAhead(CLCAccCsvAccReport* csvReport);

    std::vector<std::unique_ptr<CLCAccDataDefReport>> m_reportNodes;
    std::u16string m_reportId;
    std::u16string m_reportVR;
    std::unique_ptr<CLCXDom> m_parser;
    std::u16string m_parsedPath;  // file whose document m_parser already holds; empty: none
    int m_maxOccurs = 0;
    int m_columnNum = 0;
    const std::atomic<bool>* m_cancelFlag = nullptr;  // not owned
    // The column rules started ahead of a parse, and the report whose records they check. They
    // run the rules of the report nodes: the destructors stop them first.
    std::unique_ptr<ColumnChecksAhead> m_columnRulesAhead;
    CLCAccCsvAccReport* m_columnRulesAheadOf = nullptr;
};
