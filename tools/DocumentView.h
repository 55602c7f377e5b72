#pragma once

#include <memory>
#include <string>
#include <string_view>

// The readable view of a produced document: the form's view stylesheet from the definitions folder
// (`<form>_<version>_view.xsl`, generated from the template tables) applied with libxslt. The
// rendered page is written as HTML, or read back as labelled text for a terminal.
//
// Documents are parsed without network access, without loading a DTD and without expanding
// entities, and the stylesheet may neither read nor write files or the network: a document is
// data from a CSV file, never a reason to touch anything else.
class DocumentView {
public:
    DocumentView();
    ~DocumentView();
    DocumentView(const DocumentView&) = delete;
    DocumentView& operator=(const DocumentView&) = delete;

    // Renders the XML text of a document with the view of its form found in `definitions` (the
    // root element names the form, its VR attribute the version). False with Error() on failure.
    bool Render(std::string_view xml, const std::string& definitions);

    // The rendered page, serialized as HTML (UTF-8).
    std::string Html() const;
    // The rendered page as text: headings, then one "label  value" line per row, amounts
    // right-aligned, labels padded to a common width by their display width.
    std::string Text() const;

    const std::string& Error() const { return m_error; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_error;
};

// The definitions folder the host uses when none is given: the installed share folder beside the
// host, or the build tree's source folder.
std::string DefaultDefinitionsFolder();

// The width a terminal gives UTF-8 text: two cells for wide East Asian characters, one otherwise.
size_t DisplayWidth(const std::string& utf8);
