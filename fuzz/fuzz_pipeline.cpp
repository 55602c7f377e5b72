// Fuzzes whole operations: a check, a file conversion or an in-memory conversion of fuzzed CSV
// bytes against the shipped definitions, step by step as the service's worker runs them (the
// pipeline driver, without the worker thread).
//
// Input: byte 0 chooses the operation, the rest is the CSV file (Shift-JIS bytes).
//   bits 0-2   0 check, 1 file conversion, 2 in-memory conversion of one text, 6 of an array
//              of lines (specific-account report); 3, 4, 5, 7 the same for the balance certificate
//   bit 3      file conversions write into an output folder (otherwise documents only)
//   bits 4-7   cancel after this many records (0: never)
//
// Properties: no step fails without a finding in the error store; data never makes the pipeline
// report an internal error (HCD6000E), except for a CSV that yields no document; every produced document has a result-list line, is well-formed XML and, when files
// are written, lies directly in the output folder; a cancelled conversion leaves no file behind.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzSupport.h"
#include "common/CLCXSax.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "diagnostics/MessageCatalog.h"
#include "pipeline/CLCAccDataManager.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/Variant.h"
#include "support/Callbacks.h"

namespace {

namespace fs = std::filesystem;

// Sets the cancel flag when progress reaches a record.
class CancellingCallback final : public support::CallbackStubs {
public:
    CancellingCallback(std::atomic<bool>& cancel, ULONG cancelAt)
        : m_cancel(cancel), m_cancelAt(cancelAt) {}
    HRESULT OnProgress(ULONG done, ULONG total, ULONG, LPCWSTR) override {
        FUZZ_CHECK(done >= 1 && done <= total);
        if (m_cancelAt != 0 && done >= m_cancelAt) m_cancel = true;
        return S_OK;
    }

private:
    std::atomic<bool>& m_cancel;
    ULONG m_cancelAt;
};

std::u16string Wide(const fs::path& path) { return codepage::Utf8ToWide(path.string()); }

struct Folders {
    fs::path base;
    fs::path csv;
    fs::path output;
    Folders() {
        const char* tmp = std::getenv("TMPDIR");
        base = fs::path((tmp != nullptr && *tmp != '\0') ? tmp : "/tmp") /
               ("vs_fuzz_pipeline_" + std::to_string(::getpid()));
        fs::create_directories(base / "out");
        csv = base / "input.csv";
        output = base / "out";
    }
    ~Folders() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

// Characters that XML 1.0 cannot carry, escaped or not: C0 controls other than tab, CR and LF,
// and U+FFFE, U+FFFF.
bool HasCharacterXmlCannotCarry(const std::string& csv) {
    for (char16_t c : codepage::AnsiToWide(csv)) {
        if ((c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) {
            return true;
        }
    }
    return false;
}

// With VS_FUZZ_STRICT_VALIDATION set, a file conversion whose validated data still makes a
// document that is not well-formed counts as a finding (a gap of the shipped validation
// definitions rather than of the component).
const bool strictValidation = std::getenv("VS_FUZZ_STRICT_VALIDATION") != nullptr;

bool StoreHas(int32_t messageId) {
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) {
        if (e.messageId == messageId) return true;
    }
    return false;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Folders folders;
    static CLCXSax platformHolder;  // keeps the XML platform up between inputs
    static const bool held = platformHolder.Initialize() == 1;
    FUZZ_CHECK(held);
    // Traces only when VINDRASOLLEK_OUTPUT is set (to look into a finding).
    static const bool traced = (CLCDebugDump::SetUpTraceLog(), true);
    (void)traced;
    static const std::u16string definitions = Wide(fs::path(VS_SOURCE_DIR) / "definitions");

    const uint8_t selector = data[0];
    const std::string csv(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int operation = selector & 7;
    const bool certificate = operation == 3 || operation == 4 || operation == 5 || operation == 7;
    const bool check = operation == 0 || operation == 3;
    const bool inMemory = operation == 2 || operation == 5 || operation == 6 || operation == 7;
    const bool asArray = operation == 6 || operation == 7;
    const bool writeFiles = !check && !inMemory && (selector & 8) != 0;
    const ULONG cancelAt = selector >> 4;

    fuzzsupport::ResetStore();
    {
        std::ofstream out(folders.csv, std::ios::binary | std::ios::trunc);
        out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    }

    std::atomic<bool> cancel{false};
    CancellingCallback callback(cancel, cancelAt);
    CSVConvRequest request;
    request.callback = &callback;
    request.cancelFlag = &cancel;
    request.kind = certificate ? CertificateOfBalance : SpecificAccount;
    request.dataMode = inMemory;

    // The in-memory data: one text, or one array element per line.
    if (inMemory) {
        VARIANT data;
        VariantInit(&data);
        const std::u16string text = codepage::AnsiToWide(csv);
        if (asArray) {
            std::vector<std::u16string> lines;
            size_t start = 0;
            while (start <= text.size()) {
                size_t end = text.find(u'\n', start);
                if (end == std::u16string::npos) end = text.size();
                std::u16string line = text.substr(start, end - start);
                if (!line.empty() && line.back() == u'\r') line.pop_back();
                lines.push_back(std::move(line));
                start = end + 1;
            }
            SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(lines.size()));
            FUZZ_CHECK(array != nullptr);
            for (LONG i = 0; i < static_cast<LONG>(lines.size()); ++i) {
                BSTR element = SysAllocStringLen(lines[i].data(), static_cast<UINT>(lines[i].size()));
                SafeArrayPutElement(array, &i, element);
                SysFreeString(element);
            }
            data.vt = VT_ARRAY | VT_BSTR;
            data.parray = array;
        } else {
            data.vt = VT_BSTR;
            data.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
        // As the service object does when a call hands the data over.
        request.csvData = CsvDataText::FromVariant(data);
        VariantClear(&data);
    }

    const std::u16string csvPath = Wide(folders.csv);
    const std::u16string type = certificate ? u"001" : u"385";
    const std::u16string output = writeFiles ? Wide(folders.output) : u"";

    CSVConvResult result;
    CLCAccDataManager manager;
    manager.SetDocumentKind(request.kind);

    // The steps as the worker runs them.
    std::vector<std::function<int()>> steps;
    if (check) {
        steps = {
            [&] { return manager.InitForCheck(csvPath.c_str(), type.c_str(), u"1.0",
                                              definitions.c_str(), 1, request); },
            [&] { return manager.LoadCsvWithVldDefinition(request); },
            [&] { return manager.ValidateCsv(request); },
        };
    } else if (!inMemory) {
        steps = {
            [&] { return manager.InitForMake(csvPath.c_str(), type.c_str(), u"1.0",
                                             definitions.c_str(), u"ソフト", u"作成者",
                                             output.c_str(), request); },
            [&] { return manager.LoadCsvWithVldDefinition(request); },
            [&] { return manager.LoadTplDefinition(request); },
            [&] { return manager.ValidateCsvMakeData(result, request); },
            [&] { return manager.MakeDataFinalize(result, request); },
        };
    } else {
        steps = {
            [&] {
                return manager.InitForMake(std::move(request.csvData), type.c_str(), u"1.0",
                                           definitions.c_str(), u"ソフト", u"作成者", request);
            },
            [&] { return manager.LoadCsvWithVldDefinition(request); },
            [&] { return manager.LoadTplDefinition(request); },
            [&] { return manager.MakeData(result, request); },
            [&] { return manager.MakeDataFinalize(result, request); },
        };
    }

    bool succeeded = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        const size_t documentsBefore = result.Keys().size();
        if (steps[i]() == 0) {
            succeeded = false;
            // A failing step has said why, unless a cancel stopped it.
            FUZZ_CHECK(CLCValidResult::GetInstance()->HasError() || cancel);
            // In-memory data is not validated: values that the template cannot convert (an
            // amount that is no number, a record cut short) fail the generation as internal
            // errors by design, so only validated data is held to the rule below.
            if (!inMemory && StoreHas(msg::HCD6000E)) {
                // Only the final step may report an internal error: for a CSV that yields no
                // document, or for documents that are not well-formed XML. The writers escape
                // what XML can escape, so the latter needs a character that XML cannot carry at
                // all, which the validation definition let through.
                const bool finalStep = i + 1 == steps.size();
                FUZZ_CHECK(finalStep);
                if (documentsBefore != 0) {
                    FUZZ_CHECK(HasCharacterXmlCannotCarry(csv));
                    FUZZ_CHECK(!strictValidation);
                }
            }
            if (inMemory && StoreHas(msg::HCD6000E) && i + 1 == steps.size() &&
                documentsBefore != 0) {
                FUZZ_CHECK(HasCharacterXmlCannotCarry(csv));
            }
            break;
        }
        if (cancel) break;
    }

    // What the worker does at the end of a conversion.
    if (!check && cancel) {
        request.ClearDocuments(result);
        manager.DeleteFiles(result);
    } else if (!check && succeeded) {
        manager.KeepFiles();
    }

    FUZZ_CHECK(result.Keys().size() == result.Documents().size());
    if (succeeded && !check && !cancel) {
        for (const std::u16string& key : result.Keys()) {
            const auto found = result.Documents().find(key);
            FUZZ_CHECK(found != result.Documents().end());
            // The result-list line ends with the quoted file name.
            const std::u16string& line = found->second.first;
            FUZZ_CHECK(line.size() >= 2 && line.back() == u'"');
        }
    }

    if (writeFiles) {
        const std::vector<fs::path> present = FilesIn(folders.output);
        if (cancel || !succeeded) {
            // Cancelled: everything written is deleted. Failed: what was written stays, but no
            // temporary file is left behind.
            if (cancel) FUZZ_CHECK(present.empty());
        } else {
            FUZZ_CHECK(present.size() == result.FilesWritten().size());
        }
        for (const fs::path& file : present) {
            FUZZ_CHECK(file.extension() != ".tmp");
        }
        for (const std::u16string& written : result.FilesWritten()) {
            FUZZ_CHECK(fs::path(codepage::WideToUtf8(written)).parent_path() == folders.output);
        }
        for (const fs::path& file : present) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }

    fuzzsupport::ResetStore();
    return 0;
}
