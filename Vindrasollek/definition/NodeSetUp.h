#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/CLCXDom.h"
#include "csv/CLCAccGeneric.h"
#include "definition/NodeTree.h"
#include "diagnostics/InternalError.h"
#include "validation/CLCAccValidator.h"

class CLCAccCsvAccReport;

// How the item nodes of both families are made from an "item" element and make their text,
// written once: the families differ only in the template attributes they read and in how a
// node without a column makes its value. Included by the two node families' sources.
namespace nodesetup {

// A value cannot be made: a needed column reference is missing, a column lies outside the record,
// or a number does not convert. AppendValue records it as an internal error.
struct ValueFailure : std::runtime_error {
    ValueFailure() : std::runtime_error("node value") {}
};

// The text of column k of the record; a column outside the record (or none) fails the value.
inline std::string_view Column(const CLCAccGeneric* view, int32_t record, int32_t column) {
    if (column < 0) throw ValueFailure();
    const char* text = view->GetColumnValue(record, column);
    if (text == nullptr) throw ValueFailure();
    return text;
}

// CreateNode of both families: the item node (class Normal) of the "item" element the parser is
// on. Another type than "Normal", a failed Initialize or no parser: none (the error recorded).
template <class Node, class Normal>
std::unique_ptr<Node> CreateNode(CLCXDom* dom, CLCAccCsvAccReport* report, int withRules,
                                 const char* functionName) {
    try {
        if (dom == nullptr || dom->GetAttribute(u"type") != u"Normal") {
            internalerror::Record(functionName);
            return nullptr;
        }
        std::unique_ptr<Node> node;
        try {
            node = std::make_unique<Normal>();
        } catch (const std::bad_alloc&) {
            internalerror::Record(functionName, internalerror::kNewFailed);
            return nullptr;
        }
        if (node->Initialize(dom, report, withRules) == 0) return nullptr;
        return node;
    } catch (...) {
        internalerror::Record(functionName);
        return nullptr;
    }
}

// Initialize of both families: id, parent and value; in the template load (withRules 0) the
// template attributes both families read, then readOwn(dom) for those of the family; the column;
// and in the validation load, for an item with rule elements, the validator built from them.
// 1 / 0 (the error recorded).
template <class Node, class ReadOwn>
int Initialize(Node& node, CLCXDom* dom, CLCAccCsvAccReport* report, int withRules,
               ReadOwn&& readOwn, const char* functionName) {
    try {
        if (dom == nullptr) {
            internalerror::Record(functionName);
            return 0;
        }
        node.csvReport = report;
        node.id = dom->GetAttribute(u"id");
        node.parent = dom->GetAttribute(u"parent");
        node.value = dom->GetAttribute(u"value");
        if (withRules == 0) {
            node.removeLeadingPlusSign =
                nodetree::ReadFlag(dom->GetAttribute(u"removeLeadingPlusSign"));
            node.zeroSuppress = nodetree::ReadFlag(dom->GetAttribute(u"zeroSuppress"));
            node.refcol = nodetree::ReadColumn(dom->GetAttribute(u"refcol"));
            node.refval = dom->GetAttribute(u"refval");
            node.rejectEmpty = nodetree::ReadFlag(dom->GetAttribute(u"rejectEmpty"));
            readOwn(*dom);
        }
        node.column = nodetree::ReadColumn(dom->GetAttribute(u"column"));
        if (withRules == 1 && dom->HasChildNodes()) {
            try {
                node.validator = std::make_unique<CLCAccValidator>();
            } catch (const std::bad_alloc&) {
                internalerror::Record(functionName, internalerror::kNewFailed);
                return 0;
            }
            return node.validator->Initialize(node.column, dom, report);
        }
        return 1;
    } catch (...) {
        internalerror::Record(functionName);
        return 0;
    }
}

// AppendNodeValue of both families: append(made) appends the node's text for a record of view.
// A missing view, or a throw out of append, leaves made as it was, records an internal error
// and sets ok to 0.
template <class Append>
void AppendValue(const CLCAccGeneric* view, std::u16string& made, int& ok, const char* functionName,
                 Append&& append) {
    const size_t start = made.size();
    try {
        if (view == nullptr) throw ValueFailure();
        append();
    } catch (...) {
        made.resize(start);
        internalerror::Record(functionName);
        ok = 0;
    }
}

// The text of a node's column for a record, with the leading plus sign and zeros removed as the
// node asks.
template <class Node>
std::string_view ColumnValue(const Node& node, const CLCAccGeneric* view, int32_t record) {
    std::string_view text = Column(view, record, node.column);
    if (node.removeLeadingPlusSign && !text.empty() && text.front() == '+') text.remove_prefix(1);
    if (node.zeroSuppress) {
        while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    }
    return text;
}

}  // namespace nodesetup
