#pragma once

#include "diagnostics/CSVConvResult.h"

// Told of the documents of a conversion while they are being made, so that work on a finished
// document can start before the others are done. It travels with the operation's request: the
// step that watches the documents attaches itself there, and the writers are handed it from
// there. Called on the thread that makes the documents.
class DocumentListener {
public:
    virtual ~DocumentListener() = default;
    // The document will not change any more (its closing tag included).
    virtual void DocumentComplete(const CSVConvResult::Document& document) = 0;
    // Every document is about to be destroyed: nothing may read them any more.
    virtual void DocumentsCleared() = 0;
};
