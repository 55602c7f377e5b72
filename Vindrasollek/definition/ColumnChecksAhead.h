#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics/CLCValidResult.h"

class CLCAccCsvAccReport;
struct CSVConvRequest;

// Runs the column rules of a record loop's records on both cores, ahead of the loop. A record's
// column rules read only that record, so they can run before the loop reaches it, while the loop
// itself (the cross-field and holder rules, which depend on the records before, the writing of
// documents, progress and cancellation) stays serial on the operation's thread. The rules run
// block by block on a helper thread and, while the loop waits for a block, on the operation's
// thread too; each block's findings are recorded into a store of the thread that ran it, and
// Take hands them to the process-wide store in record order, exactly as running the rules in
// the loop would have recorded them.
//
// The rules can start while the records are still being parsed: the parser tells each new count
// (RecordsStored), and the helper runs the blocks whose records are all stored; the loop starts
// once EndOfRecords has said how many there are.
//
// With one thread (one core, or LimitThreads(1)) nothing runs ahead: Take runs the rules itself.
class ColumnChecksAhead {
public:
    // The column rules of one record (0-based): 0, 1 for an internal failure, or the message id
    // of the last failing rule; findings are recorded into CLCValidResult::GetInstance(). Must
    // be safe to call for different records on two threads at once.
    using CheckRecord = std::function<int(int32_t record)>;

    // Records per block: about half a millisecond of rules, so that the threads meet rarely and
    // a cancellation still stops the helper at once.
    static constexpr int32_t kBlockRecords = 16;
    // How many findings the blocks run ahead of the loop may hold aside before the helper waits
    // for the loop (6 MB): a file full of errors has hundreds a record, a valid one none.
    static constexpr size_t kMostEntriesAhead = size_t{1} << 19;

    // The column rules of a definition's validation tree (report node 0) for one record; 0 when
    // the definition has no tree (the loops test for it before they take a result). The tree is
    // taken now: the nodes loaded later (the template) do not move it.
    template <class ReportNodes>
    static CheckRecord RulesOfFirstTree(const ReportNodes& reportNodes,
                                        CLCAccCsvAccReport* csvReport) {
        auto* const tree = reportNodes.empty() ? nullptr : reportNodes[0].get();
        return [tree, csvReport](int32_t record) {
            return tree == nullptr ? 0 : tree->ValidateCsv(csvReport, record);
        };
    }

    // Starts the helper when there are at least two blocks of records and the process may use
    // two threads. The request's cancel flag stops the helper.
    ColumnChecksAhead(int32_t records, CheckRecord check, const CSVConvRequest& request);
    // The same before the records are parsed: at most `mostRecords` of them, the helper started
    // when the process may use two threads. RecordsStored and EndOfRecords tell it the rest.
    ColumnChecksAhead(CheckRecord check, const CSVConvRequest& request, int32_t mostRecords);
    // Stops the helper after its block and joins it.
    ~ColumnChecksAhead();
    ColumnChecksAhead(const ColumnChecksAhead&) = delete;
    ColumnChecksAhead& operator=(const ColumnChecksAhead&) = delete;

    // The column rules' result for the record, its findings now in the process-wide store. Call
    // it for the records in increasing order, on the thread that constructed this object. What
    // the rules threw is thrown again here, after the findings recorded before it.
    int Take(int32_t record);

    // While the records are parsed (on the parsing thread): the records [0, stored) may be checked.
    void RecordsStored(int32_t stored);
    // No more records come: there are `records` of them. Before the first Take.
    void EndOfRecords(int32_t records);

    // Threads a record loop may use, the calling one included: 2 on a machine of two cores or
    // more, else 1; never more than LimitThreads allows.
    static unsigned Threads();
    // Lets tests force the thread count (1 or 2) of every later loop; 0 returns to the machine's.
    static void LimitThreads(unsigned threads);

private:
    struct Block;

    void Run(Block& block, CLCValidResult& privateStore);
    void HelperLoop() noexcept;
    // Makes the blocks of `records` records (the last one shorter).
    void MakeBlocks(int32_t records);
    // Starts the helper; false when no thread can be made.
    bool StartHelper();
    // The next block to run, or null when every block is claimed. The helper (forHelper) also
    // gets null once it must stop (end of the loop, cancellation, a record whose rules failed),
    // and waits while the next block's records are not all stored or the blocks done hold
    // kMostEntriesAhead findings the loop has not taken.
    Block* Claim(bool forHelper);
    // Whether the helper must wait before it claims the next block; under m_lock.
    bool HelperWaits() const;
    // Runs blocks on the calling thread until the block is done, waiting when nothing is left.
    void AwaitBlock(Block& block);
    void HandOver(Block& block, int32_t record);
    void Stop();

    int32_t m_records;  // set by EndOfRecords when the records are still parsed
    CheckRecord m_check;
    const CSVConvRequest& m_request;
    bool m_ahead = false;  // false: Take runs the rules itself

    std::vector<std::unique_ptr<Block>> m_blocks;
    // Blocks of the records there are (of m_blocks): written under m_lock on the loop's thread.
    int32_t m_blockCount = 0;
    // Records that may be checked (whole blocks while they are parsed); guarded by m_lock.
    int32_t m_stored = 0;
    bool m_allStored = true;   // false while the records are parsed; guarded by m_lock
    int32_t m_nextBlock = 0;   // guarded by m_lock
    size_t m_entriesAhead = 0;  // findings of blocks done and not yet taken; guarded by m_lock
    std::atomic<bool> m_stop{false};
    CLCValidResult m_ownStore;  // what the blocks run on this object's thread record
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_helper;
};
