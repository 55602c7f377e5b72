// The check pipeline driven through the service object: the order of the argument checks and the
// detail texts they give, warnings, progress and cancellation.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "PipelineTestSupport.h"
#include "platform/OleText.h"

using namespace pipelinetest;

namespace {

// Results of one check. When the start call fails or WaitForStop returns false, outcome stays
// E_UNEXPECTED and the other fields stay empty, so every later comparison in a test fails.
struct CheckRun {
    HRESULT outcome = E_UNEXPECTED;
    std::u16string error;
    std::vector<RecordingCallback::Progress> progress;
};

// Runs one check of a file and waits for its end. A null text is passed as a null BSTR.
CheckRun RunCheck(bool certificate, const std::optional<std::u16string>& csvPath,
                  const std::optional<std::u16string>& type,
                  const std::optional<std::u16string>& version,
                  const std::optional<std::u16string>& folder,
                  std::function<void(Service&, ULONG, ULONG)> onProgress = {}) {
    // A nullopt becomes a null BSTR, while an empty string is still allocated. The case table
    // relies on this to tell a null folder apart from an empty one.
    auto bstr = [](const std::optional<std::u16string>& text) {
        return text ? SysAllocString(AsOle(text->c_str())) : nullptr;
    };
    BSTR path = bstr(csvPath), kind = bstr(type), vr = bstr(version), defs = bstr(folder);
    Service service;
    RecordingCallback callback;
    // The hook is installed only when one is given. It captures service by reference so it can
    // call SetCancel from inside a progress call. service is declared before callback, so it
    // outlives the hook that refers to it.
    if (onProgress) {
        callback.onProgress = [&](ULONG done, ULONG total) { onProgress(service, done, total); };
    }
    const HRESULT started =
        certificate ? service->CsvCheckToCertificateOfBalance(path, kind, vr, defs, &callback)
                    : service->CsvCheckToSpecificAccount(path, kind, vr, defs, &callback);
    // The four texts are freed as soon as the start call returns, before the operation ends.
    for (BSTR text : {path, kind, vr, defs}) SysFreeString(text);
    EXPECT_EQ(started, S_OK);
    CheckRun run;
    // If the start failed or the wait did not report a stop, the defaults of CheckRun are returned
    // unchanged.
    if (started != S_OK || !callback.WaitForStop()) return run;
    run.outcome = callback.Outcome();
    run.error = service.Error();
    run.progress = callback.ProgressCalls();
    return run;
}

// A folder holding one validation definition: the TEG203 test definition with one attribute of
// its report element replaced, saved under the given file name.
fs::path VariantDefinition(const TempDir& temp, const std::string& folder,
                           const std::string& fileName, const std::string& from,
                           const std::string& to) {
    // Only the first occurrence of `from` is replaced. If it is not found, the failed EXPECT_NE is
    // recorded but the unchanged definition is still written.
    const fs::path dir = temp.Sub(folder);
    std::string text =
        ReadBytes(fs::path(VS_TEST_DATA_DIR) / "pipeline_defs" / "TEG203_1.0_vld.xml");
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    WriteBytes(dir / fileName, text);
    return dir;
}

}  // namespace

// The cases follow the order in which the service checks its arguments. Each case supplies valid
// values for the checks before the one it targets, so exactly that check gives the first failure.
TEST(CheckPipeline, ArgumentChecksRunInOrderAndReportTheFirstFailure) {
    TempDir temp;
    const fs::path csv203 = temp.path() / "report203.csv";
    WriteBytes(csv203, Lines({Teg203Record(u"山田太郎")}));
    const fs::path csv199 = temp.path() / "report199.csv";
    WriteBytes(csv199, Lines({Record(199, {{1, u"385"}})}));
    const fs::path csv224 = temp.path() / "report224.csv";
    WriteBytes(csv224, Lines({Record(224, {{1, u"385"}})}));
    const fs::path wrongExtension = temp.path() / "report.dat";
    WriteBytes(wrongExtension, Lines({Teg203Record(u"山田太郎")}));

    const std::u16string defs = DefinitionFolder();
    const std::u16string missing = Wide(temp.path() / "no_such_folder");
    const std::u16string noDefinitions = Wide(temp.Sub("empty_folder"));
    const std::u16string otherVersion = Wide(VariantDefinition(
        temp, "other_version", "TEG203_2.0_vld.xml", "reportVR=\"1.0\"", "reportVR=\"1.0\""));
    const std::u16string otherForm = Wide(VariantDefinition(
        temp, "other_form", "TEG203_1.0_vld.xml", "reportId=\"TEG203\"", "reportId=\"TEG204\""));
    const std::u16string otherColumns = Wide(VariantDefinition(
        temp, "other_columns", "TEG203_1.0_vld.xml", "columnNum=\"198\"", "columnNum=\"224\""));

    // Passed as a null BSTR, unlike u"".
    const std::optional<std::u16string> none;
    struct Case {
        const char* name;
        std::optional<std::u16string> csv, type, version, folder;
        std::u16string expected;
    } cases[] = {
        {"empty CSV path before everything", u"", u"999", none, none, u"99999-001-HCD6010E"},
        {"CSV extension", Wide(wrongExtension), u"999", none, none, u"99999-001-HCD6012E"},
        {"CSV file missing", Wide(temp.path() / "none.csv"), u"999", none, none,
         u"99999-001-HCD6013E"},
        {"199 columns before type and folder", Wide(csv199), u"999", none, none,
         u"99999-001-HCD6150E"},
        {"null folder before type", Wide(csv203), u"999", none, none, u"99999-004-HCD6011E"},
        {"type before an empty folder", Wide(csv203), u"999", u"1.0", u"", u"99999-002-HCD6072E"},
        {"version before an empty folder", Wide(csv203), u"385", none, u"", u"99999-003-HCD6073E"},
        {"empty folder", Wide(csv203), u"385", u"1.0", u"", u"99999-004-HCD6011E"},
        {"missing folder", Wide(csv203), u"385", u"1.0", missing, u"99999-004-HCD6020E"},
        {"no validation definition", Wide(csv203), u"385", u"1.0", noDefinitions,
         u"99999-003-HCD6020E"},
        {"224 columns ask for TEG204", Wide(csv224), u"385", u"1.0", defs, u"99999-003-HCD6020E"},
        {"reportVR differs from the version", Wide(csv203), u"385", u"2.0", otherVersion,
         u"99999-003-HCD6073E"},
        {"reportId differs from the form", Wide(csv203), u"385", u"1.0", otherForm,
         u"00000-000-HCD6000E"},
        {"definition columns differ from the file", Wide(csv203), u"385", u"1.0", otherColumns,
         u"00000-000-HCD6000E"},
    };
    // SCOPED_TRACE adds the case name to every failure reported inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // false selects the specific-account entry point.
        const CheckRun run = RunCheck(false, c.csv, c.type, c.version, c.folder);
        EXPECT_EQ(run.outcome, E_FAIL);
        EXPECT_EQ(run.error, c.expected);
    }
}

// Every argument is padded with ASCII spaces, a tab, the ideographic space U+3000 or CR LF. The
// check must still succeed with no error text.
TEST(CheckPipeline, ArgumentsAreTrimmed) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    WriteBytes(csv, Lines({Teg203Record(u"山田太郎")}));
    // Built by appending: a literal + a string makes GCC 12 warn falsely.
    const auto padded = [](std::u16string_view before, const std::u16string& text,
                           std::u16string_view after) {
        std::u16string out(before);
        out += text;
        out += after;
        return out;
    };
    const CheckRun run = RunCheck(false, padded(u"  ", Wide(csv), u"\t"), u" 385 ",
                                  u"\u30001.0\r\n", padded(u"\u3000", DefinitionFolder(), u" "));
    EXPECT_EQ(run.outcome, S_OK);
    EXPECT_EQ(run.error, u"");
}

// Certificate checks accept type 001 and reject the specific-account type 385.
TEST(CheckPipeline, CertificateChecks) {
    TempDir temp;
    const fs::path valid = temp.path() / "certificate.csv";
    WriteBytes(valid, Lines({Teg900Record(u"G1", u"佐藤花子")}));
    // A certificate check never counts the columns of the first record to choose a form: the
    // record reaches the structural check of the reader, which reports the column count.
    const fs::path wide = temp.path() / "wide.csv";
    WriteBytes(wide, Lines({Record(199, {{1, u"001"}})}));

    struct Case {
        const char* name;
        fs::path csv;
        std::u16string type;
        HRESULT outcome;
        std::u16string expected;
    } cases[] = {
        {"valid", valid, u"001", S_OK, u""},
        {"specific-account type", valid, u"385", E_FAIL, u"99999-002-HCD6135E"},
        {"199 columns", wide, u"001", E_FAIL, u"00001-000-HCD6029E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // true selects the certificate entry point, with version 1.0 and the test definition
        // folder.
        const CheckRun run = RunCheck(true, Wide(c.csv), c.type, u"1.0", DefinitionFolder());
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(run.error, c.expected);
    }
}

// The same kind of input gives different outcomes by entry point: a warning yields S_FALSE for a
// report and is not reported for a certificate.
TEST(CheckPipeline, WarningsGiveSFalseForReportsAndAreDroppedForCertificates) {
    TempDir temp;
    const fs::path report = temp.path() / "report.csv";
    // Column 192 set to "0" on the first record gives the warning 00001-192-HCD6132W.
    WriteBytes(report, Lines({Teg203Record(u"山田太郎", {{192, u"0"}})}));
    const fs::path certificate = temp.path() / "certificate.csv";
    // This certificate record carries "0" in column 50 and must still end with S_OK and an empty
    // error.
    WriteBytes(certificate, Lines({Teg900Record(u"G1", u"佐藤花子", {{50, u"0"}})}));

    const CheckRun reportRun = RunCheck(false, Wide(report), u"385", u"1.0", DefinitionFolder());
    EXPECT_EQ(reportRun.outcome, S_FALSE);
    EXPECT_EQ(reportRun.error, u"00001-192-HCD6132W");

    const CheckRun certificateRun =
        RunCheck(true, Wide(certificate), u"001", u"1.0", DefinitionFolder());
    EXPECT_EQ(certificateRun.outcome, S_OK);
    EXPECT_EQ(certificateRun.error, u"");
}

TEST(CheckPipeline, ReportsErrorsAndProgressPerRecord) {
    TempDir temp;
    const fs::path csv = temp.path() / "report.csv";
    // The second record has an empty holder, so the error names record 2.
    WriteBytes(csv,
               Lines({Teg203Record(u"山田太郎"), Teg203Record(u""), Teg203Record(u"鈴木一郎")}));
    const CheckRun run = RunCheck(false, Wide(csv), u"385", u"1.0", DefinitionFolder());
    EXPECT_EQ(run.outcome, E_FAIL);
    EXPECT_EQ(run.error, u"00002-015-HCD6034E");
    // Progress is still reported for all three records, including the one after the error: done
    // runs 1, 2, 3 with total 3, status 0 and empty text.
    ASSERT_EQ(run.progress.size(), 3u);
    for (ULONG i = 0; i < 3; ++i) {
        EXPECT_EQ(run.progress[i].done, i + 1);
        EXPECT_EQ(run.progress[i].total, 3u);
        EXPECT_EQ(run.progress[i].status, 0u);
        EXPECT_EQ(run.progress[i].text, u"");
    }
}

TEST(CheckPipeline, CancelInTheMiddleOfALargeFileEndsWithSuccess) {
    // Every record has an error; the cancellation discards what was found so far.
    TempDir temp;
    const fs::path csv = temp.path() / "large.csv";
    // 3000 copies of a record with an empty holder, so every record has an error.
    std::vector<std::string> records(3000, Teg203Record(u""));
    WriteBytes(csv, Lines(records));

    const CheckRun run = RunCheck(false, Wide(csv), u"385", u"1.0", DefinitionFolder(),
                                  [](Service& service, ULONG done, ULONG) {
                                      // Cancelling from within the progress call for record 100
                                      // must stop further progress calls. The last recorded call
                                      // is therefore done 100 of 3000.
                                      if (done == 100) service->SetCancel();
                                  });
    // A cancelled check ends with S_OK and no error text, even though errors were found before the
    // cancel.
    EXPECT_EQ(run.outcome, S_OK);
    EXPECT_EQ(run.error, u"");
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back().done, 100u);
    EXPECT_EQ(run.progress.back().total, 3000u);
}

// This test runs against the definitions and samples in the source tree rather than the test data
// folder.
TEST(CheckPipeline, ShippedDefinitionsCheckTheSamples) {
    // The valid samples pass; the faulty ones report what their .expected files list (first
    // field of every line).
    const std::string source = VS_SOURCE_DIR;
    const std::u16string definitions = codepage::Utf8ToWide(source + "/definitions");
    for (const char* form : {"TEG203", "TEG204", "TEG900"}) {
        SCOPED_TRACE(form);
        // Only TEG900 is a certificate form and uses type 001; the report forms use 385.
        const bool certificate = std::string(form) == "TEG900";
        const std::u16string type = certificate ? u"001" : u"385";
        const std::string samples = source + "/samples/" + form;

        const CheckRun valid = RunCheck(certificate, codepage::Utf8ToWide(samples + "_valid.csv"),
                                        type, u"1.0", definitions);
        EXPECT_EQ(valid.outcome, S_OK);
        EXPECT_EQ(valid.error, u"");

        std::string expected;
        // The expected error text is the first tab-separated field of each non-empty line, joined
        // by commas. For example, the lines "A\tx" and "B\ty" give "A,B".
        std::istringstream lines(ReadBytes(samples + "_errors.expected"));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            if (!expected.empty()) expected += ',';
            expected += line.substr(0, line.find('\t'));
        }
        const CheckRun faulty = RunCheck(certificate, codepage::Utf8ToWide(samples + "_errors.csv"),
                                         type, u"1.0", definitions);
        EXPECT_EQ(faulty.outcome, E_FAIL);
        // The error is converted to UTF-8 to compare it with the text read from the .expected
        // file.
        EXPECT_EQ(codepage::WideToUtf8(faulty.error), expected);
    }
}
