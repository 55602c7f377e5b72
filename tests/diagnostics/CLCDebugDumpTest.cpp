/*
 * Checks the trace log that CLCDebugDump writes into the folder a TraceFolder provides. The tests
 * cover the exact bytes of each entry, the file's owner-only mode, and skipped entries when the
 * file or function name is null. They also cover silence when the output switch is unset, leaving
 * planted files under the log's name untouched, and keeping whole entries from concurrent threads.
 * The log's name carries the local date, so tests look for the name of the day before the writes
 * and, if that is missing, the day after. Each entry is a header line, an optional message line of
 * double-byte text, a file-and-line line and a blank line, each ended by CR LF.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/CLCDebugDump.h"
#include "support/TraceFolder.h"

namespace fs = std::filesystem;

namespace {

// Renders t in local time with a strftime picture; 64 bytes are ample for the pictures used here,
// e.g. "%Y%m%d" yields eight characters.
std::string Format(std::time_t t, const char* picture) {
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, picture, &local);
    return buffer;
}

// The expected log name for the local day of t: the fixed prefix, the date as eight digits (year,
// month, day), then ".log".
std::string LogName(std::time_t t) { return "_QEL_VINDRASOLLEK_" + Format(t, "%Y%m%d") + ".log"; }

using support::TraceFolder;

}  // namespace

TEST(CLCDebugDump, WritesEntriesWithTheirExactBytes) {
    TraceFolder folder("bytes");
    std::time_t before = std::time(nullptr);
    // A non-null message gets a line of its own between the header and the file-and-line line.
    CLCDebugDump::WriteTrace("src/CACCsvConvXML.cpp", 619, "CCACCsvConvXML::GetError",
                             u"無効なポインタが渡されました。");
    // A null message writes no message line, as the expected text for this entry shows.
    CLCDebugDump::WriteTrace("src/Rule.cpp", 7, "CLCAccValidRange::_validate", nullptr);
    // Rules that report only where they failed pass an empty message: no message line either.
    CLCDebugDump::WriteTrace("src/Rule.cpp", 9, "CLCAccValidTvnstring::_validate", u"");
    std::time_t after = std::time(nullptr);

    fs::path log = folder.path() / LogName(before);
    if (!fs::exists(log)) log = folder.path() / LogName(after);  // the day changed meanwhile
    ASSERT_TRUE(fs::exists(log));
    std::string content = support::ReadBytes(log);

    auto expected = [](std::time_t t) {
        // The header puts the time straight after the date with no separator, then a space and the
        // function name, all inside "--" marks.
        std::string header = Format(t, "%Y-%m-%d%H:%M:%S");
        return "--" + header + " CCACCsvConvXML::GetError--\r\n" +
               "\x96\xB3\x8C\xF8\x82\xC8\x83\x7C\x83\x43\x83\x93\x83\x5E\x82\xAA\x93\x6E\x82\xB3"
               "\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81\x42\r\n"
               "[File:src/CACCsvConvXML.cpp Line:619]\r\n"
               "\r\n"
               "--" +
               header +
               " CLCAccValidRange::_validate--\r\n"
               "[File:src/Rule.cpp Line:7]\r\n"
               "\r\n"
               "--" +
               header +
               " CLCAccValidTvnstring::_validate--\r\n"
               "[File:src/Rule.cpp Line:9]\r\n"
               "\r\n";
    };
    // The entries normally share their second; allow for a tick in between.
    bool matches = false;
    // before and after bracket all three writes, so trying each second between them finds the one
    // the headers carry; usually before equals after and a single try is made.
    for (std::time_t t = before; t <= after && !matches; ++t) matches = content == expected(t);
    EXPECT_TRUE(matches) << content;
}

TEST(CLCDebugDump, TheLogIsReadableByItsOwnerAlone) {
    TraceFolder folder("mode");
    const std::time_t before = std::time(nullptr);
    CLCDebugDump::WriteTrace("src/Rule.cpp", 7, "CLCAccValidRange::_validate", nullptr);
    fs::path log = folder.path() / LogName(before);
    if (!fs::exists(log)) log = folder.path() / LogName(std::time(nullptr));
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    // Only the permission bits are compared: the owner may read and write, and group and others
    // get nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CLCDebugDump, IgnoresEntriesWithoutFileOrFunction) {
    TraceFolder folder("nulls");
    // A null file name or a null function name must not even create the log file, so the folder
    // stays empty.
    CLCDebugDump::WriteTrace(nullptr, 1, "A::B", u"x");
    CLCDebugDump::WriteTrace("a.cpp", 1, nullptr, u"x");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(CLCDebugDump, WritesNothingWithoutTheSwitch) {
    // Once switched on, tracing stays on for the process: the check runs in a fresh process
    // (the threadsafe style re-executes this test there), which inherits the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The outer run finds the variable unset and creates the folder; the re-executed child
    // inherits the variable and looks at that same folder instead of creating one.
    const char* inherited = std::getenv("VS_TEST_TRACE_OFF_DIR");
    std::unique_ptr<TraceFolder> folder;
    if (inherited == nullptr) {
        folder = std::make_unique<TraceFolder>("off");
        setenv("VS_TEST_TRACE_OFF_DIR", folder->path().c_str(), 1);
    }
    // In the child, TMPDIR points at the shared folder and the output switch is removed before
    // SetUpTraceLog, so the trace that follows must leave no file there.
    EXPECT_EXIT(
        {
            setenv("TMPDIR", std::getenv("VS_TEST_TRACE_OFF_DIR"), 1);
            unsetenv("VINDRASOLLEK_OUTPUT");
            CLCDebugDump::SetUpTraceLog();
            VS_TRACE("CCACCsvConvXML::GetError", u"想定しないエラーが発生しました。");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Unset again so that a later run of this test in the same process creates a fresh folder.
    unsetenv("VS_TEST_TRACE_OFF_DIR");
    // The child exits inside EXPECT_EXIT and never gets here; in the outer run the folder was
    // created above.
    ASSERT_TRUE(folder != nullptr);
    EXPECT_TRUE(fs::is_empty(folder->path()));
}

TEST(CLCDebugDump, WritesOnlyToAFileOfItsOwnUnderTheLogName) {
    // What another user of the shared temporary folder may have planted under the log's name
    // before the first entry; each plants it at `at` and keeps the file that must not change.
    const struct {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& at)> plant;
        bool needsRoot;
    } cases[] = {
        {"symbolic link",
         [](const fs::path& folder, const fs::path& at) {
             if (!fs::exists(folder / "victim.txt")) std::ofstream(folder / "victim.txt") << "keep";
             fs::create_symlink(folder / "victim.txt", at);
         },
         false},
        {"hard link",
         [](const fs::path& folder, const fs::path& at) {
             if (!fs::exists(folder / "victim.txt")) std::ofstream(folder / "victim.txt") << "keep";
             fs::create_hard_link(folder / "victim.txt", at);
         },
         false},
        {"another user's file",
         [](const fs::path&, const fs::path& at) {
             std::ofstream(at) << "keep";
             fs::permissions(at, fs::perms::all);
             ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) continue;  // only root can give a file away
        TraceFolder folder(c.name);
        const std::time_t now = std::time(nullptr);
        // The name for now, plus the name one minute on when that falls on the next day, so a
        // trace written just after midnight still meets a planted file.
        std::vector<fs::path> planted = {folder.path() / LogName(now)};
        if (LogName(now + 60) != LogName(now)) {  // in case the day turns meanwhile
            planted.push_back(folder.path() / LogName(now + 60));
        }
        // Planting happens before the trace, so the trace meets the planted name when it opens the
        // log.
        for (const fs::path& at : planted) c.plant(folder.path(), at);

        VS_TRACE("CCACCsvConvXML::GetError", u"想定しないエラーが発生しました。");
        // Every entry must still read "keep": nothing was written through a link or into the other
        // user's file. Any new log file beside them would fail too, since it would not read
        // "keep".
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            EXPECT_EQ(support::ReadBytes(entry.path()), "keep") << entry.path();
        }
    }
}

TEST(CLCDebugDump, KeepsEntriesOfConcurrentThreadsApart) {
    TraceFolder folder("threads");
    std::time_t before = std::time(nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // Calling SetUpTraceLog again while other threads are writing must not cut or
                // reorder their entries.
                if (i % 10 == 0) CLCDebugDump::SetUpTraceLog();  // a worker starting meanwhile
                CLCDebugDump::WriteTrace("thread.cpp", t, "Worker::Run",
                                         u"想定しないエラーが発生しました。");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    fs::path log = folder.path() / LogName(before);
    ASSERT_TRUE(fs::exists(log));
    std::istringstream content(support::ReadBytes(log));
    std::string line;
    int entries = 0;
    int lineInEntry = 0;
    // Lines are split at LF, so each must still end in CR; lineInEntry follows the four-line cycle
    // of header, message, file-and-line and blank.
    while (std::getline(content, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        switch (lineInEntry) {
            case 0:
                EXPECT_EQ(line.rfind("--", 0), 0u) << line;
                break;
            case 1:
                EXPECT_EQ(line.size(), 32u) << line;
                break;  // the message, 16 double bytes
            case 2:
                EXPECT_EQ(line.rfind("[File:thread.cpp Line:", 0), 0u) << line;
                break;
            case 3:
                EXPECT_TRUE(line.empty()) << line;
                ++entries;
                break;
        }
        lineInEntry = (lineInEntry + 1) % 4;
    }
    // 4 threads × 50 writes give 200 entries; lineInEntry back at 0 means the file ends on a whole
    // entry.
    EXPECT_EQ(entries, 200);
    EXPECT_EQ(lineInEntry, 0);
}
