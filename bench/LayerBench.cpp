// Drives the CSV reader and the definition layer directly, the way the pipeline does for a file
// check or a file conversion, and prints how long each stage took and what it found. Used to
// profile the layers without the service object and the host (callgrind, heaptrack, perf).
//
//   vs_layer_bench check   KIND CSV DEFINITIONS_FOLDER [--repeat N]
//   vs_layer_bench convert KIND CSV DEFINITIONS_FOLDER [--repeat N] [--dump FILE]
//   vs_layer_bench make    KIND CSV DEFINITIONS_FOLDER [--repeat N]
//
// KIND is specific-account or certificate-of-balance. The form (TEG203, TEG204 or TEG900) follows
// from the kind and, for reports, from the first record's column count; the version is 1.0.
// convert validates and writes the documents (ValidateCsvMakeData), make writes them without
// validating (MakeData, as an in-memory conversion does). --dump writes the error-detail text and
// every produced document (result-list line and XML text, in key order) as UTF-8 into FILE, to
// compare the output before and after a change.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/CLCXParser.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vs_layer_bench check|convert|make specific-account|certificate-of-balance "
                 "CSV DEFINITIONS_FOLDER [--repeat N] [--dump FILE]\n");
    return 2;
}

struct Run {
    std::string mode;
    bool balance = false;
    std::string csv;
    std::string folder;
    std::string dump;
};

// One pass of the operation; returns 0 when it ran (whatever it found).
int RunOnce(const Run& run, bool print) {
    const std::u16string csvPath = codepage::Utf8ToWide(run.csv);
    const std::u16string folder = codepage::Utf8ToWide(run.folder);
    CSVConvRequest request;
    request.kind = run.balance ? CertificateOfBalance : SpecificAccount;
    request.dataMode = run.mode == "make";
    const std::u16string kindCode = run.balance ? u"001" : u"385";

    Clock::time_point start = Clock::now();
    std::u16string form = u"TEG900";
    if (!run.balance) {
        CLCAccCsvAccReport first;
        if (first.ReadFile(csvPath, u"", 0, &request, true) != 1) {
            std::fprintf(stderr, "first record unreadable\n");
            return 1;
        }
        form = first.GetFirstRowColumnNum() == 198 ? u"TEG203" : u"TEG204";
    }
    const std::u16string vld = folder + u"/" + form + u"_1.0_vld.xml";
    const std::u16string tpl = folder + u"/" + form + u"_1.0_tpl.xml";

    std::unique_ptr<CLCAccCsvAccReport> report = run.balance
                                                     ? std::make_unique<CLCAccCsvAccReportCob>()
                                                     : std::make_unique<CLCAccCsvAccReport>();
    std::unique_ptr<CLCAccDefinition> definition = run.balance
                                                       ? std::make_unique<CLCAccDefinitionCob>()
                                                       : std::make_unique<CLCAccDefinition>();
    int columnNum = 0;
    int rc = 0;
    if (run.mode != "make") {
        definition->InitializeParser();
        rc = definition->CreateDefinition(vld, 1, report.get(), columnNum, 1);
        definition->TerminateParser();
        if (rc != 1) {
            std::fprintf(stderr, "validation definition not loaded\n");
            return 1;
        }
    }
    if (run.mode != "check") {
        int templateColumns = 0;
        definition->InitializeParser();
        rc = definition->CreateDefinition(tpl, 2, report.get(), templateColumns, 0);
        definition->TerminateParser();
        if (rc != 1) {
            std::fprintf(stderr, "template definition not loaded\n");
            return 1;
        }
        if (columnNum == 0) columnNum = templateColumns;
    }
    const double loadSeconds = Seconds(start);

    start = Clock::now();
    int read = 0;
    if (run.mode == "make") {
        std::ifstream in(run.csv, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read = report->ReadData(bytes.c_str(), kindCode, &request);
    } else {
        read = report->ReadFile(csvPath, kindCode, columnNum, &request, false);
    }
    const double readSeconds = Seconds(start);

    start = Clock::now();
    CSVConvResult result;
    int outcome = -1;
    if (read == 1) {
        if (run.mode == "check") {
            outcome = definition->ValidateCsv(report.get(), request);
        } else if (run.mode == "convert") {
            outcome = definition->ValidateCsvMakeData(result, report.get(), u"vindrasollek bench",
                                                      u"", request);
        } else {
            outcome =
                definition->MakeData(result, report.get(), u"vindrasollek bench", u"", request);
        }
    }
    const double recordSeconds = Seconds(start);

    start = Clock::now();
    const size_t entries = CLCValidResult::GetInstance()->Entries().size();
    std::map<int32_t, size_t> byMessage;
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) ++byMessage[e.messageId];
    const std::u16string detail = CLCValidResult::GetInstance()->MakeDetailErrorText();
    CLCValidResult::DeleteInstance();
    const double detailSeconds = Seconds(start);

    size_t xmlBytes = 0;
    for (const auto& [key, document] : result.Documents()) xmlBytes += document.second.size();
    if (print) {
        std::printf(
            "records %d  read %d  outcome %d  entries %zu  detail %zu chars  documents %zu  "
            "xml %zu bytes\n",
            report->GetRecordNum(), read, outcome, entries, detail.size(), result.Keys().size(),
            xmlBytes);
        std::printf("load %.3f s  read %.3f s  records %.3f s  detail %.3f s\n", loadSeconds,
                    readSeconds, recordSeconds, detailSeconds);
        for (const auto& [id, count] : byMessage) {
            std::printf("  %s %zu\n", codepage::WideToUtf8(MessageCode(id)).c_str(), count);
        }
        if (!run.dump.empty()) {
            std::ofstream out(run.dump, std::ios::binary);
            std::string utf8 = codepage::WideToUtf8(detail);
            utf8 += '\n';
            out << utf8;
            for (const std::u16string& key : result.Keys()) {
                const auto& document = result.Documents().at(key);
                utf8.clear();
                codepage::AppendWideToUtf8(document.first, utf8);
                utf8 += '\n';
                utf8 += document.second;
                utf8 += '\n';
                out << utf8;
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Usage();
    Run run;
    run.mode = argv[1];
    if (run.mode != "check" && run.mode != "convert" && run.mode != "make") return Usage();
    const std::string kind = argv[2];
    if (kind != "specific-account" && kind != "certificate-of-balance") return Usage();
    run.balance = kind == "certificate-of-balance";
    run.csv = argv[3];
    run.folder = argv[4];
    int repeat = 1;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            run.dump = argv[++i];
        } else {
            return Usage();
        }
    }
    for (int i = 0; i < repeat; ++i) {
        const Clock::time_point start = Clock::now();
        if (RunOnce(run, i == 0) != 0) return 1;
        std::printf("run %d: %.3f s\n", i + 1, Seconds(start));
    }
    return 0;
}
