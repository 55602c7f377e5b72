// The command-line host: checks and converts a CSV file through the component exactly as a desktop
// host would, by loading the library at run time and going through its class factory.

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CancelSignals.h"
#include "ColumnLabels.h"
#include "CommandLineHelp.h"
#include "ComponentLoader.h"
#include "CsvCells.h"
#include "CsvInput.h"
#include "CsvReadBack.h"
#include "DetailText.h"
#include "DocumentView.h"
#include "EncodingHint.h"
#include "Finding.h"
#include "FindingsReport.h"
#include "HostCallback.h"
#include "HostPlatform.h"
#include "ProgressBar.h"
#include "Utf8Path.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/Bstr.h"
#include "platform/CodePage.h"
#include "platform/ComPtr.h"
#include "platform/OleText.h"
#include "platform/OwnedBstr.h"
#include "platform/Variant.h"
#include "service/CAICsvConvXML.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A cancelled operation exits with this plus the number of the signal that cancelled it.
constexpr int kExitSignalBase = 128;

// An argument of the component's calls from UTF-8 text; null when the option was left out.
OwnedBstr BstrOf(const std::optional<std::string>& utf8) {
    return utf8 ? OwnedBstr(codepage::Utf8ToWide(*utf8)) : OwnedBstr();
}

std::string Utf8Of(const OwnedBstr& text) { return codepage::WideToUtf8(text.view()); }

enum class Command { Check, Convert, ConvertData, Register, Unregister, Messages, Show };

struct Options {
    Command command = Command::Messages;
    std::string kind;
    std::optional<std::string> type, version, definitions, software, creator, output;
    std::string csvFile;
    bool json = false;
    bool strict = false;
    bool singleText = false;
    bool user = false;
    std::optional<std::string> html;    // show: the page to write instead of printing text
    std::optional<std::string> report;  // the findings page to write beside the usual output
    size_t reportRows = 2000;           // findings in the page's table (the CSV has them all)
};

bool IsConversion(Command command) {
    return command == Command::Convert || command == Command::ConvertData;
}

std::string HresultName(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case E_FAIL:
            return "E_FAIL";
        case E_POINTER:
            return "E_POINTER";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
            return text;
        }
    }
}

// Calls visit(line) for each line of Shift-JIS text cut at CR LF, LF or CR; the one empty piece a
// final line end leaves is dropped.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        visit(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) visit(text.substr(start));
}

// Builds the VARIANT of CSV data that convert-data passes: an array of lines with lower bound 0,
// or with --single-text one string.
bool MakeCsvData(const Options& options, std::string& bytes, VARIANT& data, std::string& error) {
    if (!ReadCsvInput(options.csvFile, bytes, error)) return false;
    if (options.singleText) {
        const std::u16string wide = codepage::AnsiToWide(bytes);
        data.vt = VT_BSTR;
        data.bstrVal = SysAllocStringLen(AsOle(wide.data()), static_cast<UINT>(wide.size()));
        return true;
    }
    // The lines are counted first and then made straight into the array: a file of bare line
    // ends has as many lines as bytes, and nothing more than the array is kept per line.
    size_t count = 0;
    ForEachLine(bytes, [&count](std::string_view) { ++count; });
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(count));
    if (array == nullptr) {
        error = "cannot allocate the array of CSV lines";
        return false;
    }
    data.vt = VT_ARRAY | VT_BSTR;
    data.parray = array;
    // Each line's string is made once and handed to the array, which owns it from then on. An
    // empty line stays a null string, which COM reads as the empty string.
    BSTR* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) {
        error = "cannot fill the array of CSV lines";
        return false;
    }
    std::u16string wide;
    size_t index = 0;
    bool allocated = true;
    ForEachLine(bytes, [&](std::string_view line) {
        const size_t at = index++;
        if (line.empty() || !allocated) return;
        wide.clear();
        codepage::AppendAnsiToWide(line, wide);
        elements[at] = SysAllocStringLen(AsOle(wide.data()), static_cast<UINT>(wide.size()));
        allocated = elements[at] != nullptr;
    });
    SafeArrayUnaccessData(array);
    if (!allocated) {
        error = "cannot allocate the CSV lines";
        return false;
    }
    return true;
}

// Starts the long operation the command names; the synchronous HRESULT.
HRESULT StartOperation(CAICsvConvXML* object, const Options& o, IBindStatusCallback* callback,
                       VARIANT& csvData) {
    const bool specific = o.kind == "specific-account";
    const OwnedBstr path = BstrOf(o.csvFile), type = BstrOf(o.type), version = BstrOf(o.version),
                    folder = BstrOf(o.definitions), software = BstrOf(o.software),
                    creator = BstrOf(o.creator), output = BstrOf(o.output);
    switch (o.command) {
        case Command::Check:
            return specific ? object->CsvCheckToSpecificAccount(
                                  path.get(), type.get(), version.get(), folder.get(), callback)
                            : object->CsvCheckToCertificateOfBalance(
                                  path.get(), type.get(), version.get(), folder.get(), callback);
        case Command::Convert:
            return specific ? object->CsvConvToSpecificAccount(
                                  path.get(), type.get(), version.get(), folder.get(),
                                  software.get(), creator.get(), output.get(), callback)
                            : object->CsvConvToCertificateOfBalance(
                                  path.get(), type.get(), version.get(), folder.get(),
                                  software.get(), creator.get(), output.get(), callback);
        case Command::ConvertData:
            return specific ? object->CsvConvToSpecificAccountData(
                                  csvData, type.get(), version.get(), folder.get(), software.get(),
                                  creator.get(), callback)
                            : object->CsvConvToCertificateOfBalanceData(
                                  csvData, type.get(), version.get(), folder.get(), software.get(),
                                  creator.get(), callback);
        default:
            return E_FAIL;
    }
}

// Waits for OnStopBinding; a cancelling signal on the way (Ctrl-C, SIGTERM, SIGHUP) asks the
// component to cancel, once. `cancelSignal` is that signal, or 0 when the host did not cancel.
HRESULT WaitForOutcome(CAICsvConvXML* object, HostCallback& callback, int& cancelSignal) {
    cancelSignal = 0;
    while (!callback.WaitForStop(std::chrono::milliseconds(50))) {
        if (cancelSignal == 0 && cancelsignals::Received() != 0) {
            cancelSignal = cancelsignals::Received();
            object->SetCancel();
        }
    }
    return callback.Outcome();
}

// The component's worker may still be returning from OnStopBinding: the process does not end
// under it. DllCanUnloadNow says when nothing of the component runs any more.
void WaitUntilUnused(const ComponentLoader& loader) {
    auto canUnloadNow = loader.CanUnloadNow();
    if (canUnloadNow == nullptr) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (canUnloadNow() != S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Document {
    std::string csv;
    std::string xml;
};

// Iterates over the documents as every host does. Their texts are kept only when they are
// printed (`--json`); the text output shows how many there are, so the others stay empty.
std::vector<Document> ReadDocuments(CAICsvConvXML* object, bool keepTexts) {
    std::vector<Document> documents;
    for (bool first = true;; first = false) {
        OwnedBstr csv, xml;
        const HRESULT hr =
            first ? object->GetFirst(csv.out(), xml.out()) : object->GetNext(csv.out(), xml.out());
        if (FAILED(hr)) break;
        if (SysStringLen(csv.get()) == 0 && SysStringLen(xml.get()) == 0) break;
        documents.push_back(keepTexts ? Document{Utf8Of(csv), Utf8Of(xml)} : Document{});
    }
    return documents;
}

// Counts the entries that a folder gains from now on: the files a conversion writes into its
// output folder (their temporary names first, then the final ones).
ProgressBar::FileCount NewEntryCounter(const std::string& folder) {
    const auto count = [folder] {
        std::error_code error;
        size_t entries = 0;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            ++entries;
        }
        return entries;
    };
    return [count, before = count()] {
        const size_t now = count();
        return now > before ? now - before : 0;
    };
}

// Where the labels and values of findings come from: the definitions folder and the CSV bytes.
FindingSources FindingSourcesOf(const Options& o, CsvReadBack& csv) {
    return FindingSources{o.kind, o.type.value_or(""), o.version.value_or(""),
                          o.definitions.value_or(""),
                          [&csv](size_t most) { return csv.AtLeast(most); }};
}

// The notes that help a person act on the outcome; they are no findings of the component.
std::vector<std::string> Hints(const Options& o, CsvReadBack& csv, int cancelSignal) {
    // The start of a file shows its encoding well enough.
    constexpr size_t kEncodingSample = 65536;
    std::vector<std::string> hints;
    if (cancelSignal != 0) return hints;
    if (std::string encoding = EncodingHint(csv.Start(kEncodingSample), o.csvFile);
        !encoding.empty()) {
        hints.push_back(std::move(encoding));
    }
    if (o.command == Command::Convert && (!o.output || o.output->empty())) {
        hints.push_back(
            "nothing was written to disk: convert writes the documents into the folder that "
            "--output names");
    }
    return hints;
}

std::string CommandName(Command command) {
    switch (command) {
        case Command::Check:
            return "check";
        case Command::Convert:
            return "convert";
        default:
            return "convert-data";
    }
}

void PrintText(const Options& o, HRESULT outcome, const std::vector<Finding>& items,
               const std::vector<Document>& documents, int cancelSignal,
               const std::vector<std::string>& hints) {
    int errors = 0, warnings = 0;
    // The lines go out in blocks: a worst-case file gives 100,000 of them.
    constexpr size_t kBlock = 64 * 1024;
    std::string block;
    block.reserve(kBlock + 1024);
    for (const auto& item : items) {
        (item.warning ? warnings : errors)++;
        AppendFindingLine(item, block);
        block += '\n';
        if (block.size() >= kBlock) {
            std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    std::cout.write(block.data(), static_cast<std::streamsize>(block.size()));
    std::cout << CommandName(o.command) << ": " << HresultName(outcome) << ", " << errors
              << " error(s), " << warnings << " warning(s)";
    if (IsConversion(o.command)) {
        std::cout << ", " << documents.size() << " document(s)";
        const bool wroteFiles = o.command == Command::Convert && o.output && !o.output->empty() &&
                                SUCCEEDED(outcome) && !documents.empty() && cancelSignal == 0;
        if (wroteFiles)
            std::cout << ", " << documents.size() + 1 << " file(s) written to " << *o.output;
    }
    if (cancelSignal != 0) std::cout << ", cancelled by " << cancelsignals::Name(cancelSignal);
    // Said only where the warnings are what fails the run.
    if (o.strict && warnings > 0 && SUCCEEDED(outcome) && cancelSignal == 0)
        std::cout << ", warnings fail the run (--strict)";
    std::cout << '\n';
    // Hints are for a person at a terminal; a script reading the output gets exactly the above.
    if (isatty(STDERR_FILENO)) {
        std::cout.flush();
        for (const std::string& hint : hints) std::cerr << "hint: " << hint << '\n';
    }
}

// A finding as JSON: the keys of the contract, then what the host adds where it applies.
nlohmann::ordered_json FindingJson(const Finding& item) {
    nlohmann::ordered_json out = {{"row", item.row},
                                  {"column", item.column},
                                  {"code", item.code},
                                  {"warning", item.warning},
                                  {"message", item.message.str()}};
    if (!item.columnLabel.empty()) out["column_name"] = item.columnLabel.str();
    if (item.value) out["value"] = item.value->str();
    if (!item.argument.empty()) out["argument"] = item.argument;
    return out;
}

void PrintJson(const Options& o, HRESULT outcome, const std::string& detail,
               const std::vector<Finding>& items, const std::vector<Document>& documents,
               bool cancelled, const std::vector<std::string>& hints) {
    nlohmann::ordered_json out;
    out["hresult"] = HresultName(outcome);
    out["detail"] = detail;
    out["errors"] = nlohmann::json::array();
    for (const auto& item : items) out["errors"].push_back(FindingJson(item));
    if (IsConversion(o.command)) {
        out["documents"] = nlohmann::json::array();
        for (const auto& document : documents)
            out["documents"].push_back({{"csv", document.csv}, {"xml", document.xml}});
    }
    out["cancelled"] = cancelled;
    if (!hints.empty()) out["hints"] = hints;
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// The form a run served: the one its documents name, else the one the CSV's first line tells.
std::string FormOf(const Options& o, const std::vector<Document>& documents, CsvReadBack& csv) {
    for (const auto& document : documents) {
        const size_t start = document.xml.find("?>");
        const size_t open = document.xml.find('<', start == std::string::npos ? 0 : start + 2);
        if (open == std::string::npos) continue;
        const size_t end = document.xml.find_first_of(" >", open);
        return document.xml.substr(open + 1, end == std::string::npos ? 0 : end - open - 1);
    }
    // A record is far shorter than this.
    constexpr size_t kFirstLineSample = 1 << 20;
    return ColumnLabels::FormId(o.kind, o.type.value_or(""),
                                CsvCells(csv.Start(kFirstLineSample), {}).FirstLineFields());
}

// Writes the findings page that --report names; false (with a message) when it cannot.
bool WriteReport(const Options& o, HRESULT outcome, long records, int cancelSignal,
                 const std::vector<Finding>& items, const std::vector<Document>& documents,
                 CsvReadBack& csv) {
    FindingsReport::Summary summary;
    summary.command = CommandName(o.command);
    summary.kind = o.kind;
    summary.form = FormOf(o, documents, csv);
    summary.version = o.version.value_or("");
    summary.file = o.csvFile;
    summary.records = records;
    summary.outcome = HresultName(outcome);
    if (cancelSignal != 0) summary.cancelledBy = cancelsignals::Name(cancelSignal);
    std::vector<FindingsReport::Document> listed;
    for (const auto& document : documents) listed.push_back({document.csv, document.xml});
    // The views come from the definitions folder of the run when it has them.
    std::string views = o.definitions.value_or("");
    if (views.empty() ||
        !std::filesystem::exists(std::filesystem::path(views) /
                                 (summary.form + "_" + summary.version + "_view.xsl")))
        views = DefaultDefinitionsFolder();
    FindingsReport report(*o.report, o.reportRows);
    if (report.Write(summary, items, listed, views)) return true;
    std::cerr << "vindrasollek: " << report.Error() << '\n';
    return false;
}

int RunOperation(ComponentLoader& loader, const Options& o) {
    auto getClassObject = loader.GetClassObject();
    if (getClassObject == nullptr) {
        std::cerr << "vindrasollek: the library exports no DllGetClassObject\n";
        return kExitFailure;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_CACCsvConvXML, IID_IClassFactory, factory.out());
    if (FAILED(hr) || !factory) {
        std::cerr << "vindrasollek: DllGetClassObject failed: " << HresultName(hr) << '\n';
        return kExitFailure;
    }
    ComPtr<CAICsvConvXML> object;
    hr = factory->CreateInstance(nullptr, IID_CAICsvConvXML, object.out());
    factory.Reset();
    if (FAILED(hr) || !object) {
        std::cerr << "vindrasollek: CreateInstance failed: " << HresultName(hr) << '\n';
        return kExitFailure;
    }

    VARIANT csvData;
    VariantInit(&csvData);
    // The bytes convert-data passed, kept for the values of findings' cells and the hints.
    std::optional<std::string> csvBytes;
    if (o.command == Command::ConvertData) {
        std::string error;
        csvBytes.emplace();
        if (!MakeCsvData(o, *csvBytes, csvData, error)) {
            std::cerr << "vindrasollek: " << error << '\n';
            VariantClear(&csvData);
            return kExitFailure;
        }
    }

    // From here on a signal cancels what the component does instead of ending the host under
    // it. The component's threads start with the signals blocked and leave them to this one.
    cancelsignals::Catch();
    std::optional<ProgressBar> progress;
    if (!o.json && isatty(STDERR_FILENO)) {
        const bool writesFiles = o.command == Command::Convert && o.output && !o.output->empty();
        progress.emplace(ProgressBar::StyleFor(std::getenv("TERM")),
                         o.command == Command::Check ? "checking" : "converting", writesFiles,
                         writesFiles ? NewEntryCounter(*o.output) : nullptr);
    }
    HostCallback callback(progress ? &*progress : nullptr);
    HRESULT outcome = E_FAIL;
    {
        cancelsignals::BlockedOnThisThread blocked;
        outcome = StartOperation(object.get(), o, &callback, csvData);
    }
    VariantClear(&csvData);  // the component keeps its own copy
#if defined(__GLIBC__)
    // The lines were many small blocks of this thread's heap, which the operation's worker does
    // not reuse (it allocates from a heap of its own): they go back to the system instead of
    // staying in the process for the whole operation.
    if (o.command == Command::ConvertData) malloc_trim(0);
#endif
    int cancelSignal = 0;
    if (SUCCEEDED(outcome)) outcome = WaitForOutcome(object.get(), callback, cancelSignal);

    OwnedBstr detail;
    object->GetError(detail.out());
    const std::string detailText = Utf8Of(detail);
    std::vector<Document> documents;
    if (IsConversion(o.command)) documents = ReadDocuments(object.get(), o.json || o.report);
    object.Reset();
    WaitUntilUnused(loader);
    if (progress) progress->Clear();

    std::vector<Finding> items = ParseDetailText(detailText);
    CsvReadBack csv(o.csvFile, std::move(csvBytes));
    AddFindingDetails(items, FindingSourcesOf(o, csv));
    const std::vector<std::string> hints = Hints(o, csv, cancelSignal);
    if (o.json)
        PrintJson(o, outcome, detailText, items, documents, cancelSignal != 0, hints);
    else
        PrintText(o, outcome, items, documents, cancelSignal, hints);
    if (o.report &&
        !WriteReport(o, outcome, callback.Records(), cancelSignal, items, documents, csv))
        return kExitFailure;
    // A cancelled run says so whatever its outcome, so that it is never taken for a clean one.
    if (cancelSignal != 0) return kExitSignalBase + cancelSignal;
    if (outcome != S_OK && outcome != S_FALSE) return kExitFailure;
    const bool warned =
        std::any_of(items.begin(), items.end(), [](const Finding& item) { return item.warning; });
    return o.strict && warned ? kExitFailure : kExitSuccess;
}

int RunRegistration(ComponentLoader& loader, const Options& o) {
    HRESULT hr = E_FAIL;
    const bool registering = o.command == Command::Register;
    if (o.user) {
        auto install = loader.Install();
        if (install != nullptr) hr = install(registering ? TRUE : FALSE, AsOle(u"user"));
    } else {
        auto entry = registering ? loader.RegisterServer() : loader.UnregisterServer();
        if (entry != nullptr) hr = entry();
    }
    std::cout << (registering ? "register" : "unregister") << (o.user ? " (user)" : "") << ": "
              << HresultName(hr) << '\n';
    return SUCCEEDED(hr) ? kExitSuccess : kExitFailure;
}

int ListMessages(bool json) {
    if (json) {
        nlohmann::ordered_json out = nlohmann::json::array();
        for (const MessageEntry& entry : MessageTable) {
            out.push_back({{"id", entry.id},
                           {"code", codepage::WideToUtf8(entry.code)},
                           {"text", codepage::WideToUtf8(entry.text)}});
        }
        std::cout << out.dump(2) << '\n';
        return kExitSuccess;
    }
    for (const MessageEntry& entry : MessageTable) {
        std::cout << entry.id << '\t' << codepage::WideToUtf8(entry.code) << '\t'
                  << codepage::WideToUtf8(entry.text) << '\n';
    }
    return kExitSuccess;
}

// Prints a produced document as labelled text, or writes its readable page with --html.
int ShowDocument(const Options& o) {
    std::string xml, error;
    if (!ReadCsvInput(o.csvFile, xml, error)) {
        std::cerr << "vindrasollek: " << error << '\n';
        return kExitFailure;
    }
    DocumentView view;
    if (!view.Render(xml, o.definitions ? *o.definitions : DefaultDefinitionsFolder())) {
        std::cerr << "vindrasollek: " << o.csvFile << ": " << view.Error() << '\n';
        return kExitFailure;
    }
    if (!o.html) {
        std::cout << view.Text();
        return kExitSuccess;
    }
    std::ofstream page(Utf8Path(*o.html), std::ios::binary | std::ios::trunc);
    page << view.Html();
    page.close();
    if (!page) {
        std::cerr << "vindrasollek: cannot write " << *o.html << '\n';
        return kExitFailure;
    }
    return kExitSuccess;
}

// Adds an option whose absence is told apart from an empty value.
void AddNullableOption(CLI::App* app, const std::string& name, std::optional<std::string>& target,
                       const std::string& description) {
    app->add_option_function<std::string>(
        name, [&target](const std::string& value) { target = value; }, description);
}

void AddOperationOptions(CLI::App* app, Options& o, bool conversion, bool file) {
    app->add_option("--kind", o.kind, "specific-account or certificate-of-balance")
        ->required()
        ->check(CLI::IsMember({"specific-account", "certificate-of-balance"}));
    AddNullableOption(app, "--type", o.type, "statutory or certificate type code (385, 001)");
    AddNullableOption(app, "--version", o.version, "form version, e.g. 1.0");
    AddNullableOption(app, "--definitions", o.definitions, "folder of the definition files");
    if (conversion) {
        AddNullableOption(app, "--software", o.software, "name of the creating software");
        AddNullableOption(app, "--creator", o.creator, "creator name");
    }
    if (conversion && file) AddNullableOption(app, "--output", o.output, "output folder");
    app->add_flag("--json", o.json, "print one JSON object");
    AddNullableOption(app, "--report", o.report,
                      "also write the findings as an HTML page (and FILE.findings.csv beside it)");
    app->add_option("--report-rows", o.reportRows, "findings in the page's table (default 2000)")
        ->check(CLI::PositiveNumber);
    app->add_flag("--strict", o.strict, "warnings fail the run (exit status 1)");
    app->add_option("CSV_FILE", o.csvFile, "the CSV file (Shift-JIS)")->required();
}

}  // namespace

int main(int argc, char** argv) {
    hostplatform::Arguments arguments(argc, argv);
    hostplatform::PrepareConsole();
    CLI::App app{"Checks and converts CSV files into XML deduction-certificate documents",
                 "vindrasollek"};
    app.set_version_flag("--version", std::string("vindrasollek ") + VS_VERSION);
    app.require_subcommand(1);
    Options o;

    auto* check = app.add_subcommand("check", "check a CSV file");
    AddOperationOptions(check, o, false, true);
    auto* convert = app.add_subcommand("convert", "convert a CSV file into XML files");
    AddOperationOptions(convert, o, true, true);
    auto* convertData =
        app.add_subcommand("convert-data", "convert CSV lines in memory and print the documents");
    AddOperationOptions(convertData, o, true, false);
    convertData->add_flag("--single-text", o.singleText, "pass the whole text as one string");
    auto* registerCommand = app.add_subcommand("register", "register the component");
    registerCommand->add_flag("--user", o.user, "register for the current user only");
    auto* unregisterCommand = app.add_subcommand("unregister", "unregister the component");
    unregisterCommand->add_flag("--user", o.user, "unregister for the current user only");
    auto* messages = app.add_subcommand("messages", "list the message catalogue");
    messages->add_flag("--json", o.json, "print JSON");
    auto* show = app.add_subcommand("show", "print a produced document as labelled text");
    AddNullableOption(show, "--definitions", o.definitions,
                      "folder of the definition files and views (default: the shipped ones)");
    AddNullableOption(show, "--html", o.html, "write the readable page to this file instead");
    show->add_option("DOC_XML", o.csvFile, "a produced XML document (- for standard input)")
        ->required();

    app.footer(HelpFooter(""));
    for (CLI::App* command : app.get_subcommands({}))
        command->footer(HelpFooter(command->get_name()));

    try {
        app.parse(arguments.Count(), arguments.Values());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << UsageMessage(app, std::vector<std::string>(argv + 1, argv + argc), e);
        return kExitUsage;
    }

    if (*check) o.command = Command::Check;
    if (*convert) o.command = Command::Convert;
    if (*convertData) o.command = Command::ConvertData;
    if (*registerCommand) o.command = Command::Register;
    if (*unregisterCommand) o.command = Command::Unregister;
    if (*messages) return ListMessages(o.json);
    if (*show) return ShowDocument(o);

    ComponentLoader loader;
    if (!loader.Load()) {
        std::cerr << "vindrasollek: " << loader.Error() << '\n';
        return kExitFailure;
    }
    if (o.command == Command::Register || o.command == Command::Unregister)
        return RunRegistration(loader, o);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = kExitFailure;
    try {
        status = RunOperation(loader, o);
    } catch (const std::bad_alloc&) {
        std::cerr << "vindrasollek: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "vindrasollek: " << e.what() << '\n';
    }
    CoUninitialize();
    return status;
}
