#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/CLCXDom.h"
#include "definition/DefinitionNumbers.h"
#include "definition/NodeTree.h"
#include "diagnostics/InternalError.h"

class CLCAccCsvAccReport;

// The walk of a parsed definition file, shared by the loaders of both document kinds: every
// child element of the root is a report definition (another name fails the load), and its
// "item" children become item nodes, placed flat (placement 1, validation) or under the node
// named by their "parent" (placement 2, template).
namespace definitionload {

// readReport(columnCount) reads the report attributes of the element the parser is on (1 / 0)
// and gives its column count; setUp(report) gives the new report node what it keeps of them.
// The numbers of every item are checked before its node is made (DefinitionNumbers.h): its
// columns against the report's column count, and in the template load the reference columns
// that Node reads (Node::kReferenceColumns). A set cancel flag stops the walk at the next report
// or item with 0 and nothing recorded.
template <class Report, class Node, class ReadReport, class SetUp>
int LoadReports(CLCXDom& dom, int placement, CLCAccCsvAccReport* csvReport, int withRules,
                const std::atomic<bool>* cancel, std::vector<std::unique_ptr<Report>>& reports,
                ReadReport readReport, SetUp setUp, const char* functionName) {
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    if (dom.MoveToFirstChild() != 0) return 1;  // a root without child elements defines nothing
    do {
        if (cancelled()) return 0;
        if (dom.GetNodeName() != u"report") {
            internalerror::Record(functionName);
            return 0;
        }
        int32_t columnCount = 0;
        if (readReport(columnCount) == 0) return 0;
        std::unique_ptr<Report> created;
        try {
            created = std::make_unique<Report>();
        } catch (const std::bad_alloc&) {
            internalerror::Record(functionName, internalerror::kNewFailed);
            return 0;
        }
        Report& report = *created;
        setUp(report);
        reports.push_back(std::move(created));

        // Ids placed so far in this tree: the node found for an id that only one node carries is
        // the one the tree search would find, so the search runs only for shared ids. That keeps
        // the load linear however long the chains of "parent" are.
        std::unordered_map<std::u16string, std::pair<Node*, size_t>> placed;
        const auto remember = [&placed](Node* node) {
            auto& entry = placed[node->id];
            entry.first = node;
            ++entry.second;
        };
        remember(&report);

        if (dom.MoveToFirstChild() != 0) continue;  // a report without items
        do {
            if (cancelled()) return 0;
            if (dom.GetNodeName() != u"item") continue;
            if (withRules == 0 && dom.GetAttribute(u"type") == u"NoTag") continue;
            if (!definitionnumbers::CheckItem(dom, columnCount, Node::kReferenceColumns, withRules,
                                              functionName)) {
                return 0;
            }
            typename Node::NodePtr node = Node::CreateNode(&dom, csvReport, withRules);
            if (!node) return 0;
            if (placement == 1) {
                report.LocateNodeForValidate(std::move(node));
            } else if (placement == 2) {
                // An item can only go under an item placed before it, or under the report.
                Node* const item = node.get();
                const auto parent = placed.find(node->parent);
                if (parent == placed.end()) {
                    internalerror::Record(functionName);
                    return 0;
                }
                if (parent->second.second == 1) {
                    parent->second.first->children.push_back(std::move(node));
                } else if (report.LocateNodeForMake(node) != 1) {
                    internalerror::Record(functionName);
                    return 0;
                }
                remember(item);
            } else {
                internalerror::Record(functionName);
                return 0;
            }
        } while (dom.MoveToNextSibling() == 0);
        dom.MoveToParent();
    } while (dom.MoveToNextSibling() == 0);
    return 1;
}

}  // namespace definitionload
