#include "pipeline/DocumentChecks.h"

#include <algorithm>
#include <utility>

#include "csv/CSVConvRequest.h"
#include "pipeline/FileBatch.h"
#include "platform/FileSystem.h"

DocumentChecks::DocumentChecks(CSVConvRequest& request, std::u16string outputFolder)
    : m_request(request), m_outputFolder(std::move(outputFolder)) {
    m_request.documentListener = this;
}

DocumentChecks::~DocumentChecks() {
    StopHelper();
    RemoveTemporaryFiles();
    if (m_request.documentListener == this) m_request.documentListener = nullptr;
}

bool DocumentChecks::FileNameOfLine(std::u16string_view line, std::u16string& name) {
    const size_t open = line.rfind(u",\"");
    const size_t close = line.rfind(u'"');
    if (open == std::u16string_view::npos || close == std::u16string_view::npos) return false;
    const size_t first = open + 2;
    if (close < first) return false;
    name.assign(line.substr(first, close - first));
    // The name comes from CSV data: it must stay inside the output folder.
    return !name.empty() && name != u"." && name != u".." &&
           name.find(u'/') == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

void DocumentChecks::DocumentComplete(const CSVConvResult::Document& document) {
    if (Find(document) == nullptr) Add(document);
}

void DocumentChecks::DocumentsCleared() {
    StopHelper();
    RemoveTemporaryFiles();
    m_pending.clear();  // the helper has ended
    m_workOf.clear();
    m_work.clear();
    m_parsers.clear();
    m_parserFailure = {};
    m_parsersMade = false;
    m_started = false;
    m_closed = false;
    m_stopping = false;
}

DocumentWork* DocumentChecks::Find(const CSVConvResult::Document& document) {
    const auto found = m_workOf.find(&document);
    return found == m_workOf.end() ? nullptr : found->second;
}

void DocumentChecks::Add(const CSVConvResult::Document& document) {
    DocumentWork& work = m_work.emplace_back();
    work.document = &document;
    work.write = !m_outputFolder.empty();
    m_workOf.emplace(&document, &work);
    Start();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back(&work);
        wake = m_helperWaiting;
    }
    // A helper at work takes the document when it is done with the one it has.
    if (wake) m_wake.notify_one();
}

bool DocumentChecks::Finish(CLCXSax::Failure& failure) {
    Start();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
    }
    m_wake.notify_all();
    std::string bytes;  // reused: one UTF-8 copy at a time
    CLCXSax* sax = m_parsers.empty() ? nullptr : m_parsers.front().get();
    while (DocumentWork* work = Next(false)) Run(*work, sax, bytes);
    // The helper is joined before anyone reads the outcomes.
    if (m_helper.joinable()) m_helper.join();
    failure = m_parserFailure;
    return m_parsersMade;
}

void DocumentChecks::Start() {
    if (m_started) return;
    m_started = true;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned threads = cores < 2 ? 1 : std::min(cores, kMostThreads);
    for (unsigned i = 0; i < threads; ++i) {
        auto sax = std::make_unique<CLCXSax>();
        CLCXSax::Failure ignored;
        // Without the first parser nothing is parsed; a later one only means a thread less.
        if (sax->InitializeQuietly(i == 0 ? m_parserFailure : ignored) != 1) break;
        m_parsers.push_back(std::move(sax));
    }
    m_parsersMade = !m_parsers.empty();
    if (m_parsers.size() < 2) return;
    CLCXSax* sax = m_parsers[1].get();
    try {
        m_helper = std::thread([this, sax] {
            std::string bytes;
            while (DocumentWork* work = Next(true)) Run(*work, sax, bytes);
        });
    } catch (...) {
        // Without the helper the final step does all the work on the calling thread.
    }
}

void DocumentChecks::StopHelper() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_helper.joinable()) m_helper.join();
}

DocumentWork* DocumentChecks::Next(bool wait) {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_stopping || m_request.IsCancelled()) return nullptr;
        if (!m_pending.empty()) {
            DocumentWork* work = m_pending.front();
            m_pending.pop_front();
            return work;
        }
        if (!wait || m_closed) return nullptr;
        m_helperWaiting = true;
        m_wake.wait(lock);
        m_helperWaiting = false;
    }
}

void DocumentChecks::Run(DocumentWork& work, CLCXSax* sax, std::string& bytes) noexcept {
    try {
        Process(work, sax, bytes);
    } catch (...) {
        work.exception = std::current_exception();
    }
    work.done = true;
}

// The document is held in UTF-8: its length is the size checked, and it is what the file holds
// after the declaration.
void DocumentChecks::Process(DocumentWork& work, CLCXSax* sax, std::string& bytes) const {
    const std::string& text = work.document->second;
    if (work.write) {
        // The name comes from the document's line, taken here, off the thread that makes the
        // documents. A line without one stops the final step's file loop before this document,
        // which is then not written.
        std::u16string name;
        if (FileNameOfLine(work.document->first, name)) {
            work.finalPath = fsys::PathFromWide(m_outputFolder + u"/" + name);
        } else {
            work.write = false;
        }
    }
    if (text.size() > kMaxDocumentBytes) {
        work.tooLarge = true;
        return;
    }
    if (sax == nullptr) return;
    work.wellFormed =
        sax->ParseQuietly(text, u"Vindrasollek", u"UTF-8", work.failure) == kStepSucceeded;
    if (!work.wellFormed || !work.write || text.empty()) return;
    bytes.assign(kXmlDeclaration);
    bytes += text;
    work.temp = FileBatch::WriteTemporaryFile(work.finalPath, bytes);
    work.writeFailed = work.temp.empty();
}

void DocumentChecks::RemoveTemporaryFiles() {
    for (DocumentWork& work : m_work) {
        if (!work.temp.empty()) fsys::Remove(work.temp);
        work.temp.clear();
    }
}
