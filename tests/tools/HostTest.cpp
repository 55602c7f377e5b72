// The command-line host, run as a process: its commands, JSON output, exit statuses, usage errors,
// inputs it cannot read, registration and cancelling signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
// Ordered: the tests check the order of the keys as well.
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const fs::path kSource = VS_SOURCE_DIR;
const std::string kDefinitions = (kSource / "definitions").string();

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
    // Called with the child's pid while it runs; returns when it has done its part.
    std::function<void(pid_t)> whileRunning;
};

// Runs the host with `args`, feeding `input` and collecting both output streams.
HostRun RunHost(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (options.env.count(name) == 0) environment.push_back(text);
    }
    for (const auto& [name, value] : options.env) environment.push_back(name + "=" + value);
    std::vector<char*> argv{const_cast<char*>(VS_HOST_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The host decides itself what the cancelling signals do, from their default.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        dup2(options.stdinFd >= 0 ? options.stdinFd : in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(VS_HOST_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);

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
    if (options.whileRunning) actor = std::thread(options.whileRunning, pid);

    HostRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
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
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.killed = !WIFEXITED(status);
    feeder.join();
    if (actor.joinable()) actor.join();
    return run;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sample(const std::string& name) { return (kSource / "samples" / name).string(); }

// A fresh folder under the temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vs_host_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    fs::path m_path;
};

// The items of an expected-findings file: "00002-044-HCD6137E<TAB>note" per line.
std::vector<std::string> ExpectedItems(const std::string& name) {
    std::vector<std::string> items;
    std::istringstream lines(ReadBytes(kSource / "samples" / name));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) items.push_back(line.substr(0, line.find('\t')));
    }
    return items;
}

std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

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

}  // namespace

TEST(Host, ChecksASampleAndReportsItsFindingsAsJson) {
    // Record 4 of the faulty report sample without its one error (column 142): warnings only.
    TempDir work;
    const fs::path warningsOnly = work.path() / "warnings.csv";
    {
        std::istringstream lines(ReadBytes(Sample("TEG203_errors.csv")));
        std::string line;
        for (int i = 0; i < 4; ++i) std::getline(lines, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = 0;
        for (int column = 1; column < 142; ++column) start = line.find(',', start) + 1;
        line.erase(start, line.find(',', start) - start);
        std::ofstream(warningsOnly, std::ios::binary) << line << "\r\n";
    }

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
        EXPECT_EQ(Keys(json),
                  (std::vector<std::string>{"hresult", "detail", "errors", "cancelled"}));
        EXPECT_EQ(json.value("cancelled", Json()), false);
        EXPECT_EQ(json["hresult"], c.hresult);

        std::string detail;
        for (const std::string& item : c.items) detail += (detail.empty() ? "" : ",") + item;
        EXPECT_EQ(json["detail"], detail);
        ASSERT_EQ(json["errors"].size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Json& error = json["errors"][i];
            EXPECT_EQ(Keys(error),
                      (std::vector<std::string>{"row", "column", "code", "warning", "message"}));
            EXPECT_EQ(error["row"], std::stoi(c.items[i].substr(0, 5)));
            EXPECT_EQ(error["column"], std::stoi(c.items[i].substr(6, 3)));
            const std::string code = c.items[i].substr(10);
            EXPECT_EQ(error["code"], code);
            EXPECT_EQ(error["warning"], code.back() == 'W');
            EXPECT_FALSE(error["message"].get<std::string>().empty());
        }
    }
}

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
    const std::string bytes = ReadBytes(csv);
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
        const std::string expected =
            "row " + std::to_string(std::stoi(items[i].substr(0, 5))) + ", column " +
            std::to_string(std::stoi(items[i].substr(6, 3))) + ": " + items[i].substr(10) + " ";
        EXPECT_EQ(lines[i].rfind(expected, 0), 0u) << lines[i];
    }
    EXPECT_NE(lines.back().find("E_FAIL"), std::string::npos);
    EXPECT_TRUE(run.err.empty()) << "no progress bar when standard error is no terminal";
}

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
    } cases[] = {
        {"no command", {}},
        {"unknown command", {"validate", "x.csv"}},
        {"unknown option", with("check", {"--colour", "red", "x.csv"})},
        {"option of another command", with("check", {"--software", "s", "x.csv"})},
        {"missing CSV_FILE", with("check", {"--json"})},
        {"missing CSV_FILE of a conversion", with("convert-data", {"--software", "s"})},
        {"two CSV files", with("check", {"a.csv", "b.csv"})},
        {"unknown kind",
         {"check", "--kind", "other", "--type", "385", "--version", "1.0", "x.csv"}},
        {"missing kind", {"check", "--type", "385", "--version", "1.0", "x.csv"}},
        {"option value missing", with("check", {"x.csv", "--type"})},
        {"user flag on messages", {"messages", "--user"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = RunHost(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(run.err.empty());
    }

    const HostRun version = RunHost({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("vindrasollek"), std::string::npos);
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
    unsetenv("VINDRASOLLEK_REGISTRY_DIR");
}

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

TEST(Host, ReadsANamedPipeToItsEnd) {
    // A pipe (process substitution, a FIFO) is no file of known size: read as a stream.
    TempDir work;
    const fs::path fifo = work.path() / "records";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = ReadBytes(Sample("TEG900_valid.csv"));
    // Writes the records once the host opens the pipe; gives up when the host has ended.
    std::atomic<bool> hostEnded{false};
    std::thread writer([&] {
        int fd = -1;
        while (fd < 0 && !hostEnded) {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO: no reader yet
            if (fd < 0) std::this_thread::sleep_for(1ms);
        }
        if (fd < 0) return;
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
        std::istringstream sample(ReadBytes(Sample("TEG900_valid.csv")));
        std::getline(sample, firstLine);
        if (!firstLine.empty() && firstLine.back() == '\r') firstLine.pop_back();
    }
    const size_t codeStart = firstLine.find(',') + 1;
    const size_t codeEnd = firstLine.find(',', codeStart);
    std::ofstream out(csv, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "G%05d", i);
        out << firstLine.substr(0, codeStart) << code << firstLine.substr(codeEnd) << "\r\n";
    }
}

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
                if (!fs::is_empty(output, error)) {
                    sawFiles = true;
                    break;
                }
                siginfo_t info{};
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

TEST(Host, ASignalCancelsACheckAndAnInMemoryConversionAlike) {
    // Files of 10,000 records, the most either operation takes: the check's records are the
    // slowest to check (the specific-account report, its valid sample repeated), the conversion's
    // make a document each.
    TempDir work;
    const fs::path reports = work.path() / "reports.csv", certificates = work.path() / "loans.csv";
    {
        std::istringstream sample(ReadBytes(Sample("TEG203_valid.csv")));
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
