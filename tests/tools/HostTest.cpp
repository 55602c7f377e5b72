// The command-line host, run as a process: its commands, JSON output, exit statuses, usage errors,
// inputs it cannot read, registration and cancelling signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "tools/ToolsTestSupport.h"

// The test process's own environment, copied into each child. RunOptions::env overrides single
// variables of it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// Ordered: the tests check the order of the keys as well.
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using support::TempDir;
using toolstest::Count;

const fs::path kSource = VS_SOURCE_DIR;
const std::string kDefinitions = (kSource / "definitions").string();

// The status follows the shell convention: the exit code when the host exits, 128 plus the signal
// number when a signal ends it. json() parses without throwing and records a failure unless stdout
// is exactly one JSON value. In that case it returns a discarded value, and callers check
// is_object before they index it.
struct HostRun {
    int status = -1;      // exit status, or 128 + signal
    bool killed = false;  // ended by a signal rather than by exiting
    std::string out;
    std::string err;
    Json json() const {
        Json parsed = Json::parse(out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << "stdout is not one JSON value:\n" << out;
        return parsed;
    }
};

// Options of one run of the host.
struct RunOptions {
    std::map<std::string, std::string> env;  // set or replaced in the child's environment
    std::string input;                       // standard input
    int stdinFd = -1;                        // standard input instead of `input`, when set
    bool terminalStderr = false;             // standard error a terminal instead of a pipe
    // Called with the child's pid while it runs; returns when it has done its part.
    std::function<void(pid_t)> whileRunning;
};

// A pseudo-terminal as a pair like a pipe's: [0] the side read, [1] the terminal the child
// writes to. Raw, so that the bytes read are the bytes written.
bool OpenTerminal(int ends[2]) {
    // O_NOCTTY keeps the test from taking the new terminal as its controlling terminal. grantpt
    // and unlockpt are needed before the terminal side can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    termios mode{};
    tcgetattr(terminal, &mode);
    // Raw mode turns off echo and the conversion of "\n" to "\r\n", so the bytes read from the
    // master are the bytes the host wrote.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    // Like pipe2's pair, [0] is read by the test and [1] becomes the child's standard error.
    ends[0] = master;
    ends[1] = terminal;
    return true;
}

// Runs the host with `args`, feeding `input` and collecting both output streams.
HostRun RunHost(const std::vector<std::string>& args, const RunOptions& options = {}) {
    // Variables named in options.env are dropped from the copy and then added back with their new
    // values, so each name appears only once in the child's environment.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (options.env.count(name) == 0) environment.push_back(text);
    }
    for (const auto& [name, value] : options.env) environment.push_back(name + "=" + value);
    // The program path is argv[0]. The pointers refer to `args` and `environment`, which outlive
    // execve. execve takes char*, hence the const_cast.
    std::vector<char*> argv{const_cast<char*>(VS_HOST_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Every descriptor is close-on-exec, so the host keeps only what dup2 places on 0, 1 and 2
    // (dup2 clears the flag on the new descriptor). The pipes' other copies then close at exec,
    // and EOF arrives when the host ends.
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
        (options.terminalStderr ? !OpenTerminal(err) : pipe2(err, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    // The child only resets signals, moves descriptors into place and calls execve.
    const pid_t pid = fork();
    if (pid == 0) {
        // The host decides itself what the cancelling signals do, from their default.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        dup2(options.stdinFd >= 0 ? options.stdinFd : in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(VS_HOST_PROGRAM, argv.data(), envp.data());
        // 127 means the host could not be started, as in a shell. _exit skips the exit handlers
        // the child inherited from the test process.
        _exit(127);
    }
    // The parent closes the child's ends of the pipes. Otherwise its own copies would keep them
    // open: the reads below would never see EOF, and the host would never see the end of standard
    // input.
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // The input is written on its own thread while the outputs are read. If all the input were
    // written first, a host that fills its stdout pipe while the input pipe is full would deadlock
    // with the test. Closing the write end gives the host EOF.
    std::thread feeder([fd = in[1], &input = options.input] {
        size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    });
    std::thread actor;
    // whileRunning runs alongside the reads so that it can watch the host and signal it while it
    // runs.
    if (options.whileRunning) actor = std::thread(options.whileRunning, pid);

    HostRun run;
    // Both streams are polled until both reach EOF. Reading one stream to its end first could
    // block while the host waits on the other, full pipe.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed stream is marked with fd -1, which poll skips and which the loop here skips
            // too.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // The host is reaped only after both outputs are closed. WTERMSIG gives, for example, 2 for
    // SIGINT, and so status 130.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.killed = !WIFEXITED(status);
    // The actor is joined after waitpid. It may still be waiting for the host to end, or be about
    // to signal it.
    feeder.join();
    if (actor.joinable()) actor.join();
    return run;
}

std::string Sample(const std::string& name) { return (kSource / "samples" / name).string(); }

// The items of an expected-findings file: "00002-044-HCD6137E<TAB>note" per line.
std::vector<std::string> ExpectedItems(const std::string& name) {
    std::vector<std::string> items;
    std::istringstream lines(support::ReadBytes(kSource / "samples" / name));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) items.push_back(line.substr(0, line.find('\t')));
    }
    return items;
}

// Json is ordered_json, so the keys come out in the order the host wrote them.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// For example, ("check", "specific-account", "x.csv") gives: check --kind specific-account --type
// 385 --version 1.0 --definitions <definitions> --json x.csv. Certificates use type 001, and
// --software soft is added for every command but check. The extra options go before --json, and
// the CSV file is always last.
std::vector<std::string> OperationArgs(const std::string& command, const std::string& kind,
                                       const std::string& csv,
                                       std::vector<std::string> extra = {}) {
    const bool certificate = kind == "certificate-of-balance";
    std::vector<std::string> args = {
        command, "--kind",        kind,        "--type", certificate ? "001" : "385", "--version",
        "1.0",   "--definitions", kDefinitions};
    if (command != "check") args.insert(args.end(), {"--software", "soft"});
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--json");
    args.push_back(csv);
    return args;
}

// Record 4 of the faulty report sample without its one error (column 142), written into
// `folder`: a file with warnings only (00001-010-HCD6111W, 00001-076-HCD6132W).
fs::path WarningsOnlyFile(const fs::path& folder) {
    const fs::path warningsOnly = folder / "warnings.csv";
    std::istringstream lines(support::ReadBytes(Sample("TEG203_errors.csv")));
    std::string line;
    // The fourth line of the sample is read.
    for (int i = 0; i < 4; ++i) std::getline(lines, line);
    // The CR is taken off here and written back below, so the search for column 142 doesn't see
    // it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = 0;
    // Each step moves past one comma. After 141 commas, `start` is the first byte of field 142.
    for (int column = 1; column < 142; ++column) start = line.find(',', start) + 1;
    // Only the field's text is erased and its commas stay, so the record keeps its column count,
    // with field 142 empty.
    line.erase(start, line.find(',', start) - start);
    std::ofstream(warningsOnly, std::ios::binary) << line << "\r\n";
    return warningsOnly;
}

}  // namespace

// S_OK and S_FALSE (warnings only) exit 0, and E_FAIL exits 1. A missing file is reported as a
// finding on argument 1 (row 99999, column 1) rather than as a read error.
TEST(Host, ChecksASampleAndReportsItsFindingsAsJson) {
    TempDir work;
    const fs::path warningsOnly = WarningsOnlyFile(work.path());

    const struct {
        const char* name;
        std::string kind;
        std::string csv;
        std::string hresult;
        int status;
        std::vector<std::string> items;
    } cases[] = {
        {"valid certificates", "certificate-of-balance", Sample("TEG900_valid.csv"), "S_OK", 0, {}},
        {"valid reports", "specific-account", Sample("TEG203_valid.csv"), "S_OK", 0, {}},
        {"faulty certificates", "certificate-of-balance", Sample("TEG900_errors.csv"), "E_FAIL", 1,
         ExpectedItems("TEG900_errors.expected")},
        {"faulty reports", "specific-account", Sample("TEG204_errors.csv"), "E_FAIL", 1,
         ExpectedItems("TEG204_errors.expected")},
        {"warnings only",
         "specific-account",
         warningsOnly.string(),
         "S_FALSE",
         0,
         {"00001-010-HCD6111W", "00001-076-HCD6132W"}},
        {"no such file",
         "specific-account",
         "/nonexistent/x.csv",
         "E_FAIL",
         1,
         {"99999-001-HCD6013E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = RunHost(OperationArgs("check", c.kind, c.csv));
        EXPECT_EQ(run.status, c.status) << run.err;
        const Json json = run.json();
        ASSERT_TRUE(json.is_object());
        // The keys must appear in exactly this order, and "cancelled" must be false for a run that
        // ran to its end.
        EXPECT_EQ(Keys(json),
                  (std::vector<std::string>{"hresult", "detail", "errors", "cancelled"}));
        EXPECT_EQ(json.value("cancelled", Json()), false);
        EXPECT_EQ(json["hresult"], c.hresult);

        std::string detail;
        // The expected detail is the items joined by commas, or empty when there are none.
        for (const std::string& item : c.items) detail += (detail.empty() ? "" : ",") + item;
        EXPECT_EQ(json["detail"], detail);
        ASSERT_EQ(json["errors"].size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Json& error = json["errors"][i];
            // The keys of the contract, then what the host adds: the label and value of a
            // cell (the shipped definitions label every column), the option of an argument.
            const int row = std::stoi(c.items[i].substr(0, 5));
            const int column = std::stoi(c.items[i].substr(6, 3));
            std::vector<std::string> keys = {"row", "column", "code", "warning", "message"};
            // Row 99999 marks an argument finding, which adds "argument". Only a finding on a
            // cell, with row and column above 0, adds a label and value. A whole-row or whole-file
            // finding adds neither.
            if (row == 99999) {
                keys.push_back("argument");
            } else if (row > 0 && column > 0) {
                keys.insert(keys.end(), {"column_name", "value"});
            }
            EXPECT_EQ(Keys(error), keys);
            EXPECT_EQ(error["row"], row);
            EXPECT_EQ(error["column"], column);
            const std::string code = c.items[i].substr(10);
            EXPECT_EQ(error["code"], code);
            EXPECT_EQ(error["warning"], code.back() == 'W');
            EXPECT_FALSE(error["message"].get<std::string>().empty());
        }
    }
}

// convert writes one XML file per document plus a result list into --output. Each document's XML
// starts with a stylesheet processing instruction.
TEST(Host, ConvertsAFileAndTheSameLinesInMemory) {
    TempDir output;
    const std::string csv = Sample("TEG900_valid.csv");
    const HostRun file =
        RunHost(OperationArgs("convert", "certificate-of-balance", csv,
                              {"--creator", "", "--output", output.path().string()}));
    ASSERT_EQ(file.status, 0) << file.err;
    const Json converted = file.json();
    EXPECT_EQ(Keys(converted),
              (std::vector<std::string>{"hresult", "detail", "errors", "documents", "cancelled"}));
    EXPECT_EQ(converted["hresult"], "S_OK");
    const Json& documents = converted["documents"];
    ASSERT_FALSE(documents.empty());
    for (const Json& document : documents) {
        EXPECT_EQ(Keys(document), (std::vector<std::string>{"csv", "xml"}));
        EXPECT_EQ(document["xml"].get<std::string>().rfind("<?xml-stylesheet", 0), 0u);
    }
    // One XML file per document and the result list.
    EXPECT_EQ(output.Files().size(), documents.size() + 1);

    // The same records, read from a file or standard input, as lines or as one text.
    const std::string bytes = support::ReadBytes(csv);
    const struct {
        const char* name;
        std::vector<std::string> extra;
        std::string file;
        std::string input;
    } inMemory[] = {
        {"lines", {}, csv, ""},
        {"single text", {"--single-text"}, csv, ""},
        {"standard input", {}, "-", bytes},
    };
    // convert-data converts in memory. "-" reads the CSV from standard input. Each run must
    // produce the same CSV lines, in the same order, as the file conversion.
    for (const auto& c : inMemory) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.input = c.input;
        const HostRun run = RunHost(
            OperationArgs("convert-data", "certificate-of-balance", c.file, c.extra), options);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json json = run.json();
        EXPECT_EQ(json["hresult"], "S_OK");
        ASSERT_EQ(json["documents"].size(), documents.size());
        for (size_t i = 0; i < documents.size(); ++i) {
            EXPECT_EQ(json["documents"][i]["csv"], documents[i]["csv"]);
        }
    }
}

TEST(Host, PassesLeftOutOptionsToTheComponentAsNull) {
    // Without --definitions the component finds the property folder missing (column 4), and
    // without --software a conversion fails on the software name (column 5).
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string detail;
        std::string line;
    } cases[] = {
        {"check",
         {"check", "--kind", "specific-account", "--type", "385", "--version", "1.0",
          Sample("TEG203_valid.csv")},
         "99999-004-HCD6011E",
         "argument --definitions: HCD6011E "},
        {"convert-data",
         {"convert-data", "--kind", "certificate-of-balance", "--type", "001", "--version", "1.0",
          "--definitions", kDefinitions, Sample("TEG900_valid.csv")},
         "99999-005-HCD6031E",
         "argument --software: HCD6031E "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> jsonArgs = c.args;
        // --json goes before the last argument, because the CSV file must stay last.
        jsonArgs.insert(jsonArgs.end() - 1, "--json");
        const HostRun json = RunHost(jsonArgs);
        EXPECT_EQ(json.status, 1) << json.err;
        EXPECT_EQ(json.json()["hresult"], "E_FAIL");
        EXPECT_EQ(json.json()["detail"], c.detail);

        // Without --json: one line per item, then the summary.
        const HostRun text = RunHost(c.args);
        EXPECT_EQ(text.status, 1) << text.err;
        std::istringstream lines(text.out);
        std::string first, summary, rest;
        std::getline(lines, first);
        std::getline(lines, summary);
        EXPECT_EQ(first.rfind(c.line, 0), 0u) << text.out;
        EXPECT_NE(summary.find("E_FAIL"), std::string::npos) << text.out;
        EXPECT_FALSE(std::getline(lines, rest)) << text.out;
    }
}

// The output has one line per expected item plus the summary line. std::stoi drops the leading
// zeros: "00002" becomes row 2.
TEST(Host, PrintsOneLinePerFindingAndASummary) {
    const HostRun run =
        RunHost({"check", "--kind", "certificate-of-balance", "--type", "001", "--version", "1.0",
                 "--definitions", kDefinitions, Sample("TEG900_errors.csv")});
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> lines;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    const std::vector<std::string> items = ExpectedItems("TEG900_errors.expected");
    ASSERT_EQ(lines.size(), items.size() + 1) << run.out;
    for (size_t i = 0; i < items.size(); ++i) {
        // The position, the column's label and the cell's value, then the code.
        const std::string position = "row " + std::to_string(std::stoi(items[i].substr(0, 5))) +
                                     ", column " + std::to_string(std::stoi(items[i].substr(6, 3)));
        EXPECT_EQ(lines[i].rfind(position + " (", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(") \"", position.size()), std::string::npos) << lines[i];
        EXPECT_NE(lines[i].find("\": " + items[i].substr(10) + " "), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines.back().find("E_FAIL"), std::string::npos);
    // RunHost's standard error is a pipe here, not a terminal.
    EXPECT_TRUE(run.err.empty()) << "no progress bar when standard error is no terminal";
}

// Every usage error exits with status 2 and writes nothing to stdout. It prints one "vindrasollek:
// " message and the usage once. `named` defaults to empty, which find matches anywhere, so cases
// without it only check those rules.
TEST(Host, RefusesCommandLinesItCannotUse) {
    const std::vector<std::string> valid = {"--kind",        "specific-account", "--type",
                                            "385",           "--version",        "1.0",
                                            "--definitions", kDefinitions};
    auto with = [&](std::string command, std::vector<std::string> more) {
        std::vector<std::string> args = {command};
        args.insert(args.end(), valid.begin(), valid.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string named = "";  // what the usage message names
    } cases[] = {
        {"no command", {}, "no command given"},
        {"unknown command", {"validate", "x.csv"}, "unknown command 'validate'"},
        {"unknown option", with("check", {"--colour", "red", "x.csv"}),
         "unknown option '--colour' for check"},
        {"unknown option before a missing one", {"check", "--colour", "x.csv"}, "'--colour'"},
        {"option of another command", with("check", {"--software", "s", "x.csv"}),
         "unknown option '--software' for check"},
        {"missing CSV_FILE", with("check", {"--json"})},
        {"missing CSV_FILE of a conversion", with("convert-data", {"--software", "s"})},
        {"two CSV files", with("check", {"a.csv", "b.csv"})},
        {"unknown kind",
         {"check", "--kind", "other", "--type", "385", "--version", "1.0", "x.csv"}},
        {"missing kind", {"check", "--type", "385", "--version", "1.0", "x.csv"}},
        {"option value missing", with("check", {"x.csv", "--type"})},
        {"user flag on messages", {"messages", "--user"}, "unknown option '--user' for messages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        // One message, with the usage once.
        EXPECT_EQ(Count(run.err, "vindrasollek: "), 1u) << run.err;
        EXPECT_EQ(Count(run.err, "usage: "), 1u) << run.err;
    }

    // --version is accepted without a command, and exits 0.
    const HostRun version = RunHost({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("vindrasollek"), std::string::npos);
}

TEST(Host, ShowsAConvertedDocumentAndWritesAFindingsReport) {
    TempDir work;
    const HostRun converted = RunHost(OperationArgs(
        "convert-data", "certificate-of-balance", Sample("TEG900_valid.csv"),
        {"--report", (work.path() / "converted.html").string()}));
    ASSERT_EQ(converted.status, 0) << converted.err;
    const Json documents = converted.json()["documents"];
    ASSERT_FALSE(documents.empty());
    const fs::path document = work.path() / "document.xml";
    std::ofstream(document, std::ios::binary) << documents[0]["xml"].get<std::string>();
    // The report lists the documents, each linked to its view, and the (empty) list of findings.
    EXPECT_NE(support::ReadBytes(work.path() / "converted.html").find("converted.views/00001.html"),
              std::string::npos);
    EXPECT_EQ(support::ReadBytes(work.path() / "converted.findings.csv"),
              "row,column,label,value,code,severity,message\n");

    const HostRun text = RunHost({"show", document.string()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("年末残高等証明書\n", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("  年末残高  "), std::string::npos) << text.out;
    const fs::path page = work.path() / "document.html";
    const HostRun html = RunHost({"show", "--html", page.string(), document.string()});
    EXPECT_EQ(html.status, 0) << html.err;
    EXPECT_TRUE(html.out.empty());
    EXPECT_NE(support::ReadBytes(page).find("<h1>年末残高等証明書</h1>"), std::string::npos);

    // What it cannot do: a message on standard error and exit status 1.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    } failures[] = {
        {"show: not a document", {"show", Sample("TEG900_valid.csv")}, "not a well-formed XML"},
        {"show: a missing file", {"show", (work.path() / "none.xml").string()}, "none.xml"},
        {"show: no view in the folder", {"show", "--definitions", work.path().string(),
                                         document.string()}, "TEG900_1.0_view.xsl is missing"},
        {"report: a missing folder",
         OperationArgs("check", "certificate-of-balance", Sample("TEG900_errors.csv"),
                       {"--report", (work.path() / "no" / "r.html").string()}),
         "cannot write"},
    };
    for (const auto& c : failures) {
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
    }
}

TEST(Host, ListsTheMessageCatalogue) {
    const HostRun json = RunHost({"messages", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json messages = json.json();
    ASSERT_TRUE(messages.is_array());
    ASSERT_EQ(messages.size(), 142u);
    EXPECT_EQ(messages[3]["id"], 3);
    EXPECT_EQ(messages[3]["code"], "HCD6011E");
    EXPECT_FALSE(messages[3]["text"].get<std::string>().empty());

    const HostRun text = RunHost({"messages"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("3\tHCD6011E\t" + messages[3]["text"].get<std::string>() + "\n"),
              std::string::npos);
}

// The store folder is set for the host through options.env. setenv points Registry in this process
// at the same store, so the test reads what the host wrote. After unregister, the ProgID key is
// gone and resolving it gives CO_E_CLASSSTRING, while the CLSID key is still there.
TEST(Host, RegistersAndUnregistersTheComponent) {
    TempDir registry;
    RunOptions options;
    options.env["VINDRASOLLEK_REGISTRY_DIR"] = registry.path().string();
    setenv("VINDRASOLLEK_REGISTRY_DIR", registry.path().c_str(), 1);

    const struct {
        const char* name;
        std::vector<std::string> flags;
        Registry::Scope scope;
        std::string suffix;
    } cases[] = {
        {"per user", {"--user"}, Registry::Scope::User, " (user)"},
        {"machine-wide", {}, Registry::Scope::Machine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"register"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        HostRun run = RunHost(args, options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "register" + c.suffix + ": S_OK\n");

        Registry::Key root;
        ASSERT_EQ(Registry::Read(c.scope, root), S_OK);
        EXPECT_NE(Registry::Find(root, u"qel.CACCsvConvXML.1"), nullptr);
        CLSID clsid{};
        std::string library;
        ASSERT_EQ(Registry::ResolveProgID(u"qel.CACCsvConvXML", clsid, library), S_OK);
        EXPECT_TRUE(fs::is_regular_file(library)) << library;
        EXPECT_EQ(fs::path(library).filename().string().rfind("libvindrasollek.so", 0), 0u);

        args[0] = "unregister";
        run = RunHost(args, options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "unregister" + c.suffix + ": S_OK\n");
        ASSERT_EQ(Registry::Read(c.scope, root), S_OK);
        EXPECT_EQ(Registry::Find(root, u"qel.CACCsvConvXML.1"), nullptr);
        EXPECT_NE(Registry::Find(root, u"CLSID"), nullptr);
        EXPECT_EQ(Registry::ResolveProgID(u"qel.CACCsvConvXML", clsid, library), CO_E_CLASSSTRING);
    }

    // A store that can't be written: the failure is the exit status.
    TempDir blocked;
    std::ofstream(blocked.path() / "user") << "in the way";
    options.env["VINDRASOLLEK_REGISTRY_DIR"] = blocked.path().string();
    const HostRun failed = RunHost({"register", "--user"}, options);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out.rfind("register (user): ", 0), 0u) << failed.out;
    // The variable is cleared so later tests in this process use their default store.
    unsetenv("VINDRASOLLEK_REGISTRY_DIR");
}

// Each read failure gives exactly one line, "vindrasollek: cannot read PATH: REASON", exit status
// 1 and empty stdout. The permission case is skipped as root, because root reads a file without
// read rights.
TEST(Host, ReportsAnInputItCannotReadAndExits1) {
    TempDir work;
    const fs::path missing = work.path() / "missing.csv";
    const fs::path unreadable = work.path() / "unreadable.csv";
    std::ofstream(unreadable) << "001\r\n";
    fs::permissions(unreadable, fs::perms::none);
    const struct {
        const char* name;
        std::string path;
        std::string reason;
        bool asRoot;  // root reads a file without read rights
    } cases[] = {
        {"directory", work.path().string(), "it is a directory", true},
        {"missing file", missing.string(), std::strerror(ENOENT), true},
        {"file without read rights", unreadable.string(), std::strerror(EACCES), false},
        {"device", "/dev/zero", "it is a device, not a file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.asRoot && geteuid() == 0) continue;
        const HostRun run =
            RunHost(OperationArgs("convert-data", "certificate-of-balance", c.path));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vindrasollek: cannot read " + c.path + ": " + c.reason + "\n");
    }

    // A directory as standard input is read, and refused, the same way.
    const int directory = open(work.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    RunOptions fromDirectory;
    fromDirectory.stdinFd = directory;
    const HostRun run =
        RunHost(OperationArgs("convert-data", "certificate-of-balance", "-"), fromDirectory);
    close(directory);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vindrasollek: cannot read standard input: it is a directory\n");
}

// A FIFO has no size known in advance, so the host must read it until the writer closes it.
TEST(Host, ReadsANamedPipeToItsEnd) {
    // A pipe (process substitution, a FIFO) is no file of known size: read as a stream.
    TempDir work;
    const fs::path fifo = work.path() / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = support::ReadBytes(Sample("TEG900_valid.csv"));
    // Writes the records once the host opens the pipe; gives up when the host has ended.
    std::atomic<bool> hostEnded{false};
    std::thread writer([&] {
        int fd = -1;
        while (fd < 0 && !hostEnded) {
            // With O_NONBLOCK, opening for writing fails until the host opens the FIFO for
            // reading. A blocking open would hang the test if the host never opened it.
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO: no reader yet
            if (fd < 0) std::this_thread::sleep_for(1ms);
        }
        if (fd < 0) return;
        // Blocking mode is turned back on, so large writes wait for the host instead of failing
        // with EAGAIN.
        fcntl(fd, F_SETFL, 0);
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    });
    const HostRun fromPipe =
        RunHost(OperationArgs("convert-data", "certificate-of-balance", fifo.string()));
    // This is set only after the host has ended, so a writer still polling for the host gives up
    // rather than looping forever.
    hostEnded = true;
    writer.join();
    const HostRun fromFile = RunHost(
        OperationArgs("convert-data", "certificate-of-balance", Sample("TEG900_valid.csv")));
    ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
    const Json piped = fromPipe.json(), read = fromFile.json();
    ASSERT_EQ(piped["documents"].size(), read["documents"].size());
    for (size_t i = 0; i < read["documents"].size(); ++i) {
        EXPECT_EQ(piped["documents"][i]["csv"], read["documents"][i]["csv"]);
    }
}

// Writes `count` certificates of one loan each (the first record of the valid sample under
// grouping codes of their own): a long operation that ends with as many documents.
void WriteCertificates(const fs::path& csv, int count) {
    std::string firstLine;
    {
        std::istringstream sample(support::ReadBytes(Sample("TEG900_valid.csv")));
        std::getline(sample, firstLine);
        if (!firstLine.empty() && firstLine.back() == '\r') firstLine.pop_back();
    }
    // The field is the one between the first and second commas.
    const size_t codeStart = firstLine.find(',') + 1;
    const size_t codeEnd = firstLine.find(',', codeStart);
    std::ofstream out(csv, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "G%05d", i);
        out << firstLine.substr(0, codeStart) << code << firstLine.substr(codeEnd) << "\r\n";
    }
}

// A signal sent while the conversion is writing files must leave the output folder empty. The host
// must then exit on its own with 128 plus the signal's number.
TEST(Host, ASignalCancelsTheConversionLeavingNothingBehind) {
    // Many certificates of one loan each: writing their files takes a while.
    TempDir work;
    const fs::path csv = work.path() / "large.csv";
    WriteCertificates(csv, 3000);

    // Ctrl-C, kill and a closed terminal cancel alike; the exit status names the signal as a
    // shell does (128 + its number).
    const struct {
        const char* name;
        int signal;
        bool json;
        int status;
    } cases[] = {
        {"Ctrl-C", SIGINT, true, 130},
        {"kill", SIGTERM, true, 143},
        {"terminal closed", SIGHUP, false, 129},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = work.path() / c.name;
        fs::create_directories(output);

        // The signal as soon as the first (temporary) file appears.
        bool sawFiles = false;
        RunOptions options;
        options.whileRunning = [&](pid_t pid) {
            const auto deadline = std::chrono::steady_clock::now() + 300s;
            while (std::chrono::steady_clock::now() < deadline) {
                std::error_code error;
                // Errors while reading the folder are ignored, and the check is simply made again
                // one millisecond later.
                if (!fs::is_empty(output, error)) {
                    sawFiles = true;
                    break;
                }
                siginfo_t info{};
                // WNOWAIT checks whether the host has ended without reaping it, so RunHost's
                // waitpid still gets its status. The signal is then not sent, and sawFiles stays
                // false.
                if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                        0 &&
                    info.si_pid == pid) {
                    return;  // ended on its own
                }
                std::this_thread::sleep_for(1ms);
            }
            kill(pid, c.signal);
        };
        std::vector<std::string> args = OperationArgs("convert", "certificate-of-balance",
                                                      csv.string(), {"--output", output.string()});
        // Without --json the host prints only its summary line on stdout, which is compared in
        // full below.
        if (!c.json) args.erase(std::find(args.begin(), args.end(), "--json"));
        const HostRun run = RunHost(args, options);
        ASSERT_TRUE(sawFiles) << "the conversion ended before writing: " << run.out << run.err;

        // The component reports a cancelled operation as a success; the host says it cancelled.
        EXPECT_FALSE(run.killed) << "the signal ended the host";
        EXPECT_EQ(run.status, c.status) << run.err;
        // Nothing is left behind, hidden temporary files included.
        EXPECT_TRUE(fs::is_empty(output)) << fs::directory_iterator(output)->path();
        if (c.json) {
            const Json json = run.json();
            // A parse failure has already been recorded by json(), and a discarded value can't be
            // indexed.
            if (!json.is_object()) continue;
            EXPECT_EQ(json["hresult"], "S_OK");
            EXPECT_EQ(json["detail"], "");
            EXPECT_TRUE(json["documents"].empty());
            EXPECT_EQ(json.value("cancelled", Json()), true);
        } else {  // the summary line of the SIGHUP row
            EXPECT_EQ(run.out,
                      "convert: S_OK, 0 error(s), 0 warning(s), 0 document(s), cancelled by "
                      "SIGHUP\n");
        }
    }
}

// Threads of a running process, from /proc.
size_t ThreadCount(pid_t pid) {
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

// Both runs are signalled once the host has at least two threads. The test takes the second thread
// to be the component's worker. The reports are the sample's non-blank lines repeated in turn,
// with LF line ends, up to 10,000 records.
TEST(Host, ASignalCancelsACheckAndAnInMemoryConversionAlike) {
    // Files of 10,000 records, the most either operation takes: the check's records are the
    // slowest to check (the specific-account report, its valid sample repeated), the conversion's
    // make a document each.
    TempDir work;
    const fs::path reports = work.path() / "reports.csv", certificates = work.path() / "loans.csv";
    {
        std::istringstream sample(support::ReadBytes(Sample("TEG203_valid.csv")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(sample, line);) {
            if (!line.empty()) lines.push_back(line);
        }
        std::ofstream out(reports, std::ios::binary);
        for (size_t i = 0; i < 10000; ++i) out << lines[i % lines.size()] << '\n';
    }
    WriteCertificates(certificates, 10000);
    const struct {
        const char* command;
        const char* kind;
        const fs::path& csv;
        int signal;
        bool json;
        int status;
        const char* summary;  // of a text run
    } cases[] = {
        {"check", "specific-account", reports, SIGINT, true, 130, ""},
        {"convert-data", "certificate-of-balance", certificates, SIGTERM, false, 143,
         "convert-data: S_OK, 0 error(s), 0 warning(s), 0 document(s), cancelled by SIGTERM\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The signal once the component's worker thread runs the operation.
        RunOptions options;
        options.whileRunning = [&](pid_t pid) {
            const auto deadline = std::chrono::steady_clock::now() + 300s;
            // The loop also stops at the deadline, and the signal is then sent anyway.
            while (ThreadCount(pid) < 2 && std::chrono::steady_clock::now() < deadline) {
                siginfo_t info{};
                if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                        0 &&
                    info.si_pid == pid) {
                    return;  // ended before the operation started
                }
                std::this_thread::sleep_for(1ms);
            }
            kill(pid, c.signal);
        };
        std::vector<std::string> args = OperationArgs(c.command, c.kind, c.csv.string());
        if (!c.json) args.erase(std::find(args.begin(), args.end(), "--json"));
        const HostRun run = RunHost(args, options);

        EXPECT_FALSE(run.killed) << "the signal ended the host";
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        if (!c.json) {
            EXPECT_EQ(run.out, c.summary);
            continue;
        }
        const Json json = run.json();
        if (!json.is_object()) continue;
        EXPECT_EQ(json["hresult"], "S_OK");
        EXPECT_EQ(json["detail"], "");
        EXPECT_EQ(json.value("cancelled", Json()), true);
    }
}

// Every command's help has an example, the exit statuses, VINDRASOLLEK_LIBRARY and where the
// definitions are installed. Only check, convert and convert-data mention 130 for Ctrl-C.
TEST(Host, HelpOfEachCommandTellsHowToUseIt) {
    for (const std::string command : {"check", "convert", "convert-data", "register", "messages"}) {
        SCOPED_TRACE(command);
        const HostRun run = RunHost({command, "--help"});
        EXPECT_EQ(run.status, 0);
        for (const char* part : {"Example", "vindrasollek ", "Exit status", "VINDRASOLLEK_LIBRARY",
                                 "definitions are installed in /"}) {
            EXPECT_NE(run.out.find(part), std::string::npos) << part << " in\n" << run.out;
        }
        // "conv" covers both convert and convert-data.
        const bool operation = command.rfind("conv", 0) == 0 || command == "check";
        EXPECT_EQ(run.out.find("130 Ctrl-C") != std::string::npos, operation) << run.out;
    }
}

// --strict makes a run with warnings only exit 1 and say why on stdout. It changes nothing for a
// clean run, which stays 0, or for one with errors, which is already 1. Each case runs once with
// --json and once without.
TEST(Host, StrictMakesWarningsFailTheRun) {
    TempDir work;
    const std::string warnings = WarningsOnlyFile(work.path()).string();
    const struct {
        const char* name;
        std::string csv;
        bool strict;
        int status;
    } cases[] = {
        {"warnings", warnings, false, 0},
        {"warnings, strict", warnings, true, 1},
        {"clean, strict", Sample("TEG203_valid.csv"), true, 0},
        {"errors, strict", Sample("TEG203_errors.csv"), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = OperationArgs("check", "specific-account", c.csv);
        // --strict is placed right after the command.
        if (c.strict) args.insert(args.begin() + 1, "--strict");
        const HostRun json = RunHost(args);
        EXPECT_EQ(json.status, c.status) << json.err;
        args.erase(std::find(args.begin(), args.end(), "--json"));
        const HostRun text = RunHost(args);
        EXPECT_EQ(text.status, c.status) << text.err;
        EXPECT_EQ(text.out.find("warnings fail the run (--strict)") != std::string::npos,
                  c.strict && c.csv == warnings)
            << text.out;
    }
}

// With --json, a hint goes into a "hints" array, which is the object's last key, and never onto
// standard error. Without --json, a hint is printed as one "hint: " line, and only when standard
// error is a terminal. A conversion that writes no files gets a hint saying so.
TEST(Host, GivesHintsOnATerminalOrInJsonOnly) {
    TempDir work;
    // The certificates sample in UTF-8, with and without a byte-order mark.
    const std::string sjis = support::ReadBytes(Sample("TEG900_valid.csv"));
    // The sample is decoded from the ANSI code page and written out as UTF-8, with and without a
    // byte-order mark.
    const std::u16string wide = codepage::AnsiToWide(sjis);
    const fs::path utf8 = work.path() / "utf8.csv", bom = work.path() / "bom.csv";
    std::ofstream(utf8, std::ios::binary) << codepage::WideToUtf8(wide);
    std::ofstream(bom, std::ios::binary) << "\xEF\xBB\xBF" << codepage::WideToUtf8(wide);
    const std::string output = (work.path() / "out").string();
    fs::create_directories(output);

    const struct {
        const char* name;
        std::string command;
        std::string csv;
        std::vector<std::string> extra;
        bool json, terminal;
        std::string hint;  // a part of the one hint; empty: none
    } cases[] = {
        {"UTF-8, JSON", "check", utf8.string(), {}, true, false, "looks like UTF-8;"},
        {"UTF-8 with a mark, JSON",
         "check",
         bom.string(),
         {},
         true,
         true,
         "UTF-8 with a byte-order mark"},
        {"UTF-8 from standard input", "convert-data", "-", {}, true, false, "looks like UTF-8"},
        {"UTF-8, terminal", "check", utf8.string(), {}, false, true, "looks like UTF-8"},
        {"UTF-8, no terminal", "check", utf8.string(), {}, false, false, ""},
        {"Shift-JIS", "check", Sample("TEG900_valid.csv"), {}, true, false, ""},
        {"convert without --output",
         "convert",
         Sample("TEG900_valid.csv"),
         {},
         true,
         false,
         "nothing was written to disk"},
        {"convert with --output",
         "convert",
         Sample("TEG900_valid.csv"),
         {"--output", output},
         true,
         false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args =
            OperationArgs(c.command, "certificate-of-balance", c.csv, c.extra);
        if (!c.json) args.erase(std::find(args.begin(), args.end(), "--json"));
        RunOptions options;
        options.terminalStderr = c.terminal;
        // TERM is fixed so the result does not depend on the terminal the tests run in.
        options.env["TERM"] = "dumb";
        // Only the standard-input case reads the UTF-8 file from stdin.
        if (c.csv == "-") options.input = support::ReadBytes(utf8);
        const HostRun run = RunHost(args, options);
        if (c.json) {
            const Json json = run.json();
            if (c.hint.empty()) {
                EXPECT_FALSE(json.contains("hints")) << run.out;
            } else {
                ASSERT_EQ(json.value("hints", Json::array()).size(), 1u) << run.out;
                EXPECT_NE(json["hints"][0].get<std::string>().find(c.hint), std::string::npos);
                EXPECT_EQ(Keys(json).back(), "hints");
            }
            // JSON output keeps standard error for what goes wrong.
            EXPECT_EQ(run.err.find("hint"), std::string::npos) << run.err;
        } else if (c.hint.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(Count(run.err, "hint: "), 1u) << run.err;
            EXPECT_NE(run.err.find(c.hint), std::string::npos) << run.err;
        }
    }
}

// On a terminal that takes escape codes, the progress line redraws in place and is erased with
// "\r\033[K" when it is done. With TERM=dumb, the phases are printed without a carriage return or
// an escape. With --json, nothing is printed to standard error.
TEST(Host, ShowsProgressWithItsPhaseOnATerminal) {
    TempDir output;
    const struct {
        const char* name;
        std::string term;
        bool json;
        std::string shows;  // empty: nothing
    } cases[] = {
        {"terminal", "xterm", false, "records 100% "},
        {"dumb terminal", "dumb", false, "writing files: "},
        {"JSON", "xterm", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = output.path() / c.name;
        fs::create_directories(folder);
        std::vector<std::string> args =
            OperationArgs("convert", "certificate-of-balance", Sample("TEG900_valid.csv"),
                          {"--output", folder.string()});
        if (!c.json) args.erase(std::find(args.begin(), args.end(), "--json"));
        RunOptions options;
        options.terminalStderr = true;
        options.env["TERM"] = c.term;
        const HostRun run = RunHost(args, options);
        EXPECT_EQ(run.status, 0) << run.err;
        if (c.shows.empty()) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        EXPECT_NE(run.err.find(c.shows), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("writing files"), std::string::npos) << run.err;
        if (c.term == "dumb") {
            EXPECT_EQ(run.err.find_first_of("\r\033"), std::string::npos) << run.err;
        } else {
            // The bar is taken off before the findings and the summary are printed.
            EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\033[K");
        }
    }
}
