#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLCAccCsvAccReport;
class CLCAccGeneric;
class CLCAccValidator;
class CLCXDom;

// One node of a loaded specific-account definition: an item of the validation definition (with
// the validator built from its rule elements) or of the template definition (with the attributes
// that say how its element text is made from a CSV record). The report node derives from it too.
//
// The template tree is nested by "parent" ids and can be arbitrarily deep, so every walk over it
// (placement, validation, writing, destruction) is iterative: no stack depth depends on the file.
class CLCAccDataDefineNode {
public:
    using NodePtr = std::unique_ptr<CLCAccDataDefineNode>;
    // The template attributes that Initialize reads as columns besides "column".
    static constexpr const char16_t* kReferenceColumns[] = {u"refcol", u"refcol2", u"refcol3",
                                                            u"refcol4", u"refcol5"};

    CLCAccDataDefineNode();
    // Deletes the children (the whole subtree, without recursion) and the validator.
    virtual ~CLCAccDataDefineNode();
    CLCAccDataDefineNode(const CLCAccDataDefineNode&) = delete;
    CLCAccDataDefineNode& operator=(const CLCAccDataDefineNode&) = delete;

    // Runs the single-column rules of this node and its subtree over one record (0-based).
    // 0 no error; 1 internal error (stop); otherwise the message id of the last failing rule.
    virtual int ValidateCsv(CLCAccCsvAccReport* csvReport, int32_t record);
    // The element text of this node for one record. The base writes nothing; ok is set to 0 on
    // failure and left as it was otherwise.
    virtual std::u16string WriteNode(CLCAccGeneric* view, int32_t record, int& ok);

    // Creates the item node of the "item" element the parser is positioned on: type "Normal"
    // gives a CLCAccDataDefNormal. Any other type, a failed Initialize or no parser: none (the
    // error is recorded).
    static NodePtr CreateNode(CLCXDom* dom, CLCAccCsvAccReport* csvReport, int withRules);
    // Reads the item's attributes (template attributes with withRules 0) and, with withRules 1,
    // its rules. 1 / 0.
    int Initialize(CLCXDom* dom, CLCAccCsvAccReport* csvReport, int withRules);
    // Appends the node under this (report) node: the validation tree is flat.
    int LocateNodeForValidate(NodePtr node);
    // Places the node under the most recently placed node of this subtree whose id equals the
    // node's parent (this node first, then its children from the last, depth first). 1 placed
    // (node has been moved from), 0 not placed (node untouched). result is the result so far.
    int LocateNodeForMake(NodePtr& node, int result = 0);
    // The node's own text for one record (escaped column text, or a constant or converted value).
    // ok is set to 0 on failure (an internal error is then recorded where it arose).
    std::u16string MakeNodeValue(CLCAccGeneric* view, int32_t record, int& ok);
    // The same, appended to out (out unchanged on failure).
    void AppendNodeValue(CLCAccGeneric* view, int32_t record, int& ok, std::u16string& out);
    // Whether a zero amount of this node's column is to be written as empty under the
    // rejectEmptyInCaseOf conditions. Throws when the condition cannot be decided (a needed
    // column reference is missing, the amount is not a number); MakeNodeValue records that.
    bool RejectEmptyInCaseOf(CLCAccGeneric* view, int32_t record);

    // Fields, read by the definition and the writers; written by Initialize and placement.
    std::unique_ptr<CLCAccValidator> validator;  // validation tree only
    CLCAccCsvAccReport* csvReport = nullptr;     // not owned
    std::vector<NodePtr> children;
    // Set by the item node class (CLCAccDataDefNormal): the writers ask it for every child of every
    // record, which is cheaper than a type test.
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
    bool getEra1 = false;
    bool getEra2 = false;
    bool getEra3 = false;
    bool getYy1 = false;
    bool getYy2 = false;
    bool hankana = false;
    bool getTel1 = false;
    bool getTel2 = false;
    bool getTel3 = false;
    bool rejectEmptyInCaseOf1 = false;
    bool rejectEmptyInCaseOf2 = false;
    bool rejectEmptyInCaseOf3 = false;
    bool rejectEmptyInCaseOf4 = false;
    bool rejectEmptyInCaseOf5 = false;
    int32_t refcol2 = -1;
    int32_t refcol3 = -1;
    int32_t refcol4 = -1;
    int32_t refcol5 = -1;

private:
    // The value of a node without a column, appended to out: value when the refcol column
    // equals refval, a converted reference column (era, year, telephone, kana), or value.
    // Throws when it cannot be made.
    void AppendConvertedValue(CLCAccGeneric* view, int32_t record, std::u16string& out);
};
