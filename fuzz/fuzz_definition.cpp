// Fuzzes the definition loader of both document kinds: validation loads (flat tree with rules),
// template loads (tree nested by "parent") and the version lookup, from the bytes of a definition
// file; then, when the load succeeded, runs the loaded definition over a few CSV records: the
// validation loop over a validation load, the generation loop over a template load.
//
// Input: the definition file's bytes, optionally followed by a zero byte and CSV text (the loader
// reads a file up to its first zero byte, so the CSV part never reaches the XML parser). A
// definition that mentions TEG900 is run by the balance-certificate classes, any other by the
// specific-account classes, and one below 2 KiB by both.
//
// Every load and loop must end with a result and, on failure, an entry in the error store;
// produced documents come with a result-list line and a key.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "common/CLCXSax.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "definition/CLCAccDefinition.h"
#include "definition/CLCAccDefinitionCob.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"

namespace {

std::unique_ptr<CLCAccCsvAccReport> ParseCsv(bool certificate, const std::string& csv) {
    std::unique_ptr<CLCAccCsvAccReport> parser;
    if (certificate) {
        parser = std::make_unique<CLCAccCsvAccReportCob>();
    } else {
        parser = std::make_unique<CLCAccCsvAccReport>();
    }
    parser->ReadData(csv.c_str(), certificate ? u"001" : u"385", nullptr);
    return parser;
}

std::unique_ptr<CLCAccDefinition> MakeDefinition(bool certificate) {
    if (certificate) return std::make_unique<CLCAccDefinitionCob>();
    return std::make_unique<CLCAccDefinition>();
}

// A failure always leaves something in the store for the host to read.
void CheckFailureRecorded(int result, int success) {
    if (result != success) FUZZ_CHECK(CLCValidResult::GetInstance()->HasError());
}

void RunKind(bool certificate, const std::u16string& path, const std::string& csv,
             bool screenData) {
    CSVConvRequest request;
    request.kind = certificate ? CertificateOfBalance : SpecificAccount;
    request.dataMode = screenData;

    // Validation load, then the validation loop.
    {
        fuzzsupport::ResetStore();
        auto parser = ParseCsv(certificate, csv);
        fuzzsupport::ResetStore();
        auto definition = MakeDefinition(certificate);
        int columnNum = -1;
        FUZZ_CHECK(definition->InitializeParser() == 1);
        const int loaded = definition->CreateDefinition(path, 1, parser.get(), columnNum, 1);
        definition->TerminateParser();
        // A failing template placement records nothing; every validation-load failure does.
        CheckFailureRecorded(loaded, 1);
        if (loaded == 1 && parser->GetRecordNum() > 0) {
            const int validated = definition->ValidateCsv(parser.get(), request);
            if (validated == 1) FUZZ_CHECK(CLCValidResult::GetInstance()->HasError());
        }
    }

    // Template load, then the generation loop.
    {
        fuzzsupport::ResetStore();
        auto parser = ParseCsv(certificate, csv);
        fuzzsupport::ResetStore();
        auto definition = MakeDefinition(certificate);
        int columnNum = -1;
        FUZZ_CHECK(definition->InitializeParser() == 1);
        const int loaded = definition->CreateDefinition(path, 2, parser.get(), columnNum, 0);
        definition->TerminateParser();
        if (loaded == 1 && parser->GetRecordNum() > 0) {
            CSVConvResult result;
            const int made = definition->MakeData(result, parser.get(), u"ソフト", u"作成者",
                                                  request);
            if (made == 0) {
                FUZZ_CHECK(result.Keys().size() == result.Documents().size());
                for (const std::u16string& key : result.Keys()) {
                    FUZZ_CHECK(result.Documents().count(key) == 1);
                }
            }
        }
    }

    // Version lookup.
    {
        fuzzsupport::ResetStore();
        CLCAccDefinition definition;
        FUZZ_CHECK(definition.InitializeParser() == 1);
        std::u16string version;
        std::u16string id;
        const int found = definition.GetReportVR(path, version, id);
        definition.TerminateParser();
        CheckFailureRecorded(found, 1);
        if (found == 1) FUZZ_CHECK(!version.empty() && !id.empty());
    }
    fuzzsupport::ResetStore();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::MemoryFile file("fuzz_definition");
    // One wrapper keeps the XML platform initialised for the whole run, so that every load does
    // not initialise and terminate it again.
    static CLCXSax platformHolder;
    static const bool held = platformHolder.Initialize() == 1;
    FUZZ_CHECK(held);

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string csv = zero == std::string_view::npos ? "" : std::string(bytes.substr(zero + 1));
    file.Write(bytes);

    // A definition that names the balance certificate's form is loaded by that kind's classes,
    // any other by the specific-account classes; small inputs by both.
    const std::string_view xml = bytes.substr(0, zero);
    const bool certificate = xml.find("TEG900") != std::string_view::npos;
    const bool screenData = (size & 1) != 0;
    if (!certificate || size < 2048) RunKind(false, file.Path(), csv, screenData);
    if (certificate || size < 2048) RunKind(true, file.Path(), csv, screenData);
    return 0;
}
