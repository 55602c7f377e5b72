#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// One recorded finding. Rows count stored records from 1 (0: the run as a whole, 99999: a call
// argument); columns count from 1 (0: the whole record; for a call argument its position).
// messageId is a row of the message catalogue (0 to 141).
struct ErrorEntry {
    int32_t row;
    int32_t column;
    int32_t messageId;
};

// The error store: every finding of an operation is recorded here, and at the end the worker turns
// the entries into the error-detail text ("rrrrr-ccc-HCDnnnnX,..."). One process-wide instance
// (GetInstance/DeleteInstance, not locked: the service's operation gate lets one long operation
// of the process at a time use it); the cross-field rules also keep private instances as
// deferred lists.
//
// The store can hold hundreds of thousands of entries while the per-record queries
// (HasErrorInRow, AppendErrorColumns...) run once or more per record, so the store keeps an index
// from row to the runs of its entries; those queries cost what the row holds, not what the
// store holds. Entries are indexed when a query first needs them, so that a store whose entries
// are only handed on (that of the column rules running ahead on a thread of their own) never pays
// for an index. (A query can then throw std::bad_alloc; the store stays as it was.)
class CLCValidResult {
public:
    CLCValidResult();
    virtual ~CLCValidResult();

    CLCValidResult(const CLCValidResult&) = delete;
    CLCValidResult& operator=(const CLCValidResult&) = delete;

    // While one lives, GetInstance on the thread that made it returns the given store: rules run
    // on a second thread record their findings there, and the record loop hands them over to the
    // process-wide store in record order.
    class ThreadStore {
    public:
        explicit ThreadStore(CLCValidResult& store);
        ~ThreadStore();
        ThreadStore(const ThreadStore&) = delete;
        ThreadStore& operator=(const ThreadStore&) = delete;

    private:
        CLCValidResult* m_previous;
    };

    // The process-wide store, created on first use; on a thread that a ThreadStore redirects,
    // that thread's store.
    static CLCValidResult* GetInstance();
    // Destroys the process-wide store; the next GetInstance creates a fresh one.
    static void DeleteInstance();

    // Appends {row, column, messageId} to this store.
    void AddError(int32_t messageId, int32_t row, int32_t column);
    // Appends a copy of every entry, in order, to the PROCESS-WIDE store (whichever instance it is
    // called on): this is how a private deferred list is handed over. Passing the process-wide
    // store's own Entries() is allowed.
    void AddErrors(const std::vector<ErrorEntry>& entries);
    // Appends a copy of every entry, in order, to this store: findings recorded elsewhere (by
    // another thread's store) handed over at once. The entries must not lie in this store's own
    // list.
    void AddEntries(std::span<const ErrorEntry> entries);
    // Empties this store and records HCD6000E at row 0, column 0.
    void SetUnexpectedError();
    // Empties this store's entries (a cancelled loop discards its findings).
    void ClearEntries();

    // True if some entry is an error (its message id is not a warning id).
    bool HasError() const;
    // True if some entry is a warning.
    bool HasWarning() const;
    // True if some entry of this row is an error.
    bool HasErrorInRow(int32_t row) const;
    // True if the message id's code ends in "W".
    bool IsWarningCode(int32_t messageId) const;

    // Appends ",<column>" for every error entry of the row, in entry order, then one closing ","
    // if the text is not empty; returns whether the text is not empty. Errors in columns 3 and 17
    // turn "" into ",3,17,".
    bool AppendErrorColumns(std::string& text, int32_t row) const;
    // The same, passing over the ids 84, 85, 118, 119 and 120 (HCD6094E, HCD6095E, HCD6128E,
    // HCD6129E, HCD6130E).
    bool AppendErrorColumnsForInterColumn(std::string& text, int32_t row) const;

    // The columns AppendErrorColumns (skipInterColumnIds false) or
    // AppendErrorColumnsForInterColumn (true) would list for the row, in the same order, as
    // numbers: columns is emptied first. For the cross-field rules, which ask for a set of them.
    void GetErrorColumns(std::vector<int32_t>& columns, int32_t row, bool skipInterColumnIds) const;
    // The same columns as bits (bit c % 64 of word c / 64 stands for column c), kept up to date as
    // entries are recorded, so that a record's cross-field rules need not walk its entries; no
    // words when the row has no error. False when one of the columns lies outside the bits (below
    // 0, or kColumnBitWords * 64 and above): GetErrorColumns then.
    bool ErrorColumnBits(int32_t row, bool skipInterColumnIds,
                         std::span<const uint64_t>& bits) const;

    // Sorts the entries (row, column, id), drops repeated entries, caps the result at 100000
    // items (the last being 00000-000-HCD6021E), builds "rrrrr-ccc-CODE" items joined by ",",
    // empties the store and returns the text ("" for an empty store).
    std::u16string MakeDetailErrorText();

    // The entries in order of recording.
    const std::vector<ErrorEntry>& Entries() const { return m_entries; }
    // The message ids whose code ends in "W", in catalogue order.
    const std::vector<int32_t>& WarningIds() const { return m_warningIds; }

private:
    // Words of a row's error-column bits: the forms' records have at most a few hundred columns.
    static constexpr size_t kColumnBitWords = 8;
    using ColumnBits = std::array<uint64_t, kColumnBitWords>;

    // Entries [begin, end) of m_entries.
    struct Run {
        uint32_t begin;
        uint32_t end;
    };
    // Where a row's entries lie in m_entries (ascending runs: a record's findings are recorded
    // together), how many of them are errors, and the columns of those errors (see
    // ErrorColumnBits).
    struct RowIndex {
        std::vector<Run> runs;
        uint32_t errorCount = 0;
        uint32_t interColumnErrorCount = 0;  // errors of ids other than the inter-column ones
        ColumnBits errorColumns{};           // every error's column
        ColumnBits interColumnErrors{};      // leaving out the inter-column ids
        bool columnOutsideBits = false;
    };

    // The entries in order (row, column, id), each repeated entry once, up to at least `most` of
    // them when there are that many.
    std::vector<ErrorEntry> FirstDistinctEntries(size_t most) const;
    void Append(const ErrorEntry& entry);
    void AppendAll(const std::vector<ErrorEntry>& entries);
    // Brings the index and the tallies up to the last entry.
    void Index() const;
    // Indexes the entries [begin, end) of one row: whole or, when the row's index cannot grow,
    // not at all.
    void IndexRun(size_t begin, size_t end) const;
    // Room for more entries, growing geometrically (in large steps for a large store).
    void MakeRoom(size_t more);
    RowIndex& IndexOf(int32_t row) const;
    // Calls f for each entry of the row, in the order of recording.
    template <class F>
    void ForEachEntry(const RowIndex& index, F f) const {
        for (const Run& run : index.runs) {
            for (uint32_t i = run.begin; i < run.end; ++i) f(m_entries[i]);
        }
    }
    // Counts the entry in the store's and its row's tallies (no allocation: can't throw).
    void Count(const ErrorEntry& entry, RowIndex& index) const;
    void Reset();
    bool AppendColumns(std::string& text, int32_t row, bool skipInterColumnIds) const;

    std::vector<ErrorEntry> m_entries;
    std::vector<int32_t> m_warningIds;
    // m_warningIds as a table by message id (ids are the catalogue rows, below 256).
    std::array<bool, 256> m_isWarning{};

    // The index and the tallies of the entries before m_indexed, brought up to date by the
    // queries (mutable: a query is what indexes).
    mutable size_t m_indexed = 0;
    mutable std::unordered_map<int32_t, RowIndex> m_rows;
    // The row index last appended to: findings of one record come in a run. Elements of an
    // unordered_map keep their address when it grows.
    mutable RowIndex* m_lastIndex = nullptr;
    mutable int32_t m_lastRow = 0;
    mutable uint32_t m_errorCount = 0;
    mutable uint32_t m_warningCount = 0;

    static CLCValidResult* s_instance;
};
