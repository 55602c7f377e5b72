// The progress shown while an operation runs: how often it is drawn, the phase it names, and a
// terminal without cursor movement (TERM=dumb) getting plain lines.

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "ProgressBar.h"
#include "tools/ToolsTestSupport.h"

namespace {

using namespace std::chrono_literals;
using toolstest::Count;

// A bar writing into memory, on a clock the test moves.
class BarOnTestClock {
public:
    BarOnTestClock(ProgressBar::Style style, bool writesFiles,
                   ProgressBar::FileCount filesWritten = nullptr)
        : m_out(open_memstream(&m_text, &m_size)),
          m_bar(style, "checking", writesFiles, std::move(filesWritten), m_out,
                [this] { return m_now; }) {}
    ~BarOnTestClock() {
        std::fclose(m_out);
        std::free(m_text);
    }
    ProgressBar& bar() { return m_bar; }
    void Advance(std::chrono::milliseconds by) { m_now += by; }
    std::string Text() {
        std::fflush(m_out);
        return std::string(m_text, m_size);
    }

private:
    char* m_text = nullptr;
    size_t m_size = 0;
    FILE* m_out;
    std::chrono::steady_clock::time_point m_now{};
    ProgressBar m_bar;
};

TEST(ProgressBar, RedrawsATerminalAtMostTenTimesASecond) {
    BarOnTestClock test(ProgressBar::Style::Terminal, true);
    ProgressBar& bar = test.bar();
    bar.Start();
    // 10,000 records in one second, then two seconds of writing files.
    for (unsigned long done = 1; done <= 10000; ++done) {
        if (done % 10 == 0) test.Advance(1ms);
        bar.Update(done, 10000);
    }
    const std::string checked = test.Text();
    EXPECT_LE(Count(checked, "\r"), 12u) << checked;
    EXPECT_GE(Count(checked, "\r"), 9u) << checked;
    EXPECT_NE(checked.find("checking"), std::string::npos);
    // The last record is drawn at once, and says what comes next.
    EXPECT_NE(checked.rfind("10000/10000 records 100% 1.0s writing files\033[K"), std::string::npos)
        << checked;
    for (int i = 0; i < 40; ++i) {
        test.Advance(50ms);
        bar.Tick();
    }
    const std::string writing = test.Text().substr(checked.size());
    EXPECT_EQ(Count(writing, "\r"), 20u) << writing;
    EXPECT_NE(writing.find("100% 3.0s writing files"), std::string::npos) << writing;

    bar.Clear();
    EXPECT_EQ(test.Text().substr(test.Text().size() - 4), "\r\033[K");
    // Nothing is drawn once the bar is off.
    const size_t cleared = test.Text().size();
    test.Advance(1s);
    bar.Tick();
    bar.Update(1, 1);
    EXPECT_EQ(test.Text().size(), cleared);
}

TEST(ProgressBar, NamesThePhase) {
    const struct {
        const char* name;
        bool writesFiles;
        unsigned long done, total;
        std::string phase;
    } cases[] = {
        {"before the first record", true, 0, 0, "reading"},
        {"records being checked", true, 5, 10, "checking"},
        {"all done, files to write", true, 10, 10, "writing files"},
        {"all done, nothing to write", false, 10, 10, "checking"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarOnTestClock test(ProgressBar::Style::Terminal, c.writesFiles);
        if (c.total != 0) test.bar().Update(c.done, c.total);
        test.Advance(200ms);
        test.bar().Tick();
        const std::string text = test.Text();
        const std::string last = text.substr(text.rfind('\r'));
        EXPECT_NE(last.find(" " + c.phase + "\033[K"), std::string::npos) << last;
    }
}

TEST(ProgressBar, CountsTheFilesWrittenOnATerminal) {
    size_t files = 0;
    BarOnTestClock test(ProgressBar::Style::Terminal, true, [&files] { return files; });
    test.bar().Update(10, 10);
    EXPECT_NE(test.Text().find("writing files (0 so far)\033[K"), std::string::npos);
    files = 7;
    test.Advance(200ms);
    test.bar().Tick();
    EXPECT_NE(test.Text().find("writing files (7 so far)\033[K"), std::string::npos);
}

TEST(ProgressBar, WritesPlainLinesToADumbTerminal) {
    EXPECT_EQ(ProgressBar::StyleFor("dumb"), ProgressBar::Style::Plain);
    EXPECT_EQ(ProgressBar::StyleFor("xterm-256color"), ProgressBar::Style::Terminal);
    EXPECT_EQ(ProgressBar::StyleFor(nullptr), ProgressBar::Style::Terminal);

    BarOnTestClock test(ProgressBar::Style::Plain, true);
    ProgressBar& bar = test.bar();
    test.Advance(200ms);
    bar.Tick();
    for (unsigned long done = 1; done <= 1000; ++done) {
        test.Advance(1ms);
        bar.Update(done, 1000);
    }
    test.Advance(1s);
    bar.Tick();
    bar.Clear();
    const std::string text = test.Text();
    EXPECT_EQ(text.find_first_of("\r\033\b"), std::string::npos) << text;
    // One line when reading, one per tenth of the records, one for writing the files.
    EXPECT_EQ(Count(text, "\n"), 12u) << text;
    EXPECT_EQ(text.substr(0, 8), "reading\n");
    EXPECT_NE(text.find("checking: 100/1000 records 10%"), std::string::npos) << text;
    EXPECT_NE(text.find("writing files: 1000/1000 records 100%"), std::string::npos) << text;
}

}  // namespace
