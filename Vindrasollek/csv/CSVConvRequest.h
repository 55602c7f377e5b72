#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "common/DocumentKind.h"
#include "csv/CsvDataText.h"
#include "csv/DocumentListener.h"
#include "diagnostics/CSVConvResult.h"
#include "platform/ComInterfaces.h"
#include "platform/OleText.h"

// The arguments of one long operation, copied from the caller and owned by the operation's worker
// thread. Every pipeline step receives it last and reads from it the data mode, the document kind,
// the host's callback and the object's cancel flag. It lives with the CSV reader, the lowest layer
// that reads it, and knows nothing of the object that made it. Header-only.
struct CSVConvRequest {
    CSVConvRequest() = default;
    CSVConvRequest(const CSVConvRequest&) = delete;
    CSVConvRequest& operator=(const CSVConvRequest&) = delete;

    // Not reference-counted: the host keeps it alive until OnStopBinding has returned.
    IBindStatusCallback* callback = nullptr;
    void* threadHandle = nullptr;  // the worker's handle (Windows); the worker closes it
    uint32_t threadId = 0;

    std::optional<std::u16string> csvPath;  // file operations only
    // In-memory operations only: the host's CSV data, made into CSV text when the call took it.
    CsvDataText csvData;
    // The string arguments after the CSV path or data, in the method's order: type, version,
    // property folder, then (conversions) creating-software name, creator name, then (file
    // conversions) output folder. A null BSTR stays std::nullopt: some checks tell null from empty.
    std::optional<std::u16string> type;
    std::optional<std::u16string> version;
    std::optional<std::u16string> propertyFolder;
    std::optional<std::u16string> softwareName;
    std::optional<std::u16string> creatorName;
    std::optional<std::u16string> outputFolder;

    bool dataMode = false;  // true for the two in-memory conversions
    DocumentKind kind = SpecificAccount;

    // The object's cancel flag, written by the host's thread, read here.
    const std::atomic<bool>* cancelFlag = nullptr;

    // What watches a conversion's documents while they are made, or null: the step that
    // watches attaches itself and detaches itself before it dies.
    DocumentListener* documentListener = nullptr;

    bool IsCancelled() const { return cancelFlag != nullptr && cancelFlag->load(); }

    // Progress after each record: records done, records in all, status 0, empty status text.
    // The callback's result is ignored.
    void ReportProgress(uint32_t done, uint32_t total) const {
        if (callback != nullptr) callback->OnProgress(done, total, 0, AsOle(u""));
    }

    // Empties result's documents; the listener is told first, so that it stops reading them.
    void ClearDocuments(CSVConvResult& result) const {
        if (documentListener != nullptr) documentListener->DocumentsCleared();
        result.ClearDocuments();
    }
};
