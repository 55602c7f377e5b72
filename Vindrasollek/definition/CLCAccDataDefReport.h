#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "csv/DocumentListener.h"
#include "definition/CLCAccDataDefNormal.h"
#include "definition/CLCAccDataDefineNode.h"
#include "definition/DocumentWriter.h"
#include "definition/NodeTree.h"
#include "diagnostics/CSVConvResult.h"

// The report node of a specific-account definition: the root of the tree, named by the form id.
// As the template's root it writes the produced documents: one per account holder, the holder's
// later records merged into it as further repeating sections.
class CLCAccDataDefReport : public CLCAccDataDefineNode {
public:
    CLCAccDataDefReport() = default;
    ~CLCAccDataDefReport() override = default;

    using CLCAccDataDefineNode::WriteNode;

    // Writes record i (0-based) into the document of its holder in result: a new holder opens a
    // document (stylesheet instruction, root start tag, children's elements); a known holder gets
    // the children's elements that hold a repeating section, inserted before the last insertion
    // marker. A holder that already has maxOccurs records: the record is left out (trace only).
    // 1 done (also when left out), 0 failed (result emptied when a node failed).
    int WriteNode(CSVConvResult& result, CLCAccGeneric* view, int32_t record,
                  std::u16string_view softNM, std::u16string_view sakuseiNM);
    // Document key, holder text, record number "%05d", result-list line of record i, and the
    // creator name (taken from column 5 when empty). False, with nothing changed, when the holder
    // already has maxOccurs records (compared unsigned: a negative maxOccurs sets no limit).
    bool GetCsvContent(CLCAccGeneric* view, int32_t record, std::u16string& key,
                       std::u16string& holderText, std::u16string& rec5, std::u16string& csvLine,
                       std::u16string& creatorName);
    // Appends "</reportId>" to every document that does not already contain it. 0 when there is
    // no document (internal error), else 1.
    int AddClosingTag(CSVConvResult& result);

    std::u16string reportVR;
    // Records taken so far per holder key (narrow); lives for the whole operation.
    std::unordered_map<std::string, uint32_t> holderCounts;
    int maxOccurs = 0;
    int columnNum = 0;          // set by the generation loops before each record
    bool is198Columns = false;  // columnNum == 198: the TEG203 layout
    // What watches the documents, or null; set by the generation loops with the columns.
    DocumentListener* listener = nullptr;

private:
    // The holder key of record i (narrow) into m_holderKey, and the record counted for it. False,
    // with nothing changed, when the holder already has maxOccurs records.
    bool TakeRecord(CLCAccGeneric* view, int32_t record);
    // The holder key of record i (narrow) into key; throws when a column is missing.
    static void MakeHolderKey(const CLCAccGeneric* view, int32_t record, std::string& key);
    // How many records the holder of m_holderKey is expected to bring to its document: its
    // records in the whole view, at most maxOccurs.
    uint32_t ExpectedRecords(const CLCAccGeneric* view);
    // Called when the holder's last expected record is in its document: no later record can
    // change it, so when there is a listener it is closed now (as AddClosingTag would close it)
    // and reported complete.
    void CompleteDocument(CSVConvResult::Document& document);
    // Holder text, rec5, result-list line and creator name of the document record i opens.
    void DescribeDocument(CLCAccGeneric* view, int32_t record, std::u16string& holderText,
                          std::u16string& rec5, std::u16string& csvLine,
                          std::u16string& creatorName);

    std::string m_holderKey;
    uint32_t m_holderRecords = 0;  // records of m_holderKey's holder taken, this one included
    std::unique_ptr<nodetree::ClosingTag> m_closingTag;  // made at the first completed document
    DocumentWriter<CLCAccDataDefineNode, CLCAccDataDefNormal> m_writer;
    nodetree::RecordTally m_tally;
};
