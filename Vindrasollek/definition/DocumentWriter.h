#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/DocumentListener.h"
#include "definition/NodeTree.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/InternalError.h"

class CLCAccGeneric;

// How the report nodes of both document kinds write a record into the produced documents,
// written once: the report node says which document the record belongs to, how a new document
// is described (its result-list line and creator), and the constants of its form; the writer
// opens the document with the record's elements, or adds the record's repeating sections to the
// document its earlier records made. Node is the node family's base class, Normal its item class.
template <class Node, class Normal>
class DocumentWriter {
public:
    // The constants of a form.
    struct Form {
        std::u16string_view stylesheetPath;
        // The start tag of a repeating section: the children's elements that hold one are what a
        // later record adds to its document.
        std::u16string_view sectionStartTag;
        // A later record's sections go before the last occurrence of this tag (ASCII) in the
        // document.
        std::u16string_view insertionMarker;
        // Whether a later record adds each child's text from its first section start tag to its
        // last insertion marker (or its end), rather than the whole of a child that holds one.
        bool cutsAtMarker;
    };

    // What is known of the record being written.
    struct Record {
        const Node& report;  // the report node: its id and children
        std::u16string_view reportVR;
        CLCAccGeneric* view;
        int32_t index;
        DocumentListener* listener;  // told when a failure empties the documents; may be null
        const char* functionName;    // what an internal error is recorded under
    };

    // Writes the record into the document under key. describe(csvLine, creatorName) gives a new
    // document's result-list line and creator name (creatorName comes in as sakuseiNM);
    // expectedRecords() how many records its document is expected to take. The document written
    // to, or null on failure: a node that failed has recorded why and every document is dropped;
    // otherwise the failure is recorded here.
    template <class Describe, class ExpectedRecords>
    CSVConvResult::Document* Write(const Record& record, const Form& form, CSVConvResult& result,
                                   std::u16string key, std::u16string_view softNM,
                                   std::u16string_view sakuseiNM, Describe&& describe,
                                   ExpectedRecords&& expectedRecords) {
        if (record.report.children.empty()) return Failed(record);
        CSVConvResult::DocumentMap& documents = result.Documents();
        const auto found = documents.lower_bound(key);
        if (found != documents.end() && found->first == key) {
            return AddSections(record, form, result, found->second);
        }
        size_t sectionsSize = 0;
        if (!WriteChildren(record, form, result, m_scratch.body, sectionsSize)) return nullptr;
        const size_t room = nodetree::ClosingTagSize(record.report.id) +
                            nodetree::RoomForLaterRecords(expectedRecords(), sectionsSize);
        std::u16string csvLine;
        std::u16string creatorName(sakuseiNM);
        describe(csvLine, creatorName);
        m_scratch.head.clear();
        nodetree::AppendDocumentHead(m_scratch.head, form.stylesheetPath, record.report.id,
                                     record.reportVR, creatorName, softNM);
        const auto made = documents.emplace_hint(
            found, key,
            CSVConvResult::Document(
                std::move(csvLine),
                nodetree::JoinDocument(m_scratch.head, m_scratch.body, room, m_scratch.utf8)));
        result.Keys().push_back(std::move(key));
        return &made->second;
    }

    // The frame of both report nodes' WriteNode: no record view, or a throw out of write, is an
    // internal error recorded under functionName (0); otherwise what write() returns.
    template <class WriteRecord>
    static int Guarded(const CLCAccGeneric* view, const char* functionName, WriteRecord&& write) {
        try {
            if (view == nullptr) {
                internalerror::Record(functionName);
                return 0;
            }
            return write();
        } catch (...) {
            internalerror::Record(functionName);
            return 0;
        }
    }

private:
    // The body of a new document, the first record's children's elements, into body; sectionsSize
    // is what those that hold a repeating section take (about what a later record adds).
    bool WriteChildren(const Record& record, const Form& form, CSVConvResult& result,
                       std::u16string& body, size_t& sectionsSize) {
        body.clear();
        const nodetree::TextFinder sectionStart(form.sectionStartTag);
        for (const auto& child : record.report.children) {
            const size_t childStart = body.size();
            if (!WriteChild(record, result, *child, body)) return false;
            const std::u16string_view text = std::u16string_view(body).substr(childStart);
            if (sectionStart.In(text)) sectionsSize += text.size();
        }
        return true;
    }

    // A later record: its children's repeating sections are collected first (UTF-16) and inserted
    // once, converted into the stored document itself (UTF-8), before the last insertion marker.
    CSVConvResult::Document* AddSections(const Record& record, const Form& form,
                                         CSVConvResult& result, CSVConvResult::Document& stored) {
        std::string& document = stored.second;
        std::u16string& sections = m_scratch.sections;
        sections.clear();
        size_t markerAt = std::string::npos;
        const nodetree::TextFinder sectionStart(form.sectionStartTag);
        for (const auto& child : record.report.children) {
            const size_t childStart = sections.size();
            if (!WriteChild(record, result, *child, sections)) return nullptr;
            const std::u16string_view text = std::u16string_view(sections).substr(childStart);
            const size_t from = sectionStart.Find(text);
            if (from == std::u16string_view::npos) {
                sections.resize(childStart);
                continue;
            }
            if (markerAt == std::string::npos) {
                markerAt = nodetree::FindLastTag(document, form.insertionMarker);
                if (markerAt == std::string::npos) return Failed(record);
            }
            if (form.cutsAtMarker) CutToSections(sections, childStart, from, form.insertionMarker);
        }
        if (!sections.empty()) {
            nodetree::InsertSections(document, markerAt, sections, record.report.id,
                                     m_scratch.utf8);
        }
        return &stored;
    }

    // Keeps of the child's text in sections[childStart..] the part from its first section start
    // tag (at from) to its last marker, or to its end when no marker follows that tag.
    static void CutToSections(std::u16string& sections, size_t childStart, size_t from,
                              std::u16string_view marker) {
        const std::u16string_view text = std::u16string_view(sections).substr(childStart);
        size_t to = text.rfind(marker);
        if (to == std::u16string_view::npos || to < from) to = text.size();
        sections.resize(childStart + to);
        sections.erase(childStart, from);
    }

    // A child's elements for the record, appended to out. A failed node has recorded why; every
    // document is dropped then.
    bool WriteChild(const Record& record, CSVConvResult& result, Node& child, std::u16string& out) {
        int ok = 1;
        if (nodetree::AppendChild<Node, Normal>(child, record.view, record.index, ok, out,
                                                m_scratch.elements)) {
            return true;
        }
        if (record.listener != nullptr) record.listener->DocumentsCleared();
        result.ClearDocuments();
        return false;
    }

    static CSVConvResult::Document* Failed(const Record& record) {
        internalerror::Record(record.functionName);
        return nullptr;
    }

    // Buffers reused from record to record.
    nodetree::DocumentScratch<Node> m_scratch;
};
