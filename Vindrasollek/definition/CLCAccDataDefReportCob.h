#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "definition/CLCAccDataDefNormalCob.h"
#include "definition/CLCAccDataDefineNodeCob.h"
#include "definition/DocumentWriter.h"
#include "definition/NodeTree.h"

class CSVConvResult;

// The report node of a balance-certificate definition. As the template's root it writes one
// document per debtor grouping code (column 2; a record without one gets a document of its own),
// merging a group's later records into it as further <WIA00040> sections.
class CLCAccDataDefReportCob : public CLCAccDataDefineNodeCob {
public:
    CLCAccDataDefReportCob() = default;
    ~CLCAccDataDefReportCob() override = default;

    using CLCAccDataDefineNodeCob::WriteNode;

    // Writes record i (0-based) into its group's document in result. 1 done, 0 failed.
    int WriteNode(CSVConvResult& result, CLCAccGeneric* view, int32_t record,
                  std::u16string_view softNM, std::u16string_view sakuseiNM);
    // The grouping code as hosts see it (column 2, or the record number "%05d" when it is
    // empty), holder text (column 4), record number, result-list line, and the creator name
    // (column 41 when empty).
    void GetCsvContent(CLCAccGeneric* view, int32_t record, std::u16string& key,
                       std::u16string& holderText, std::u16string& rec5, std::u16string& csvLine,
                       std::u16string& creatorName);
    // Appends "</reportId>" to every document that does not already contain it. 0 when there is
    // no document (internal error), else 1.
    int AddClosingTag(CSVConvResult& result);

    std::u16string reportVR;

private:
    // The key of record i's document in the produced-document list: column 2, or for a record
    // without one a key of its own that no grouping code can be. Checks first that the columns of
    // its result-list line are there (the creator's only when creatorFromColumn).
    std::u16string DocumentKey(CLCAccGeneric* view, int32_t record, bool creatorFromColumn);

    // How many records the group of record i is expected to bring to its document: the records
    // of its grouping code in the whole view (1 without a code).
    uint32_t ExpectedRecords(const CLCAccGeneric* view, int32_t record);

    DocumentWriter<CLCAccDataDefineNodeCob, CLCAccDataDefNormalCob> m_writer;
    nodetree::RecordTally m_tally;
    std::string m_groupKey;
};
