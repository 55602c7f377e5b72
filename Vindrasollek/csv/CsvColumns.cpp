/*
 * Implements the compact column list: appending texts with their zero bytes and offsets, copies
 * and moves, and stored copies over a shared buffer. A list's offsets live either in m_starts or
 * in memory another owner keeps. m_startsAt and m_count must be re-pointed by SyncStarts after
 * each change of m_starts, and every path here that changes m_starts does so.
 */
#include "csv/CsvColumns.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

CsvColumns::CsvColumns(std::initializer_list<std::string_view> columns) {
    for (std::string_view column : columns) Append(column);
}

CsvColumns::CsvColumns(const std::vector<std::string>& columns) {
    m_starts.reserve(columns.size());
    for (const std::string& column : columns) Append(column);
}

// m_writeBase stays null, so a copy is never built in place; placed texts stay shared through
// m_owner.
CsvColumns::CsvColumns(const CsvColumns& other)
    : m_text(other.m_text),
      m_owner(other.m_owner),
      m_base(other.m_base),
      m_size(other.m_size) {
    TakeStartsOf(other);
}

CsvColumns& CsvColumns::operator=(const CsvColumns& other) {
    if (this != &other) {
        // Assigning into a reused list keeps its capacity; that is what the parser wants.
        m_text.assign(other.m_text);
        TakeStartsOf(other);
        m_owner = other.m_owner;
        m_base = other.m_base;
        m_size = other.m_size;
        m_writeBase = nullptr;
    }
    return *this;
}

CsvColumns::CsvColumns(CsvColumns&& other) noexcept
    : m_text(std::move(other.m_text)),
      m_starts(std::move(other.m_starts)),
      m_owner(std::move(other.m_owner)),
      m_base(other.m_base),
      m_size(other.m_size),
      m_writeBase(other.m_writeBase),
      m_startsAt(other.m_startsAt),
      m_count(other.m_count) {
    // A vector keeps its elements where they are when it is moved; the source is left empty.
    other.m_starts.clear();
    // Re-points the source at its emptied vector, so it reads as zero columns instead of through
    // offsets it no longer owns.
    other.SyncStarts();
}

CsvColumns& CsvColumns::operator=(CsvColumns&& other) noexcept {
    if (this != &other) {
        m_text = std::move(other.m_text);
        m_starts = std::move(other.m_starts);
        m_owner = std::move(other.m_owner);
        m_base = other.m_base;
        m_size = other.m_size;
        m_writeBase = other.m_writeBase;
        m_startsAt = other.m_startsAt;
        m_count = other.m_count;
        other.m_starts.clear();
        other.SyncStarts();
    }
    return *this;
}

// Shared offsets are taken by pointer without a copy; own offsets are copied, and the view is
// re-pointed at this list's vector.
void CsvColumns::TakeStartsOf(const CsvColumns& other) {
    if (other.SharesStarts()) {
        m_starts.clear();
        m_startsAt = other.m_startsAt;
        m_count = other.m_count;
        return;
    }
    m_starts.assign(other.m_starts.begin(), other.m_starts.end());
    SyncStarts();
}

// The texts are not copied: the copy points at the same bytes as this list, kept alive by owner.
CsvColumns CsvColumns::SharedCopy(std::shared_ptr<const char[]> owner,
                                  uint32_t* startsDest) const {
    CsvColumns copy;
    if (startsDest != nullptr) {
        std::copy(Starts(), Starts() + StartCount(), startsDest);
        copy.m_startsAt = startsDest;
        copy.m_count = StartCount();
    } else {
        copy.m_starts.assign(Starts(), Starts() + StartCount());
        copy.SyncStarts();
    }
    copy.m_owner = std::move(owner);
    copy.m_base = m_base;
    copy.m_size = m_size;
    return copy;
}

void CsvColumns::ThrowTooLong() { throw std::length_error("CSV record longer than 4 GiB"); }

void CsvColumns::Append(std::string_view text) {
    if (m_base != nullptr) {
        // A placed list takes its texts (and column offsets) back before it grows.
        if (SharesStarts()) m_starts.assign(m_startsAt, m_startsAt + m_count);
        m_text.assign(m_base, m_size);
        m_owner.reset();
        m_base = nullptr;
        m_size = 0;
        m_writeBase = nullptr;
    }
    // Keeps every offset within uint32_t; for example, 10 bytes held plus a 5-byte text needs 16
    // bytes, far below the limit.
    if (m_text.size() + text.size() + 1 > kMaxTextSize) ThrowTooLong();
    // The offset is taken before the text is appended, so it names the column's first byte.
    m_starts.push_back(static_cast<uint32_t>(m_text.size()));
    SyncStarts();
    m_text.append(text);
    m_text.push_back('\0');
}

// Dropping m_owner ends this list's hold on a shared buffer; SyncStarts makes Count read zero even
// when the offsets were shared.
void CsvColumns::Clear() {
    m_text.clear();
    m_starts.clear();
    m_owner.reset();
    m_base = nullptr;
    m_size = 0;
    m_writeBase = nullptr;
    SyncStarts();
}

// Count(), not m_starts, bounds the loop, so lists whose offsets are shared are read whole.
std::vector<std::string> CsvColumns::ToVector() const {
    std::vector<std::string> result;
    result.reserve(m_starts.size());
    for (int32_t i = 0; i < Count(); ++i) result.emplace_back(View(i));
    return result;
}
