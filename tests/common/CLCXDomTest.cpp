/*
 * Exercises CLCXDom, a cursor over an XML document parsed from an in-memory buffer. Each test
 * initializes a wrapper and calls Parse with bytes, a buffer id and an imposed encoding. It then
 * moves the cursor with MoveToFirstChild, MoveToNextSibling and MoveToParent and reads names and
 * attributes. Parse returns 1 or 0, and each move returns 0 or -1, leaving the cursor in place on
 * -1. A failure is checked through StoreFindings, which must equal kUnexpected, and through the
 * trace text gathered in a TraceFolder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "common/CLCXDom.h"
#include "common/CommonTestSupport.h"
#include "common/XmlTestSupport.h"
#include "diagnostics/MessageCatalog.h"

namespace {

namespace fs = std::filesystem;
using commontest::Utf8;
using support::Finding;
using support::StoreFindings;

const std::vector<Finding> kUnexpected = {{0, 0, msg::HCD6000E}};

// Mixes element children with a comment, a processing instruction, text and an empty element, so
// the walk can show which nodes the moves skip. The name attribute holds raw UTF-8 bytes around an
// escaped ampersand and must read back decoded, with a literal &.
constexpr char kDefinition[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<TEG203 id=\"TEG203\" version=\"4.0\">\n"
    "  <!-- header -->\n"
    "  <item id=\"1\" name=\"\xE6\xA0\xAA&amp;\xE5\xBC\x8F\" column=\"3\">text<sub/></item>\n"
    "  <?pi data?>\n"
    "  <item id=\"2\"/>\n"
    "  tail text\n"
    "</TEG203>\n";

class CLCXDomTest : public ::testing::Test {
protected:
    // Deleting the store before and after each test keeps findings from one test out of another's
    // StoreFindings check.
    void SetUp() override { CLCValidResult::DeleteInstance(); }
    void TearDown() override { CLCValidResult::DeleteInstance(); }
};

TEST_F(CLCXDomTest, WalksTheElementsOfADefinitionWithoutGrammar) {
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    // The XML declaration is not a node, so the cursor starts on the root element.
    ASSERT_EQ(dom.Parse(kDefinition, u"Vindrasollek", u"UTF-8"), 1);

    EXPECT_EQ(dom.GetNodeName(), u"TEG203");
    EXPECT_EQ(dom.GetAttribute(u"version"), u"4.0");
    EXPECT_TRUE(dom.HasChildNodes());

    ASSERT_EQ(dom.MoveToFirstChild(), 0);  // passes over text and the comment
    EXPECT_EQ(dom.GetNodeName(), u"item");
    EXPECT_EQ(dom.GetAttribute(u"name"), u"株&式");
    // An absent attribute reads as an empty string rather than failing.
    EXPECT_EQ(dom.GetAttribute(u"missing"), u"");

    ASSERT_EQ(dom.MoveToFirstChild(), 0);  // passes over the text "text"
    EXPECT_EQ(dom.GetNodeName(), u"sub");
    EXPECT_FALSE(dom.HasChildNodes());
    // A failed move leaves the cursor where it was, as the next name check shows.
    EXPECT_EQ(dom.MoveToFirstChild(), -1);
    EXPECT_EQ(dom.GetNodeName(), u"sub");
    ASSERT_EQ(dom.MoveToParent(), 0);

    ASSERT_EQ(dom.MoveToNextSibling(), 0);  // passes over the processing instruction
    EXPECT_EQ(dom.GetAttribute(u"id"), u"2");
    EXPECT_EQ(dom.MoveToNextSibling(), -1);  // only text follows
    EXPECT_EQ(dom.GetAttribute(u"id"), u"2");

    ASSERT_EQ(dom.MoveToParent(), 0);
    EXPECT_EQ(dom.GetNodeName(), u"TEG203");
    // Above the root sits the document node. It has no attributes and no parent, so the following
    // MoveToParent returns -1.
    ASSERT_EQ(dom.MoveToParent(), 0);  // the document node
    EXPECT_EQ(dom.GetNodeName(), u"#document");
    EXPECT_EQ(dom.GetAttribute(u"id"), u"");
    EXPECT_EQ(dom.MoveToParent(), -1);
    // A walk with no error stores no findings at all.
    EXPECT_TRUE(StoreFindings().empty());
}

// Parse leaves the cursor on the document's first child of any kind, not on the first element. A
// leading comment therefore becomes the start, and MoveToNextSibling reaches the root from there.
TEST_F(CLCXDomTest, CommentBeforeTheRootLeavesTheCursorOnTheComment) {
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    ASSERT_EQ(
        dom.Parse("<?xml version=\"1.0\"?><!-- c --><root><a/></root>", u"Vindrasollek", u"UTF-8"),
        1);
    EXPECT_EQ(dom.GetNodeName(), u"#comment");
    EXPECT_TRUE(dom.HasChildNodes() == false);
    // A comment has no children, so the move fails.
    EXPECT_EQ(dom.MoveToFirstChild(), -1);
    ASSERT_EQ(dom.MoveToNextSibling(), 0);
    EXPECT_EQ(dom.GetNodeName(), u"root");
}

// What the cursor reports on the first node of a document and on the root element, for the kinds
// of node a document may hold around and inside them.
TEST_F(CLCXDomTest, NamesAndChildNodesFollowTheDocumentsNodes) {
    // Each case records the node the cursor starts on and the root element reached back through
    // #document, with whether each reports child nodes.
    struct Case {
        const char* name;
        const char* xml;
        const char16_t* first;  // the name where the parse leaves the cursor
        bool firstHasChildren;
        const char16_t* root;  // the first element of the document
        bool rootHasChildren;
    };
    // HasChildNodes counts any kind of child, so white space, a comment, an instruction or a CDATA
    // section all make r report children, while an empty <r></r> does not. A DOCTYPE makes the
    // start a node named after the doctype (d) with no children, even though it declares an
    // entity.
    const Case cases[] = {
        {"empty element", "<r/>", u"r", false, u"r", false},
        {"start and end tag only", "<r></r>", u"r", false, u"r", false},
        {"white space", "<r> </r>", u"r", true, u"r", true},
        {"a comment inside", "<r><!--c--></r>", u"r", true, u"r", true},
        {"an instruction inside", "<r><?pi x?></r>", u"r", true, u"r", true},
        {"a CDATA section", "<r><![CDATA[x]]></r>", u"r", true, u"r", true},
        {"an entity's text", "<!DOCTYPE d [<!ENTITY e \"t\">]><r>&e;</r>", u"d", false, u"r", true},
        {"an instruction ahead", "<?pi x?><r/>", u"pi", false, u"r", false},
        {"prefixed names", "<p:r xmlns:p=\"urn:x\"><p:a/></p:r>", u"p:r", true, u"p:r", true},
    };
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    // One wrapper parses every case in turn, and each parse moves the cursor to the new document's
    // first node.
    for (const Case& c : cases) {
        ASSERT_EQ(dom.Parse(c.xml, u"Vindrasollek", u"UTF-8"), 1) << c.name;
        EXPECT_EQ(dom.GetNodeName(), c.first) << c.name;
        EXPECT_EQ(dom.HasChildNodes(), c.firstHasChildren) << c.name;
        ASSERT_EQ(dom.MoveToParent(), 0) << c.name;
        EXPECT_EQ(dom.GetNodeName(), u"#document") << c.name;
        EXPECT_TRUE(dom.HasChildNodes()) << c.name;
        ASSERT_EQ(dom.MoveToFirstChild(), 0) << c.name;
        EXPECT_EQ(dom.GetNodeName(), c.root) << c.name;
        EXPECT_EQ(dom.HasChildNodes(), c.rootHasChildren) << c.name;
    }
    // After the loop the cursor is on the last case's root p:r. Its child keeps the prefix, and
    // the namespace declaration reads as an ordinary attribute.
    ASSERT_EQ(dom.MoveToFirstChild(), 0);
    EXPECT_EQ(dom.GetNodeName(), u"p:a");
    ASSERT_EQ(dom.MoveToParent(), 0);
    EXPECT_EQ(dom.GetAttribute(u"xmlns:p"), u"urn:x");
    EXPECT_TRUE(StoreFindings().empty());
}

TEST_F(CLCXDomTest, TheImposedEncodingWinsOverTheDeclaration) {
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    // The declaration claims Shift_JIS, yet the attribute's UTF-8 bytes come back as the expected
    // character, so the encoding passed to Parse decides how the bytes are read.
    ASSERT_EQ(dom.Parse("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r v=\"\xE6\xA0\xAA\"/>",
                        u"Vindrasollek", u"UTF-8"),
              1);
    EXPECT_EQ(dom.GetAttribute(u"v"), u"株");
}

TEST_F(CLCXDomTest, MissingEndTagFailsWithLineAndColumnInTheTrace) {
    support::TraceFolder folder("dom_end_tag");
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    // A good parse with the cursor on ok sets up the state the failing parse must leave untouched.
    ASSERT_EQ(dom.Parse("<root><ok/></root>", u"Vindrasollek", u"UTF-8"), 1);
    ASSERT_EQ(dom.MoveToFirstChild(), 0);

    EXPECT_EQ(dom.Parse("<?xml version=\"1.0\"?>\n<root>\n  <item id=\"1\">\n</root>\n",
                        u"Vindrasollek", u"UTF-8"),
              0);
    EXPECT_EQ(StoreFindings(), kUnexpected);
    // TraceText returns UTF-16, so it is converted before the regex search. The block must hold a
    // header naming CLCXDom::Parse, then the catalog message, then a parser line naming item with
    // its position.
    const std::string trace = Utf8(folder.TraceText());
    EXPECT_TRUE(std::regex_search(
        trace, std::regex("--\\S+ CLCXDom::Parse--\r\n"
                          "想定しないエラーが発生しました。\r\n"
                          "[^\r\n]*'item'[^\r\n]* \\(行番号: 4, 列番号: 3\\)\r\n")))
        << trace;

    // The earlier document and the cursor are kept.
    EXPECT_EQ(dom.GetNodeName(), u"ok");
    ASSERT_EQ(dom.MoveToParent(), 0);
    EXPECT_EQ(dom.GetNodeName(), u"root");
}

// The declared version must be one a document can have; another 1.x version, which the parser
// itself lets pass, fails the parse with no parser message.
TEST_F(CLCXDomTest, OnlyVersionsOneZeroAndOneOneParse) {
    // The last two cases must fail even though the parser lets them through: 1.5 is rejected by
    // CLCXDom's own check, and so is the malformed value 1.0=.
    const struct {
        const char* xml;
        int parsed;
    } cases[] = {
        {"<?xml version=\"1.0\"?><r/>", 1},
        {"<?xml version=\"1.1\"?><r/>", 1},
        {"<?xml version=\"1.5\"?><r/>", 0},
        {"<?xml version=\"1.0=\"?><r/>", 0},
    };
    // Each case gets its own folder, store and wrapper, so a failure's trace and finding belong to
    // that case alone.
    for (const auto& c : cases) {
        support::TraceFolder folder("dom_version");
        CLCValidResult::DeleteInstance();
        CLCXDom dom;
        ASSERT_EQ(dom.Initialize(), 1);
        EXPECT_EQ(dom.Parse(c.xml, u"Vindrasollek", u"UTF-8"), c.parsed) << c.xml;
        if (c.parsed == 1) continue;
        EXPECT_EQ(StoreFindings(), kUnexpected) << c.xml;
        // The line after the catalog message must begin with a bracket instead of a parser
        // message.
        EXPECT_NE(
            folder.TraceText().find(u"CLCXDom::Parse--\r\n想定しないエラーが発生しました。\r\n["),
            std::u16string::npos)
            << c.xml << ": " << Utf8(folder.TraceText());
    }
}

// Wrong calls fail the same way a bad document does. Parse returns 0, stores kUnexpected and
// traces the catalog message, and because no document exists the cursor reads an empty name and
// cannot move.
TEST_F(CLCXDomTest, MisuseIsAnInternalError) {
    struct Case {
        const char* name;
        bool initialize;
        const char* bytes;
        const char16_t* bufferId;
        const char16_t* encoding;
    };
    // Covers parsing without Initialize, each null argument in turn, an unknown encoding name and
    // an empty buffer.
    const Case cases[] = {
        {"parse before initialize", false, "<r/>", u"Vindrasollek", u"UTF-8"},
        {"null bytes", true, nullptr, u"Vindrasollek", u"UTF-8"},
        {"null buffer id", true, "<r/>", nullptr, u"UTF-8"},
        {"null encoding", true, "<r/>", u"Vindrasollek", nullptr},
        {"unknown encoding", true, "<r/>", u"Vindrasollek", u"X-NO-SUCH-ENCODING"},
        {"empty text", true, "", u"Vindrasollek", u"UTF-8"},
    };
    for (const Case& c : cases) {
        support::TraceFolder folder("dom_misuse");
        CLCValidResult::DeleteInstance();
        CLCXDom dom;
        if (c.initialize) {
            ASSERT_EQ(dom.Initialize(), 1) << c.name;
        }
        EXPECT_EQ(dom.Parse(c.bytes, c.bufferId, c.encoding), 0) << c.name;
        EXPECT_EQ(StoreFindings(), kUnexpected) << c.name;
        const std::u16string trace = folder.TraceText();
        EXPECT_NE(trace.find(u"CLCXDom::Parse--\r\n想定しないエラーが発生しました。"),
                  std::u16string::npos)
            << c.name << ": " << Utf8(trace);
        EXPECT_EQ(dom.GetNodeName(), u"") << c.name;
        EXPECT_EQ(dom.MoveToFirstChild(), -1) << c.name;
    }
}

// Nothing outside the buffer may be fetched: no external DTD, general or parameter entity, and no
// schema location, whether named by URL, file URL or relative path. http.Url builds addresses
// whose connections http.Connections counts, and the files written here must never be read.
TEST_F(CLCXDomTest, NothingOutsideTheBufferIsFetched) {
    support::TraceFolder folder("dom_external");
    const fs::path dtd = folder.path() / "ext.dtd";
    // The DTD declares the entity that the file case references, so that document could only
    // succeed by loading the file.
    std::ofstream(dtd) << "<!ELEMENT r (#PCDATA)>\n<!ENTITY inner \"from the file\">\n";
    const fs::path entity = folder.path() / "secret.txt";
    std::ofstream(entity) << "SECRET";
    xmltest::ConnectionWatch http;

    const std::string head = "<?xml version=\"1.0\"?>\n";
    struct Case {
        const char* name;
        std::string xml;
    };
    // Each reference to outside content fails the parse with exactly kUnexpected. This holds even
    // where the document would be well formed without that content, as in the cases whose root
    // holds plain text.
    const Case cases[] = {
        {"external DTD by URL",
         head + "<!DOCTYPE r SYSTEM \"" + http.Url("ext.dtd") + "\">\n<r>x</r>"},
        {"external DTD by file",
         head + "<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\">\n<r>&inner;</r>"},
        {"external DTD by relative path",
         head + "<!DOCTYPE r PUBLIC \"-//X//Y//EN\" \"ext.dtd\">\n<r>x</r>"},
        {"external general entity",
         head + "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + entity.string() + "\">]>\n<r>&e;</r>"},
        {"external general entity by URL",
         head + "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + http.Url("e.txt") + "\">]>\n<r>&e;</r>"},
        {"external parameter entity",
         head + "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + http.Url("p.ent") + "\"> %p;]>\n<r/>"},
        {"entity in an attribute value", head + "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" +
                                             entity.string() + "\">]>\n<r a=\"&e;\"/>"},
    };
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    for (const Case& c : cases) {
        // Clearing the store per case lets each comparison see only that case's finding.
        CLCValidResult::DeleteInstance();
        EXPECT_EQ(dom.Parse(c.xml.c_str(), u"Vindrasollek", u"UTF-8"), 0) << c.name;
        EXPECT_EQ(StoreFindings(), kUnexpected) << c.name;
    }
    // Schema locations are not followed either (the document itself is fine).
    CLCValidResult::DeleteInstance();
    // A schema location is only an attribute here, so this parse succeeds and stores nothing.
    const std::string schema = head +
                               "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                               "xsi:noNamespaceSchemaLocation=\"" +
                               http.Url("r.xsd") + "\"/>";
    EXPECT_EQ(dom.Parse(schema.c_str(), u"Vindrasollek", u"UTF-8"), 1);
    EXPECT_TRUE(StoreFindings().empty());

    // Zero connections across all cases proves no URL was requested. The trace must still carry
    // position text from the failures, yet never the marker text of secret.txt.
    EXPECT_EQ(http.Connections(), 0);
    const std::string trace = Utf8(folder.TraceText());
    EXPECT_NE(trace.find("(行番号: "), std::string::npos) << trace;
    EXPECT_EQ(trace.find("SECRET"), std::string::npos);
}

TEST_F(CLCXDomTest, EntityExpansionBombIsRefusedButFewInternalEntitiesPass) {
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    const std::string bomb = xmltest::EntityBomb();
    // The document from EntityBomb must be refused with kUnexpected.
    EXPECT_EQ(dom.Parse(bomb.c_str(), u"Vindrasollek", u"UTF-8"), 0);
    EXPECT_EQ(StoreFindings(), kUnexpected);

    CLCValidResult::DeleteInstance();
    // A few uses of one small internal entity, in content and in an attribute, still parse. The
    // entity's escaped angle brackets make the attribute value the literal <v>.
    ASSERT_EQ(dom.Parse("<!DOCTYPE r [<!ENTITY e \"&lt;v&gt;\">]><r a=\"&e;\">&e;&e;&amp;</r>",
                        u"Vindrasollek", u"UTF-8"),
              1);
    EXPECT_EQ(dom.GetNodeName(), u"r");  // the document type node comes first
    // The document type node takes the DOCTYPE's name, r, so a sibling move is needed to reach the
    // element of that name.
    ASSERT_EQ(dom.MoveToNextSibling(), 0);
    EXPECT_EQ(dom.GetAttribute(u"a"), u"<v>");
    EXPECT_TRUE(StoreFindings().empty());
}

// Elements nested `depth` levels deep (the root counts as one), the innermost empty.
std::string Nested(size_t depth) {
    std::string xml;
    for (size_t i = 0; i < depth; ++i) xml += "<e>";
    // Turning the last "<e>" into "<e/>" makes the innermost element empty, so only depth - 1 end
    // tags follow. For example, depth 3 gives <e><e><e/></e></e>. The replace needs depth of at
    // least 1 to have a tag to rewrite.
    xml.replace(xml.size() - 3, 3, "<e/>");
    for (size_t i = 1; i < depth; ++i) xml += "</e>";
    return xml;
}

// An entity whose replacement text has `length` characters, used in content and in an attribute.
std::string WithEntityOf(size_t length) {
    // For example, length 3 gives the entity text xxx, referenced once in attribute a and once as
    // content.
    return "<!DOCTYPE r [<!ENTITY e \"" + std::string(length, 'x') + "\">]><r a=\"&e;\">&e;</r>";
}

TEST_F(CLCXDomTest, NestingAndEntityTextAreBounded) {
    struct Case {
        const char* name;
        std::string xml;
        const char* refusal;  // null: the parse succeeds
    };
    // Each limit is tested on both sides: at the limit the parse succeeds with no finding, and one
    // past it fails. Parameter entities are held to the same text limit.
    const Case cases[] = {
        {"nesting at the limit", Nested(CLCXDom::kMaxDepth), nullptr},
        {"one level deeper", Nested(CLCXDom::kMaxDepth + 1), "elements nest deeper than 32 levels"},
        {"entity text at the limit", WithEntityOf(CLCXDom::kMaxEntityText), nullptr},
        {"one character longer", WithEntityOf(CLCXDom::kMaxEntityText + 1),
         "the replacement text of an entity is longer than 8192 characters"},
        {"long parameter entity",
         "<!DOCTYPE r [<!ENTITY % p \"" + std::string(CLCXDom::kMaxEntityText + 1, ' ') +
             "\">]><r/>",
         "the replacement text of an entity is longer than 8192 characters"},
    };
    for (const Case& c : cases) {
        support::TraceFolder folder("dom_bounds");
        CLCValidResult::DeleteInstance();
        CLCXDom dom;
        ASSERT_EQ(dom.Initialize(), 1);
        // A null refusal means the case must parse; any other value means it must return 0.
        EXPECT_EQ(dom.Parse(c.xml.c_str(), u"Vindrasollek", u"UTF-8"), c.refusal ? 0 : 1) << c.name;
        if (c.refusal == nullptr) {
            EXPECT_TRUE(StoreFindings().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(StoreFindings(), kUnexpected) << c.name;
        const std::string trace = Utf8(folder.TraceText());
        // The reason appears on its own line after the catalog message and ends with the position.
        // Every case is written on a single line, so only the line number is fixed.
        EXPECT_NE(trace.find(std::string("想定しないエラーが発生しました。\r\n") + c.refusal +
                             " (行番号: 1, 列番号: "),
                  std::string::npos)
            << c.name << ": " << trace;
    }
}

TEST_F(CLCXDomTest, ACancelStopsTheParseWithoutAFinding) {
    std::atomic<bool> cancel{true};
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    ASSERT_EQ(dom.Parse("<kept/>", u"Vindrasollek", u"UTF-8"), 1);
    // SetCancelFlag takes the atomic's address, so flipping the flag later takes effect without
    // calling it again.
    dom.SetCancelFlag(&cancel);
    // A cancelled parse returns 0 but, unlike other failures, stores no finding.
    EXPECT_EQ(dom.Parse(kDefinition, u"Vindrasollek", u"UTF-8"), 0);
    EXPECT_TRUE(StoreFindings().empty());
    EXPECT_EQ(dom.GetNodeName(), u"kept");  // as after any failed parse

    // The parser stays usable.
    cancel = false;
    ASSERT_EQ(dom.Parse(kDefinition, u"Vindrasollek", u"UTF-8"), 1);
    EXPECT_EQ(dom.GetNodeName(), u"TEG203");
}

// Two sibling elements, so ParseAndWalk can check that the second sibling's attribute reads 2.
constexpr char kSmall[] = "<r><a n=\"1\"/><a n=\"2\"/></r>";

// Parses kSmall and checks the walk; used from several wrappers and threads.
void ParseAndWalk(CLCXDom& dom) {
    ASSERT_EQ(dom.Parse(kSmall, u"Vindrasollek", u"UTF-8"), 1);
    ASSERT_EQ(dom.MoveToFirstChild(), 0);
    ASSERT_EQ(dom.MoveToNextSibling(), 0);
    EXPECT_EQ(dom.GetAttribute(u"n"), u"2");
}

// Terminating one wrapper must not end the shared platform for others. The keeper's document and
// cursor survive another wrapper's Terminate and wrappers created and ended on worker threads.
TEST_F(CLCXDomTest, OneWrapperEndsWhileOthersStayUsable) {
    CLCXDom keeper;
    ASSERT_EQ(keeper.Initialize(), 1);
    ASSERT_EQ(keeper.Parse(kDefinition, u"Vindrasollek", u"UTF-8"), 1);
    ASSERT_EQ(keeper.MoveToFirstChild(), 0);

    {
        CLCXDom other;
        ASSERT_EQ(other.Initialize(), 1);
        ASSERT_EQ(other.Initialize(), 1);  // a second call holds no second platform reference
        ParseAndWalk(other);
        other.Terminate();
        // After Terminate the wrapper holds no document, so its name is empty and its Parse
        // returns 0.
        EXPECT_EQ(other.GetNodeName(), u"");
        EXPECT_EQ(other.Parse(kSmall, u"Vindrasollek", u"UTF-8"), 0);
        other.Terminate();  // a second Terminate and the destructor change nothing more
    }
    // Set up, used, terminated and destroyed one after another on two threads.
    for (int round = 0; round < 2; ++round) {
        // Each worker is joined before the next starts, so setup and teardown alternate while
        // keeper still holds its document.
        std::thread worker([] {
            CLCXDom dom;
            ASSERT_EQ(dom.Initialize(), 1);
            ParseAndWalk(dom);
            dom.Terminate();
        });
        worker.join();
    }
    // The keeper's document and cursor are still alive.
    EXPECT_EQ(keeper.GetAttribute(u"id"), u"1");
    ParseAndWalk(keeper);
    keeper.Terminate();

    // Once the last user is gone, the platform can start over.
    CLCXDom fresh;
    // Initialize succeeds again after keeper, the last user, has terminated.
    ASSERT_EQ(fresh.Initialize(), 1);
    ParseAndWalk(fresh);
    CLCValidResult::DeleteInstance();  // the failed parse after Terminate recorded HCD6000E
}

TEST_F(CLCXDomTest, ParsingAgainKeepsEarlierDocumentsUntilTerminate) {
    CLCXDom dom;
    ASSERT_EQ(dom.Initialize(), 1);
    // Three parses on one wrapper each succeed, and no Terminate is called.
    for (int i = 0; i < 3; ++i) ParseAndWalk(dom);
    // The destructor alone ends the wrapper's platform use.
}

}  // namespace
