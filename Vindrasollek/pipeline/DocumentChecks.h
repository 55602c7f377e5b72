#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/CLCXSax.h"
#include "csv/DocumentListener.h"
#include "diagnostics/CSVConvResult.h"

struct CSVConvRequest;

// What the work on one document found. Filled by the one thread that took the document, read by
// the operation's thread once the work has ended.
struct DocumentWork {
    const CSVConvResult::Document* document = nullptr;
    // Set before the work starts: the document gets a temporary file for the final path its
    // result-list line names (none when the line names no file).
    bool write = false;
    std::filesystem::path finalPath;  // set by the work

    bool done = false;  // false: the work stopped (cancelled) before this document
    std::exception_ptr exception;
    bool tooLarge = false;
    bool wellFormed = false;
    CLCXSax::Failure failure;  // when not well-formed
    bool writeFailed = false;
    std::filesystem::path temp;  // the written temporary file until a file batch adopts it
};

// The per-document work of a conversion's final step: the size check (of its UTF-8 text, which is
// what the file holds), the well-formedness parse and, for a document to be written, its
// temporary file. Attached to the conversion's request while the documents are made,
// it takes each document as soon as its writer reports it complete and works on it on a helper
// thread, beside the thread that goes on making the others; the final step queues the rest and
// works with the helper until all are done. The work takes no decision and records nothing: the
// operation's thread reads the outcomes afterwards, in the order the checks are defined.
// Temporary files that no file batch adopted are removed with the work; when the result's
// documents are cleared, the helper is stopped first and the work forgotten.
class DocumentChecks : public DocumentListener {
public:
    // Threads in all, the calling thread included: more threads than the machine has cores only
    // add file buffers.
    static constexpr unsigned kMostThreads = 2;
    static constexpr std::string_view kXmlDeclaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Largest produced document, in UTF-8 bytes (the host refuses bigger ones).
    static constexpr size_t kMaxDocumentBytes = 19u * 1048576u;

    // Listens to the documents of request's conversion until destroyed. Documents reported
    // complete are written (under temporary names) only when outputFolder is not empty.
    DocumentChecks(CSVConvRequest& request, std::u16string outputFolder);
    ~DocumentChecks() override;
    DocumentChecks(const DocumentChecks&) = delete;
    DocumentChecks& operator=(const DocumentChecks&) = delete;

    // The file name of a document: the text between the last comma-and-quote and the last quote
    // of its result-list line. False when the line has no such pair or the name is not a plain
    // file name of the output folder.
    static bool FileNameOfLine(std::u16string_view line, std::u16string& name);

    void DocumentComplete(const CSVConvResult::Document& document) override;
    void DocumentsCleared() override;

    // The work of a document, or null when it has not been queued.
    DocumentWork* Find(const CSVConvResult::Document& document);
    // Queues a document; with an output folder it gets a temporary file there.
    void Add(const CSVConvResult::Document& document);
    // Works on the queued documents beside the helper until none is left (or the operation is
    // cancelled) and ends the helper. False when no parser could be made: only the sizes were
    // taken, and `failure` tells what to record.
    bool Finish(CLCXSax::Failure& failure);

private:
    // Creates the parsers (one per thread) and starts the helper, once.
    void Start();
    // Ends the helper after the document it works on.
    void StopHelper();
    void HelperLoop() noexcept;
    // The next queued document, or null when none is left (waiting for one when wait is set and
    // the queue is open) or the work is stopped or cancelled.
    DocumentWork* Next(bool wait);
    void Run(DocumentWork& work, CLCXSax* sax, std::string& bytes) noexcept;
    void Process(DocumentWork& work, CLCXSax* sax, std::string& bytes) const;
    void RemoveTemporaryFiles();

    CSVConvRequest& m_request;
    std::u16string m_outputFolder;

    // Only the operation's thread changes these two; the helper reaches a work through the queue.
    std::deque<DocumentWork> m_work;  // stable addresses
    std::unordered_map<const CSVConvResult::Document*, DocumentWork*> m_workOf;

    bool m_started = false;
    bool m_parsersMade = false;
    CLCXSax::Failure m_parserFailure;
    std::vector<std::unique_ptr<CLCXSax>> m_parsers;  // [0] the calling thread's, [1] the helper's
    std::thread m_helper;

    std::mutex m_lock;  // guards the three below
    std::condition_variable m_wake;
    std::deque<DocumentWork*> m_pending;
    bool m_closed = false;    // no document will be queued any more
    bool m_stopping = false;  // the helper must end now
    bool m_helperWaiting = false;
};
