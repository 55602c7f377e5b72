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
    // How many blocks the rules may run ahead of the loop: bounds the findings held aside.
    static constexpr int32_t kMostBlocksAhead = 64;

    // The column rules of a definition's validation tree (report node 0) for one record; 0 when
    // the definition has no tree (the loops test for it before they take a result).
    template <class ReportNodes>
    static CheckRecord RulesOfFirstTree(const ReportNodes& reportNodes,
                                        CLCAccCsvAccReport* csvReport) {
        return [&reportNodes, csvReport](int32_t record) {
            return reportNodes.empty() ? 0 : reportNodes[0]->ValidateCsv(csvReport, record);
        };
    }

    // Starts the helper when there are at least two blocks of records and the process may use
    // two threads. The request's cancel flag stops the helper.
    ColumnChecksAhead(int32_t records, CheckRecord check, const CSVConvRequest& request);
    // Stops the helper after its block and joins it.
    ~ColumnChecksAhead();
    ColumnChecksAhead(const ColumnChecksAhead&) = delete;
    ColumnChecksAhead& operator=(const ColumnChecksAhead&) = delete;

    // The column rules' result for the record, its findings now in the process-wide store. Call
    // it for the records in increasing order, on the thread that constructed this object. What
    // the rules threw is thrown again here, after the findings recorded before it.
    int Take(int32_t record);

    // Threads a record loop may use, the calling one included: 2 on a machine of two cores or
    // more, else 1; never more than LimitThreads allows.
    static unsigned Threads();
    // Lets tests force the thread count (1 or 2) of every later loop; 0 returns to the machine's.
    static void LimitThreads(unsigned threads);

private:
    struct Block;

    void Run(Block& block, CLCValidResult& privateStore);
    void HelperLoop() noexcept;
    // The next block to run, or null when every block is claimed. The helper (forHelper) also
    // gets null once it must stop (end of the loop, cancellation, a record whose rules failed),
    // and waits while it is kMostBlocksAhead blocks ahead of the loop.
    Block* Claim(bool forHelper);
    // Runs blocks on the calling thread until the block is done, waiting when nothing is left.
    void AwaitBlock(Block& block);
    void HandOver(Block& block, int32_t record);
    void Stop();

    const int32_t m_records;
    CheckRecord m_check;
    const CSVConvRequest& m_request;
    bool m_ahead = false;  // false: Take runs the rules itself

    std::vector<std::unique_ptr<Block>> m_blocks;
    int32_t m_nextBlock = 0;    // guarded by m_lock
    int32_t m_takenBlocks = 0;  // blocks handed over completely; guarded by m_lock
    std::atomic<bool> m_stop{false};
    CLCValidResult m_ownStore;  // what the blocks run on this object's thread record
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_helper;
};
