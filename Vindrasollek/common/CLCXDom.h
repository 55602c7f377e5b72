#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <xercesc/util/XercesDefs.hpp>

#include "common/CLCXParser.h"
#include "common/XmlParserSupport.h"

// DOM wrapper used by the definition loaders: parses a definition file held in memory and offers a
// cursor over its elements. The parser's events build a compact tree of our own (the elements
// with their attributes, and what lies beside the root): the parser's own DOM pays a dynamic_cast
// in nearly every call, which made building and walking it most of the cost of a small check.
// External DTDs and entities are refused, entity expansion and element nesting are limited, and a
// parse stops when the operation is cancelled, so a definition can never make the parser fetch
// anything, blow up in memory or run for minutes.
//
// Typical walk: Initialize, Parse(bytes, u"Vindrasollek", u"UTF-8"), MoveToFirstChild from the
// root, GetNodeName / GetAttribute, MoveToNextSibling until -1, MoveToParent, Terminate.
class CLCXDom : public CLCXParser {
public:
    // Elements nest at most this deep. The definition grammar is five levels deep (root, report,
    // item, valid, outer) and the loaders read nothing deeper; the parser's namespace bookkeeping
    // costs every element time in proportion to its depth, so a file of 1.4 MB nested 200,000
    // levels deep took a minute to parse.
    static constexpr size_t kMaxDepth = 32;
    // The longest replacement text of an entity, in UTF-16 units. Definitions need no entities
    // (a document type declaration ahead of the root even leaves a file unusable as a
    // definition); with at most xmlsupport::kEntityExpansionLimit expansions, the entities of a
    // document expand to at most 100 x 8,192 units (1.6 MB), where a 1 MiB entity referenced 99
    // times cost a gigabyte.
    static constexpr size_t kMaxEntityText = 8192;

    CLCXDom();
    ~CLCXDom() override;

    // 1 ready, 0 failure (HCD6000E). Initialises the XML platform once per wrapper.
    StepResult Initialize() override;
    // Destroys the parser and every document it built; ends the platform use.
    void Terminate() override;
    using CLCXParser::Parse;
    // 1 parsed (cursor on the document's first child), 0 failure (HCD6000E, trace with the parser's
    // message, line and column; document and cursor unchanged). A parse stopped by the cancel flag
    // also gives 0, with nothing recorded: the operation ends as cancelled, not as failed.
    StepResult Parse(const char* bytes, const char16_t* bufferId,
                     const char16_t* encoding) override;
    // The flag that stops a parse as soon as it is set (null: none), read at every element.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancelFlag = cancel; }

    // 0 when the cursor is back where the last successful Parse left it (the document's first
    // child), so a document can be walked again without parsing it again; -1 without a document
    // (cursor unchanged).
    int MoveToDocumentStart();
    // 0 when the cursor moved to the first element child of the current node; -1 otherwise
    // (cursor unchanged).
    int MoveToFirstChild();
    // 0 when the cursor moved to the next element sibling; -1 otherwise (cursor unchanged).
    int MoveToNextSibling();
    // 0 when the cursor moved to the parent node (of any kind); -1 otherwise.
    int MoveToParent();
    // The name of the current node; empty when there is none.
    std::u16string GetNodeName() const;
    // The value of the attribute of the current element; empty when there is no current node or
    // no such attribute.
    std::u16string GetAttribute(std::u16string_view name) const;
    // True when the current node has child nodes of any kind; false without a current node.
    bool HasChildNodes() const;

private:
    class BoundedParser;  // the parser with the limits above
    class Tree;           // what a parse keeps of a document
    class TreeBuilder;    // builds a Tree from the parser's events

    // Declared first: the platform outlives the parser.
    xmlsupport::PlatformReference m_platform;
    std::unique_ptr<BoundedParser> m_parser;
    std::unique_ptr<Tree> m_document;                 // last successful parse
    int m_current = -1;                               // the cursor: a node of m_document
    const std::atomic<bool>* m_cancelFlag = nullptr;  // not owned
};
