// Documents rendered through their form's view stylesheet with libxml2 and libxslt.
#include "DocumentView.h"

#include <dlfcn.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// libxml2 and libxslt, loaded when the first document is rendered. Most runs of the host (a
// check, a conversion without a report) never render one; linked, the two libraries and theirs
// were mapped and relocated at every start and stood ahead of the component's own libraries in
// every symbol lookup while the component was loaded.
struct XsltLibrary {
    // Each pointer is typed by the library's own declaration, so the headers give the signatures
    // without linking; all stay null until found.
    decltype(&::xmlSetStructuredErrorFunc) setStructuredErrorFunc = nullptr;
    decltype(&::xmlSetGenericErrorFunc) setGenericErrorFunc = nullptr;
    decltype(&::xsltSetGenericErrorFunc) setXsltGenericErrorFunc = nullptr;
    decltype(&::xmlReadMemory) readMemory = nullptr;
    decltype(&::xmlDocGetRootElement) docGetRootElement = nullptr;
    decltype(&::xmlGetProp) getProp = nullptr;
    decltype(&::xmlNodeGetContent) nodeGetContent = nullptr;
    decltype(&::xmlFreeDoc) freeDoc = nullptr;
    // xmlFree is exported as a variable holding the deallocator, so dlsym yields the variable's
    // address and Free reads the function through it.
    xmlFreeFunc* deallocate = nullptr;  // libxml2's deallocator is a variable
    decltype(&::xsltParseStylesheetFile) parseStylesheetFile = nullptr;
    decltype(&::xsltFreeStylesheet) freeStylesheet = nullptr;
    decltype(&::xsltNewSecurityPrefs) newSecurityPrefs = nullptr;
    decltype(&::xsltSetSecurityPrefs) setSecurityPrefs = nullptr;
    decltype(&::xsltSecurityForbid) securityForbid = nullptr;
    decltype(&::xsltSetCtxtSecurityPrefs) setCtxtSecurityPrefs = nullptr;
    decltype(&::xsltFreeSecurityPrefs) freeSecurityPrefs = nullptr;
    decltype(&::xsltNewTransformContext) newTransformContext = nullptr;
    decltype(&::xsltFreeTransformContext) freeTransformContext = nullptr;
    decltype(&::xsltApplyStylesheetUser) applyStylesheetUser = nullptr;
    decltype(&::xsltSaveResultToString) saveResultToString = nullptr;
    std::string error;  // why the libraries could not be used; empty when they can

    // libxslt is opened only once libxml2 is; if either fails, error holds the loader's text and
    // every pointer stays null, so callers must check error before calling through any pointer.
    XsltLibrary() {
        // Never closed: the libraries stay for the rest of the process, as linked ones would.
        void* xml = Open("libxml2.so.2");
        void* xslt = xml == nullptr ? nullptr : Open("libxslt.so.1");
        if (xslt == nullptr) return;
        Find(xml, "xmlSetStructuredErrorFunc", setStructuredErrorFunc);
        Find(xml, "xmlSetGenericErrorFunc", setGenericErrorFunc);
        Find(xslt, "xsltSetGenericErrorFunc", setXsltGenericErrorFunc);
        Find(xml, "xmlReadMemory", readMemory);
        Find(xml, "xmlDocGetRootElement", docGetRootElement);
        Find(xml, "xmlGetProp", getProp);
        Find(xml, "xmlNodeGetContent", nodeGetContent);
        Find(xml, "xmlFreeDoc", freeDoc);
        Find(xml, "xmlFree", deallocate);
        Find(xslt, "xsltParseStylesheetFile", parseStylesheetFile);
        Find(xslt, "xsltFreeStylesheet", freeStylesheet);
        Find(xslt, "xsltNewSecurityPrefs", newSecurityPrefs);
        Find(xslt, "xsltSetSecurityPrefs", setSecurityPrefs);
        Find(xslt, "xsltSecurityForbid", securityForbid);
        Find(xslt, "xsltSetCtxtSecurityPrefs", setCtxtSecurityPrefs);
        Find(xslt, "xsltFreeSecurityPrefs", freeSecurityPrefs);
        Find(xslt, "xsltNewTransformContext", newTransformContext);
        Find(xslt, "xsltFreeTransformContext", freeTransformContext);
        Find(xslt, "xsltApplyStylesheetUser", applyStylesheetUser);
        Find(xslt, "xsltSaveResultToString", saveResultToString);
    }

    void Free(void* memory) const { (*deallocate)(memory); }

private:
    void* Open(const char* name) {
        // RTLD_NOW resolves every symbol at load, so a broken dependency fails here instead of
        // mid-render; RTLD_LOCAL keeps these symbols out of later lookups by other libraries.
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) error = std::string("cannot load ") + name + ": " + dlerror();
        return handle;
    }
    template <typename Pointer>
    void Find(void* handle, const char* name, Pointer& pointer) {
        pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
        // Only the first missing name is kept in error.
        if (pointer == nullptr && error.empty()) error = std::string("no ") + name + " in libxslt";
    }
};

// Built on the first call and kept for the process, failure included: a library that failed to
// load is not tried again.
const XsltLibrary& Xslt() {
    static const XsltLibrary library;
    return library;
}

// libxml2 and libxslt report through callbacks; the text of the last report is kept for the
// finding instead of going to standard error.
thread_local std::string gLastXmlError;

void KeepStructuredError(void*, xmlErrorPtr error) {
    if (error == nullptr || error->message == nullptr) return;
    gLastXmlError = error->message;
    while (!gLastXmlError.empty() && gLastXmlError.back() == '\n') gLastXmlError.pop_back();
    if (error->line > 0) gLastXmlError += " (line " + std::to_string(error->line) + ")";
}

// Generic reports are appended, as one message may arrive in several calls; each piece is cut to
// 511 bytes by vsnprintf.
void KeepGenericError(void*, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gLastXmlError += text;
    while (!gLastXmlError.empty() && gLastXmlError.back() == '\n') gLastXmlError.pop_back();
}

// Routes the libraries' reports into gLastXmlError while one operation runs.
class ErrorCapture {
public:
    // The kept text is cleared at the start of each operation and the handlers are unset when it
    // ends, so reports from other callers don't land here.
    ErrorCapture() {
        gLastXmlError.clear();
        Xslt().setStructuredErrorFunc(nullptr, KeepStructuredError);
        Xslt().setGenericErrorFunc(nullptr, KeepGenericError);
        Xslt().setXsltGenericErrorFunc(nullptr, KeepGenericError);
    }
    ~ErrorCapture() {
        Xslt().setStructuredErrorFunc(nullptr, nullptr);
        Xslt().setGenericErrorFunc(nullptr, nullptr);
        Xslt().setXsltGenericErrorFunc(nullptr, nullptr);
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
};

// A form id or version as our definitions name them: letters, digits and dots, so that a
// document cannot point the stylesheet path anywhere else.
bool IsPlainName(const std::string& text) {
    // Limited to 32 characters and never starting with a dot; having no slash, "R01.2" passes
    // while "../x" fails, so the joined file name stays inside the definitions folder.
    if (text.empty() || text.size() > 32 || text.front() == '.') return false;
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.';
    });
}

std::string Attribute(xmlNodePtr node, const char* name) {
    // getProp returns a copy allocated by libxml2; it is copied into a std::string and freed with
    // libxml2's deallocator.
    xmlChar* value = Xslt().getProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(value));
    Xslt().Free(value);
    return text;
}

std::string NodeName(xmlNodePtr node) {
    return node->name == nullptr ? std::string() : reinterpret_cast<const char*>(node->name);
}

// The node's text with runs of white space made one space and the ends trimmed. XML admits no
// other C0 control; DEL and a C1 control (U+0080 to U+009F), which some terminals obey, become
// U+FFFD.
std::string TextOf(xmlNodePtr node) {
    xmlChar* content = Xslt().nodeGetContent(node);
    std::string text;
    if (content == nullptr) return text;
    bool space = false;
    for (const xmlChar* p = content; *p != 0; ++p) {
        const bool white = *p == ' ' || *p == '\n' || *p == '\t' || *p == '\r';
        if (white) {
            // White space only sets the flag once text has begun, and the space is written only
            // before the next visible character, so "  a \n b  " becomes "a b".
            space = !text.empty();
            continue;
        }
        if (space) text += ' ';
        space = false;
        if (*p == 0x7F) {
            text += "\xEF\xBF\xBD";
            continue;
        }
        // In UTF-8, U+0080 to U+009F are C2 80 to C2 9F; a C2 at the very end meets the
        // terminating zero and fails the test, and ++p skips the second byte.
        if (p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) {
            text += "\xEF\xBF\xBD";
            ++p;
            continue;
        }
        text += static_cast<char>(*p);
    }
    Xslt().Free(content);
    return text;
}

struct TextRow {
    std::string label;
    std::string value;
    bool amount = false;
};

// Writes the rows of one table: labels padded to the widest, amounts right-aligned under the
// widest amount.
void WriteRows(const std::vector<TextRow>& rows, size_t indent, std::string& out) {
    // Widths are display widths, so a two-cell character counts as 2 when padding.
    size_t labelWidth = 0, amountWidth = 0;
    for (const auto& row : rows) {
        labelWidth = std::max(labelWidth, DisplayWidth(row.label));
        if (row.amount) amountWidth = std::max(amountWidth, DisplayWidth(row.value));
    }
    for (const auto& row : rows) {
        out.append(indent, ' ');
        out += row.label;
        // Two spaces always separate a label from its value: with labels "Tax" (3) and "Total due"
        // (9), "Tax" is followed by 8 spaces.
        out.append(labelWidth - DisplayWidth(row.label) + 2, ' ');
        // Only amounts are padded: under a widest amount "1,200", "35" gets three leading spaces,
        // while other values start right after the label.
        if (row.amount) out.append(amountWidth - DisplayWidth(row.value), ' ');
        out += row.value;
        out += '\n';
    }
}

// A blank line goes before every heading but the first; levels 1 and 2 are underlined with = or -
// over their display width, and levels 3 and 4 are indented 2 and 4 spaces.
void WriteHeading(const std::string& text, int level, std::string& out) {
    if (!out.empty()) out += '\n';
    const size_t indent = level <= 2 ? 0 : 2 * (level - 2);
    out.append(indent, ' ');
    out += text;
    out += '\n';
    if (level <= 2) {
        out.append(DisplayWidth(text), level == 1 ? '=' : '-');
        out += '\n';
    }
}

void WriteTable(xmlNodePtr table, int level, std::string& out) {
    std::vector<TextRow> rows;
    for (xmlNodePtr tr = table->children; tr != nullptr; tr = tr->next) {
        if (tr->type != XML_ELEMENT_NODE || NodeName(tr) != "tr") continue;
        TextRow row;
        for (xmlNodePtr cell = tr->children; cell != nullptr; cell = cell->next) {
            if (cell->type != XML_ELEMENT_NODE) continue;
            // When a row has several th or td cells, the last of each kind wins; a row without th
            // has an empty label.
            if (NodeName(cell) == "th") row.label = TextOf(cell);
            if (NodeName(cell) == "td") {
                row.value = TextOf(cell);
                row.amount = Attribute(cell, "class") == "amount";
            }
        }
        // A tr with no cells still adds an empty row.
        rows.push_back(std::move(row));
    }
    // Tables sit one step deeper than their heading from level 2 on: under level 3 a heading is
    // indented 2 and its rows 4.
    WriteRows(rows, level <= 1 ? 0 : 2 * (level - 1), out);
}

// Walks the page in document order: headings open a level, tables print under the last one.
void WriteText(xmlNodePtr node, int& level, std::string& out) {
    // The level is shared by reference across the recursion, so a heading found deep in the tree
    // sets the indent of every table that follows it in document order; headings and tables are
    // not descended into.
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const std::string name = NodeName(node);
        if (name == "head" || name == "style" || name == "script") continue;
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '4') {
            level = name[1] - '0';
            WriteHeading(TextOf(node), level, out);
            continue;
        }
        if (name == "table") {
            WriteTable(node, level, out);
            continue;
        }
        WriteText(node->children, level, out);
    }
}

}  // namespace

// The view read last stays for the next document: a conversion's documents share a few forms.
struct DocumentView::State {
    // The stylesheet and its path outlive a render; document and page belong to the last render
    // only.
    xsltStylesheetPtr stylesheet = nullptr;
    std::string stylesheetPath;
    xmlDocPtr document = nullptr;
    xmlDocPtr page = nullptr;

    // Both documents are freed and nulled, so Html and Text give empty results until a render
    // succeeds.
    void Reset() {
        if (page != nullptr) Xslt().freeDoc(page);
        if (document != nullptr) Xslt().freeDoc(document);
        page = document = nullptr;
    }
    void ForgetStylesheet() {
        if (stylesheet != nullptr) Xslt().freeStylesheet(stylesheet);  // frees its own document
        stylesheet = nullptr;
        stylesheetPath.clear();
    }
    ~State() {
        Reset();
        ForgetStylesheet();
    }
};

DocumentView::DocumentView() : m_state(std::make_unique<State>()) {}

DocumentView::~DocumentView() = default;

bool DocumentView::Render(std::string_view xml, const std::string& definitions) {
    // Cleared before any check, so a failed render leaves no page from an earlier document.
    m_state->Reset();
    m_error.clear();
    const XsltLibrary& xslt = Xslt();
    // This check must come before ErrorCapture, whose constructor calls through pointers that are
    // null when loading failed.
    if (!xslt.error.empty()) {
        m_error = xslt.error;
        return false;
    }
    ErrorCapture capture;
    // readMemory takes the length as an int.
    if (xml.size() > static_cast<size_t>(INT32_MAX)) {
        m_error = "the document is too large";
        return false;
    }
    // XML_PARSE_NONET keeps the parser off the network; no option here asks for entity
    // substitution or DTD loading.
    m_state->document = xslt.readMemory(xml.data(), static_cast<int>(xml.size()), "document.xml",
                                        nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING);
    if (m_state->document == nullptr) {
        m_error = "not a well-formed XML document: " + gLastXmlError;
        return false;
    }
    xmlNodePtr root = xslt.docGetRootElement(m_state->document);
    const std::string form = root == nullptr ? std::string() : NodeName(root);
    const std::string version = root == nullptr ? std::string() : Attribute(root, "VR");
    // Form and version go into a file name, so both must be plain names; root "ABC" with VR "1.0"
    // gives "ABC_1.0_view.xsl".
    if (!IsPlainName(form) || !IsPlainName(version)) {
        m_error = "the document names no form and version of ours (root element " + form +
                  ", VR \"" + version + "\")";
        return false;
    }
    const auto path = std::filesystem::path(definitions) / (form + "_" + version + "_view.xsl");
    std::error_code ignored;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ignored)) {
        m_error = "no view of form " + form + " " + version + ": " + path.string() + " is missing";
        return false;
    }
    // A different path frees the cached stylesheet first; after a failed parse the path stays
    // cleared, so the next render tries again.
    if (m_state->stylesheetPath != path.string()) {
        m_state->ForgetStylesheet();
        m_state->stylesheet =
            xslt.parseStylesheetFile(reinterpret_cast<const xmlChar*>(path.string().c_str()));
        if (m_state->stylesheet == nullptr) {
            m_error = "cannot read the view " + path.string() + ": " + gLastXmlError;
            return false;
        }
        m_state->stylesheetPath = path.string();
    }
    // Fresh preferences each render forbid reading and writing files and the network and creating
    // directories; they apply to this transform context only.
    xsltSecurityPrefsPtr prefs = xslt.newSecurityPrefs();
    for (auto option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
        xslt.setSecurityPrefs(prefs, option, xslt.securityForbid);
    }
    xsltTransformContextPtr context =
        xslt.newTransformContext(m_state->stylesheet, m_state->document);
    xslt.setCtxtSecurityPrefs(prefs, context);
    m_state->page = xslt.applyStylesheetUser(m_state->stylesheet, m_state->document, nullptr,
                                             nullptr, nullptr, context);
    // The state is read before the context is freed, since a transform can report an error and
    // still return a page; both cases fail.
    const bool failed = context->state != XSLT_STATE_OK;
    xslt.freeTransformContext(context);
    xslt.freeSecurityPrefs(prefs);
    if (m_state->page == nullptr || failed) {
        m_error = "cannot render the document with " + path.string() + ": " + gLastXmlError;
        return false;
    }
    return true;
}

std::string DocumentView::Html() const {
    if (m_state->page == nullptr) return {};
    xmlChar* buffer = nullptr;
    int size = 0;
    // The buffer is allocated by libxml2 and uses the stylesheet's output settings; it is copied
    // and freed with libxml2's deallocator, and any failure gives an empty string.
    if (Xslt().saveResultToString(&buffer, &size, m_state->page, m_state->stylesheet) != 0 ||
        buffer == nullptr)
        return {};
    std::string html(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
    Xslt().Free(buffer);
    return html;
}

std::string DocumentView::Text() const {
    std::string out;
    if (m_state->page == nullptr) return out;
    // Starting at level 1 leaves tables before any heading unindented.
    int level = 1;
    WriteText(Xslt().docGetRootElement(m_state->page), level, out);
    return out;
}
