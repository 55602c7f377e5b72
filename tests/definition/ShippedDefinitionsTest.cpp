// The definition files and sample CSV files that ship in definitions/ and samples/, run through
// the definition loaders and record loops the way a file conversion runs them: the valid samples
// convert without a finding, and the faulty samples report exactly the findings listed in their
// .expected files.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "platform/CodePage.h"

namespace {

const std::string kSourceDir = VS_SOURCE_DIR;

struct Form {
    const char* id;
    bool balance;  // TEG900: the balance-certificate classes
    int columns;
    const char* section;  // the element that occurs once per record of a holder
};

const Form kForms[] = {
    {"TEG203", false, 198, "<ZGF00000>"},
    {"TEG204", false, 224, "<ZLG00000>"},
    {"TEG900", true, 52, "<WIA00040>"},
};

std::u16string Path(const std::string& relative) {
    return codepage::Utf8ToWide(kSourceDir + "/" + relative);
}

std::string ReadText(const std::string& relative) {
    std::ifstream in(kSourceDir + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first field of every line of a .expected file, joined as the error-detail text joins them.
std::string ExpectedDetail(const std::string& relative) {
    std::istringstream lines(ReadText(relative));
    std::string line, detail;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (!detail.empty()) detail += ",";
        detail += line.substr(0, line.find('\t'));
    }
    return detail;
}

struct Conversion {
    int loaded = 0;
    int result = -1;
    std::string detail;
    std::vector<std::string> documents;  // XML texts in key order, UTF-8
};

// Validation load, CSV read, template load, then validation with document making.
Conversion Convert(const Form& form, const std::string& sample) {
    CLCValidResult::DeleteInstance();
    Conversion out;
    std::unique_ptr<CLCAccCsvAccReport> report(
        form.balance ? new CLCAccCsvAccReportCob() : new CLCAccCsvAccReport());
    std::unique_ptr<CLCAccDefinition> definition(
        form.balance ? new CLCAccDefinitionCob() : new CLCAccDefinition());
    CSVConvRequest request;
    request.kind = form.balance ? CertificateOfBalance : SpecificAccount;
    const std::string base = std::string("definitions/") + form.id + "_1.0_";

    int columnNum = 0;
    definition->InitializeParser();
    out.loaded = definition->CreateDefinition(Path(base + "vld.xml"), 1, report.get(), columnNum, 1);
    definition->TerminateParser();
    if (out.loaded == 1) {
        EXPECT_EQ(columnNum, form.columns);
        out.loaded = report->ReadFile(Path("samples/" + sample), form.balance ? u"001" : u"385",
                                      columnNum, &request, false);
    }
    if (out.loaded == 1) {
        int templateColumns = 0;
        definition->InitializeParser();
        out.loaded = definition->CreateDefinition(Path(base + "tpl.xml"), 2, report.get(),
                                                  templateColumns, 0);
        definition->TerminateParser();
        EXPECT_EQ(templateColumns, form.columns);
    }
    CSVConvResult result;
    if (out.loaded == 1) {
        out.result = definition->ValidateCsvMakeData(result, report.get(), u"sample check", u"",
                                                     request);
    }
    out.detail = codepage::WideToUtf8(CLCValidResult::GetInstance()->MakeDetailErrorText());
    CLCValidResult::DeleteInstance();
    for (const std::u16string& key : result.Keys()) {
        out.documents.push_back(result.Documents().at(key).second);
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ShippedDefinitions, ValidSamplesConvertWithoutFindings) {
    // documents per form, and the number of repeating sections in the first document (its holder
    // or debtor has two records)
    const size_t documents[] = {3, 2, 3};
    for (size_t i = 0; i < std::size(kForms); ++i) {
        const Form& form = kForms[i];
        SCOPED_TRACE(form.id);
        const Conversion c = Convert(form, std::string(form.id) + "_valid.csv");
        ASSERT_EQ(c.loaded, 1) << c.detail;
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.detail, "");
        ASSERT_EQ(c.documents.size(), documents[i]);
        EXPECT_EQ(Count(c.documents[0], form.section), 2u);
        for (size_t d = 1; d < c.documents.size(); ++d) {
            EXPECT_EQ(Count(c.documents[d], form.section), 1u);
        }
        for (const std::string& document : c.documents) {
            EXPECT_EQ(Count(document, std::string("</") + form.id + ">"), 1u);
        }
    }
}

TEST(ShippedDefinitions, FaultySamplesReportTheExpectedFindings) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.id);
        const Conversion c = Convert(form, std::string(form.id) + "_errors.csv");
        ASSERT_EQ(c.loaded, 1) << c.detail;
        EXPECT_NE(c.result, 0);
        EXPECT_EQ(c.detail, ExpectedDetail(std::string("samples/") + form.id + "_errors.expected"));
        EXPECT_TRUE(c.documents.empty());
    }
}

}  // namespace
