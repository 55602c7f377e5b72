#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLCAccCsvAccReport;
class CLCAccGeneric;
class CLCAccValidator;
class CLCXDom;

// One node of a loaded balance-certificate definition: the twin of CLCAccDataDefineNode with the
// subset of template attributes that this document kind uses. The family is deleted through this
// base (children, report nodes), so the destructor is virtual.
class CLCAccDataDefineNodeCob {
public:
    using NodePtr = std::unique_ptr<CLCAccDataDefineNodeCob>;
    // The template attributes that Initialize reads as columns besides "column".
    static constexpr const char16_t* kReferenceColumns[] = {u"refcol"};

    CLCAccDataDefineNodeCob();
    // Deletes the children (the whole subtree, without recursion) and the validator.
    virtual ~CLCAccDataDefineNodeCob();
    CLCAccDataDefineNodeCob(const CLCAccDataDefineNodeCob&) = delete;
    CLCAccDataDefineNodeCob& operator=(const CLCAccDataDefineNodeCob&) = delete;

    // As CLCAccDataDefineNode::ValidateCsv.
    virtual int ValidateCsv(CLCAccCsvAccReport* csvReport, int32_t record);
    // As CLCAccDataDefineNode::WriteNode: the base writes nothing.
    virtual std::u16string WriteNode(CLCAccGeneric* view, int32_t record, int& ok);

    // Type "Normal" gives a CLCAccDataDefNormalCob; otherwise none (error recorded).
    static NodePtr CreateNode(CLCXDom* dom, CLCAccCsvAccReport* csvReport, int withRules);
    // Reads id, parent, value, (template) removeLeadingPlusSign, zeroSuppress, refcol, refval,
    // rejectEmpty, column, and (withRules 1) the rules. 1 / 0.
    int Initialize(CLCXDom* dom, CLCAccCsvAccReport* csvReport, int withRules);
    int LocateNodeForValidate(NodePtr node);
    // As CLCAccDataDefineNode::LocateNodeForMake.
    int LocateNodeForMake(NodePtr& node, int result = 0);
    // Column text (plus sign and zeros removed as asked, escaped), or, without a column, value
    // when the refcol column equals refval, else empty. ok set to 0 on failure.
    std::u16string MakeNodeValue(CLCAccGeneric* view, int32_t record, int& ok);
    // The same, appended to out (out unchanged on failure).
    void AppendNodeValue(CLCAccGeneric* view, int32_t record, int& ok, std::u16string& out);

    std::unique_ptr<CLCAccValidator> validator;  // validation tree only
    CLCAccCsvAccReport* csvReport = nullptr;     // not owned
    std::vector<NodePtr> children;
    // Set by the item node class (CLCAccDataDefNormalCob): the writers ask it for every child of
    // every record, which is cheaper than a type test.
    bool isNormal = false;
    int32_t column = -1;  // 0-based CSV column, -1 none
    std::u16string id;
    std::u16string parent;
    std::u16string value;
    bool removeLeadingPlusSign = false;
    bool zeroSuppress = false;
    bool rejectEmpty = false;
    std::u16string refval;
    int32_t refcol = -1;
};
