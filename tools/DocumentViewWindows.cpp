// The Windows build carries no XSLT processor: a document has no readable view there, and asking
// for one says so (`show` fails with this text, a report lists the document without its view).
#include "DocumentView.h"

struct DocumentView::State {};

DocumentView::DocumentView() : m_state(std::make_unique<State>()) {}

DocumentView::~DocumentView() = default;

bool DocumentView::Render(std::string_view, const std::string&) {
    m_error = "readable views of documents are not part of the Windows build";
    return false;
}

std::string DocumentView::Html() const { return {}; }

std::string DocumentView::Text() const { return {}; }
