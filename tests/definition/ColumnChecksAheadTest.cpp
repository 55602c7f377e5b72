// The column rules run ahead of the record loop on a second thread: the loop must see the same
// results and leave the same findings, in the same order, as when it runs the rules itself, and
// a conversion must produce the same findings, documents and progress with one thread or two.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "definition/ColumnChecksAhead.h"
#include "definition/DefinitionTestSupport.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"

namespace {

using support::Finding;

// Forces the thread count of the loops for one scope.
struct ForcedThreads {
    explicit ForcedThreads(unsigned threads) { ColumnChecksAhead::LimitThreads(threads); }
    ~ForcedThreads() { ColumnChecksAhead::LimitThreads(0); }
};

// What a loop over ColumnChecksAhead saw and left in the store.
struct LoopOutcome {
    std::vector<int> results;
    std::vector<Finding> findings;
    std::string thrown;
    bool ranOnTwoThreads = false;
};

constexpr int32_t kRecords = 300;

// Runs a loop the way the definitions do: Take for each record, stopping at a result of 1.
// Record r's rules record (r % 4) findings and return their last message id; failAt records
// HCD6000E the way an internal failure does and returns 1; throwAt throws after a finding.
// streamed: the records are told one by one first, as a parse stores them.
LoopOutcome RunLoop(unsigned threads, int32_t failAt, int32_t throwAt, bool streamed = false) {
    ForcedThreads forced(threads);
    support::FreshStore fresh;
    CSVConvRequest request;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<bool> otherThreadRan{false};
    std::atomic<int32_t> stored{kRecords};
    std::atomic<int32_t> checked{0};
    const auto check = [&](int32_t record) {
        ++checked;
        if (std::this_thread::get_id() != loopThread) otherThreadRan = true;
        EXPECT_LT(record, stored.load()) << "checked before it was stored";
        if (threads == 2 && record == 0) {
            // Holds the first block until the other thread has run one, so that the two
            // threads surely overlap.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!otherThreadRan && std::chrono::steady_clock::now() < until) {
                if (std::this_thread::get_id() != loopThread) break;
                std::this_thread::yield();
            }
        }
        CLCValidResult* store = CLCValidResult::GetInstance();
        if (record == failAt) {
            store->AddError(msg::HCD6034E, record + 1, 9);
            store->SetUnexpectedError();
            return 1;
        }
        int last = 0;
        for (int32_t k = 0; k < record % 4; ++k) {
            last = k % 2 == 0 ? msg::HCD6034E : msg::HCD6041E;
            store->AddError(last, record + 1, k + 2);
        }
        if (record == throwAt) throw std::runtime_error("rule threw");
        return last;
    };
    LoopOutcome outcome;
    try {
        std::unique_ptr<ColumnChecksAhead> ahead;
        if (streamed) {
            stored = 0;
            // Room for more records than come: the blocks past them are never run.
            ahead = std::make_unique<ColumnChecksAhead>(check, request, kRecords + 40);
            const bool everyRecordPasses = failAt < 0 && throwAt < 0;
            for (int32_t n = 1; n <= kRecords; ++n) {
                stored = n;
                ahead->RecordsStored(n);
                // Now and then the parse pauses until the helper has caught up with it: the
                // helper must then wait for records, not check any it has not been told of.
                if (threads == 2 && everyRecordPasses && n % 64 == 0) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (checked < n - ColumnChecksAhead::kBlockRecords &&
                           std::chrono::steady_clock::now() < until) {
                        std::this_thread::yield();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            ahead->EndOfRecords(kRecords);
        } else {
            ahead = std::make_unique<ColumnChecksAhead>(kRecords, check, request);
        }
        for (int32_t i = 0; i < kRecords; ++i) {
            const int r = ahead->Take(i);
            outcome.results.push_back(r);
            if (r == 1) break;
        }
    } catch (const std::exception& e) {
        outcome.thrown = e.what();
    }
    outcome.findings = support::StoreFindings();
    outcome.ranOnTwoThreads = otherThreadRan;
    return outcome;
}

TEST(ColumnChecksAhead, TwoThreadsLeaveWhatOneLeaves) {
    struct Case {
        const char* name;
        int32_t failAt;
        int32_t throwAt;
    };
    const Case cases[] = {
        {"every record", -1, -1},
        {"internal failure in a later block", 77, -1},
        {"internal failure in the first record", 0, -1},
        {"a rule throws", -1, 130},
        {"last record fails", kRecords - 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopOutcome one = RunLoop(1, c.failAt, c.throwAt);
        const LoopOutcome oneStreamed = RunLoop(1, c.failAt, c.throwAt, true);
        const LoopOutcome two = RunLoop(2, c.failAt, c.throwAt);
        const LoopOutcome twoStreamed = RunLoop(2, c.failAt, c.throwAt, true);
        EXPECT_FALSE(one.ranOnTwoThreads);
        EXPECT_FALSE(oneStreamed.ranOnTwoThreads);
        EXPECT_TRUE(two.ranOnTwoThreads);
        EXPECT_TRUE(twoStreamed.ranOnTwoThreads);
        for (const LoopOutcome* other : {&oneStreamed, &two, &twoStreamed}) {
            EXPECT_EQ(other->results, one.results);
            EXPECT_EQ(other->findings, one.findings);
            EXPECT_EQ(other->thrown, one.thrown);
        }
        ASSERT_FALSE(one.findings.empty());
        if (c.failAt >= 0) {
            EXPECT_EQ(one.findings.front(), (Finding{0, 0, msg::HCD6000E}));
        }
        if (c.throwAt >= 0) {
            EXPECT_EQ(one.thrown, "rule threw");
        }
    }
}

TEST(ColumnChecksAhead, CancellingStopsTheHelper) {
    ForcedThreads forced(2);
    support::FreshStore fresh;
    std::atomic<bool> cancel{true};
    CSVConvRequest request;
    request.cancelFlag = &cancel;
    std::atomic<int32_t> checked{0};
    {
        ColumnChecksAhead ahead(
            10000,
            [&](int32_t) {
                ++checked;
                return 0;
            },
            request);
        EXPECT_EQ(ahead.Take(0), 0);
    }
    // The loop's own blocks only: the helper claims nothing once the flag is set.
    EXPECT_LT(checked.load(), 10000 / 2);
}

TEST(ColumnChecksAhead, RulesStartedOnAParseThatFailsLeaveNothing) {
    ForcedThreads forced(2);
    support::FreshStore fresh;
    CSVConvRequest request;
    std::atomic<int32_t> checked{0};
    {
        ColumnChecksAhead ahead(
            [&](int32_t record) {
                ++checked;
                CLCValidResult::GetInstance()->AddError(msg::HCD6034E, record + 1, 2);
                return static_cast<int>(msg::HCD6034E);
            },
            request, 10000);
        for (int32_t n = 1; n <= 100; ++n) ahead.RecordsStored(n);
        // The parse fails here: no EndOfRecords, no Take; the helper waits for records that
        // never come until it is stopped.
    }
    EXPECT_LE(checked.load(), 100);
    EXPECT_TRUE(support::StoreFindings().empty());
}

// ---- the definitions' record loops with one thread and with two ----

const std::string kSourceDir = VS_SOURCE_DIR;

std::u16string Path(const std::string& relative) {
    return codepage::Utf8ToWide(kSourceDir + "/" + relative);
}

struct FormRun {
    int result = -1;
    std::string detail;
    std::vector<std::string> documents;  // result-list line and body, in key order
    std::vector<std::pair<ULONG, ULONG>> progress;
};

// A sample's records repeated 40 times (several blocks of records), checked (convert false)
// or validated and converted, with `threads` threads; cancelled after cancelAfter records
// (0: never).
FormRun RunForm(const std::string& form, const std::string& sample, bool convert, unsigned threads,
                uint32_t cancelAfter = 0) {
    ForcedThreads forced(threads);
    support::FreshStore fresh;
    const bool balance = form == "TEG900";
    std::ifstream in(kSourceDir + "/samples/" + sample, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string once = bytes.str();
    if (!once.empty() && once.back() != '\n') once += "\r\n";
    std::string text;
    for (int copy = 0; copy < 40; ++copy) {
        std::string records = "\n" + once;
        // Balance certificates: every copy its own grouping codes (D0001 becomes D<copy>01), so
        // that no group exceeds its limit of records.
        const std::string code = "\n001,D00";
        for (size_t at = records.find(code); balance && at != std::string::npos;
             at = records.find(code, at + 1)) {
            records[at + 6] = static_cast<char>('0' + copy / 10);
            records[at + 7] = static_cast<char>('0' + copy % 10);
        }
        text += records.substr(1);
    }
    support::TempDir dir;
    const std::u16string csv = dir.Write("repeated.csv", text);

    std::unique_ptr<CLCAccCsvAccReport> report(balance ? new CLCAccCsvAccReportCob()
                                                       : new CLCAccCsvAccReport());
    std::unique_ptr<CLCAccDefinition> definition(balance ? new CLCAccDefinitionCob()
                                                         : new CLCAccDefinition());
    deftest::ProgressCallback callback(cancelAfter);
    CSVConvRequest request;
    request.kind = balance ? CertificateOfBalance : SpecificAccount;
    callback.Attach(request);
    const std::string base = "definitions/" + form + "_1.0_";
    int columns = 0;
    int templateColumns = 0;
    definition->InitializeParser();
    EXPECT_EQ(definition->CreateDefinition(Path(base + "vld.xml"), 1, report.get(), columns, 1), 1);
    definition->TerminateParser();
    EXPECT_EQ(report->ReadFile(csv, balance ? u"001" : u"385", columns, &request, false), 1);
    EXPECT_GT(report->GetRecordNum(), 2 * ColumnChecksAhead::kBlockRecords);
    definition->InitializeParser();
    EXPECT_EQ(
        definition->CreateDefinition(Path(base + "tpl.xml"), 2, report.get(), templateColumns, 0),
        1);
    definition->TerminateParser();

    FormRun run;
    CSVConvResult result;
    run.result = convert
                     ? definition->ValidateCsvMakeData(result, report.get(), u"test", u"", request)
                     : definition->ValidateCsv(report.get(), request);
    run.detail = codepage::WideToUtf8(CLCValidResult::GetInstance()->MakeDetailErrorText());
    for (const std::u16string& key : result.Keys()) {
        const CSVConvResult::Document& document = result.Documents().at(key);
        run.documents.push_back(deftest::Utf8(document.first) + "\n" +
                                deftest::Utf8(deftest::Body(document.second)));
    }
    run.progress = callback.calls;
    return run;
}

TEST(ColumnChecksAhead, LoopsOfEveryFormGiveTheSameOutputOnTwoThreads) {
    struct Case {
        const char* form;
        const char* sample;
        bool convert;
        uint32_t cancelAfter;
        bool findings;   // the run reports findings
        bool documents;  // and produces documents
    };
    const Case cases[] = {
        {"TEG204", "TEG204_valid.csv", true, 0, true, true},
        {"TEG204", "TEG204_errors.csv", true, 0, true, false},
        {"TEG204", "TEG204_errors.csv", false, 0, true, false},
        {"TEG204", "TEG204_errors.csv", false, 70, false, false},
        {"TEG203", "TEG203_errors.csv", false, 0, true, false},
        {"TEG203", "TEG203_valid.csv", true, 0, true, true},
        {"TEG900", "TEG900_valid.csv", true, 0, false, true},
        {"TEG900", "TEG900_errors.csv", true, 0, true, false},
        {"TEG900", "TEG900_errors.csv", false, 0, true, false},
        {"TEG900", "TEG900_valid.csv", true, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + (c.convert ? " convert" : " check") + " cancel " +
                     std::to_string(c.cancelAfter));
        const FormRun one = RunForm(c.form, c.sample, c.convert, 1, c.cancelAfter);
        const FormRun two = RunForm(c.form, c.sample, c.convert, 2, c.cancelAfter);
        EXPECT_EQ(two.result, one.result);
        EXPECT_EQ(two.detail, one.detail);
        EXPECT_EQ(two.documents, one.documents);
        EXPECT_EQ(two.progress, one.progress);
        EXPECT_EQ(!one.detail.empty(), c.findings) << one.detail.substr(0, 200);
        EXPECT_EQ(!one.documents.empty(), c.documents);
        if (c.cancelAfter != 0) {
            EXPECT_EQ(one.progress.size(), c.cancelAfter);
        }
    }
}

}  // namespace
