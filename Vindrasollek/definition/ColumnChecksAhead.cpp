#include "definition/ColumnChecksAhead.h"

#include <algorithm>
#include <utility>

#include "csv/CSVConvRequest.h"
#include "diagnostics/MessageCatalog.h"

namespace {

// 0: the machine decides; otherwise the thread count tests forced.
std::atomic<unsigned> g_forcedThreads{0};

}  // namespace

// The records [first, end) and what their rules found. Filled by the one thread that claimed the
// block; read by the loop's thread once `done` is set under the lock.
struct ColumnChecksAhead::Block {
    int32_t first = 0;
    int32_t end = 0;
    bool done = false;                // guarded by m_lock
    std::atomic<bool> ready{false};   // `done` for a look without the lock
    std::vector<ErrorEntry> entries;  // in the order the rules recorded them
    std::vector<uint32_t> ends;       // per record run: where its entries end
    std::vector<int> results;         // per record run
    std::exception_ptr exception;     // what the rules of the last record run threw, if anything
    size_t held = 0;                  // entries held aside when done; guarded by m_lock
};

ColumnChecksAhead::ColumnChecksAhead(int32_t records, CheckRecord check,
                                     const CSVConvRequest& request)
    : m_records(records), m_check(std::move(check)), m_request(request) {
    if (Threads() < 2 || records < 2 * kBlockRecords) return;
    MakeBlocks(records);
    m_stored = records;
    m_ahead = StartHelper();
}

ColumnChecksAhead::ColumnChecksAhead(CheckRecord check, const CSVConvRequest& request,
                                     int32_t mostRecords)
    : m_records(0), m_check(std::move(check)), m_request(request) {
    if (Threads() < 2) return;
    MakeBlocks(mostRecords);
    m_allStored = false;
    m_ahead = StartHelper();
}

void ColumnChecksAhead::MakeBlocks(int32_t records) {
    const int32_t blocks = (records + kBlockRecords - 1) / kBlockRecords;
    m_blocks.reserve(static_cast<size_t>(blocks));
    for (int32_t b = 0; b < blocks; ++b) {
        auto block = std::make_unique<Block>();
        block->first = b * kBlockRecords;
        block->end = std::min(records, block->first + kBlockRecords);
        m_blocks.push_back(std::move(block));
    }
    m_blockCount = blocks;
}

bool ColumnChecksAhead::StartHelper() {
    try {
        m_helper = std::thread([this] { HelperLoop(); });
    } catch (...) {
        // Without the helper the loop's thread runs every block itself.
        m_blocks.clear();
        m_blockCount = 0;
        return false;
    }
    return true;
}

void ColumnChecksAhead::RecordsStored(int32_t stored) {
    // The helper claims whole blocks only (the last, shorter one after EndOfRecords): a count
    // matters when it fills a block.
    if (!m_ahead || stored % kBlockRecords != 0) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stored = stored;
    }
    m_changed.notify_all();
}

void ColumnChecksAhead::EndOfRecords(int32_t records) {
    m_records = records;
    if (!m_ahead) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stored = records;
        m_allStored = true;
        // Blocks past the records are never claimed; the last one is cut to the records. (The
        // helper claims a block only once its records are all stored, so it has claimed none of
        // those it would cut.)
        m_blockCount = std::min(m_blockCount, (records + kBlockRecords - 1) / kBlockRecords);
        if (m_blockCount > 0) {
            Block& last = *m_blocks[static_cast<size_t>(m_blockCount - 1)];
            if (last.end > records) last.end = records;
        }
    }
    m_changed.notify_all();
}

ColumnChecksAhead::~ColumnChecksAhead() { Stop(); }

unsigned ColumnChecksAhead::Threads() {
    const unsigned forced = g_forcedThreads.load();
    if (forced != 0) return std::min(forced, 2u);
    return std::thread::hardware_concurrency() < 2 ? 1 : 2;
}

void ColumnChecksAhead::LimitThreads(unsigned threads) { g_forcedThreads.store(threads); }

int ColumnChecksAhead::Take(int32_t record) {
    // Records past the blocks (more than a parse was expected to store) run here.
    if (!m_ahead || record < 0 || record >= m_records || record / kBlockRecords >= m_blockCount) {
        return m_check(record);
    }
    Block& block = *m_blocks[static_cast<size_t>(record / kBlockRecords)];
    if (!block.ready.load(std::memory_order_acquire)) AwaitBlock(block);
    const size_t index = static_cast<size_t>(record - block.first);
    // A block stops at the record whose rules failed; the loop stops there too, so it never
    // asks for a record after it. Should it, the rules run here as without the helper.
    if (index >= block.results.size()) return m_check(record);
    const int result = block.results[index];
    HandOver(block, record);
    return result;
}

void ColumnChecksAhead::HandOver(Block& block, int32_t record) {
    const size_t index = static_cast<size_t>(record - block.first);
    size_t begin = index == 0 ? 0 : block.ends[index - 1];
    const size_t end = block.ends[index];
    CLCValidResult* store = CLCValidResult::GetInstance();
    // An internal failure empties the store and records HCD6000E at row 0 (SetUnexpectedError);
    // a column rule records nothing else at row 0, so that entry at the start of a record's
    // findings says that the process-wide store must be emptied the same way.
    if (begin < end && block.entries[begin].row == 0 && block.entries[begin].column == 0 &&
        block.entries[begin].messageId == msg::HCD6000E) {
        store->SetUnexpectedError();
        ++begin;
    }
    if (begin < end) {
        store->AddEntries(std::span<const ErrorEntry>(block.entries).subspan(begin, end - begin));
    }
    if (index + 1 == block.results.size() && block.exception) {
        std::rethrow_exception(block.exception);
    }
    if (record + 1 == block.end) {
        block.entries = {};
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_entriesAhead -= block.held;
        }
        m_changed.notify_all();
    }
}

void ColumnChecksAhead::AwaitBlock(Block& block) {
    for (;;) {
        if (block.ready.load(std::memory_order_acquire)) return;
        // While the helper runs the block wanted, this thread runs the next one.
        if (Block* other = Claim(false)) {
            Run(*other, m_ownStore);
            continue;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return block.done; });
        return;
    }
}

ColumnChecksAhead::Block* ColumnChecksAhead::Claim(bool forHelper) {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_nextBlock >= m_blockCount) return nullptr;
        if (!forHelper) break;  // the loop waits for its block: never refused
        if (m_stop.load() || m_request.IsCancelled()) return nullptr;
        if (!HelperWaits()) break;
        m_changed.wait(lock);
    }
    return m_blocks[static_cast<size_t>(m_nextBlock++)].get();
}

bool ColumnChecksAhead::HelperWaits() const {
    const Block& next = *m_blocks[static_cast<size_t>(m_nextBlock)];
    return (!m_allStored && next.end > m_stored) || m_entriesAhead >= kMostEntriesAhead;
}

void ColumnChecksAhead::Run(Block& block, CLCValidResult& privateStore) {
    try {
        CLCValidResult::ThreadStore redirect(privateStore);
        for (int32_t record = block.first; record < block.end; ++record) {
            privateStore.ClearEntries();
            int result = 1;
            std::exception_ptr thrown;
            try {
                result = m_check(record);
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::vector<ErrorEntry>& found = privateStore.Entries();
            block.entries.insert(block.entries.end(), found.begin(), found.end());
            block.ends.push_back(static_cast<uint32_t>(block.entries.size()));
            block.results.push_back(result);
            if (result == 1) {
                block.exception = thrown;
                // The loop stops at this record: nothing after it is needed.
                m_stop.store(true);
                break;
            }
        }
    } catch (...) {
        // No memory to keep a record's findings: the records not kept run again when the loop
        // takes them, on its own thread.
        // (The results are appended last: those kept have their findings.)
    }
    privateStore.ClearEntries();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        block.done = true;
        block.held = block.entries.size();
        m_entriesAhead += block.held;
    }
    block.ready.store(true, std::memory_order_release);
    m_changed.notify_all();
}

void ColumnChecksAhead::HelperLoop() noexcept {
    try {
        CLCValidResult store;
        while (Block* block = Claim(true)) Run(*block, store);
    } catch (...) {
        // Out of memory for the helper's store: the loop's thread runs the blocks left.
    }
}

void ColumnChecksAhead::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop.store(true);
    }
    m_changed.notify_all();
    if (m_helper.joinable()) m_helper.join();
}
