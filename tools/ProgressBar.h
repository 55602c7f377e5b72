#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

// The progress of an operation on standard error while it runs: records done, records in all,
// percentage, elapsed time and the phase (reading the input, checking or converting the
// records, writing the files once every record is done), so that a bar standing at 100 % while
// files are written says why.
//
// On a terminal the bar is redrawn in place, at most about ten times a second however fast
// records come. A terminal that can't move the cursor (TERM=dumb) gets plain lines instead, no
// control codes: one when the phase changes and one at each tenth of the records.
class ProgressBar {
public:
    enum class Style { Terminal, Plain };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How many files have been written so far, asked while they are written.
    using FileCount = std::function<size_t()>;

    // `work` names the phase while records are done ("checking", "converting"); `writesFiles`
    // says that files are written after the last record, and, when given, `filesWritten` counts
    // them for the bar on a terminal.
    ProgressBar(Style style, std::string work, bool writesFiles, FileCount filesWritten = nullptr,
                std::FILE* out = stderr, Clock clock = std::chrono::steady_clock::now);

    // The style for a terminal of this TERM (null when unset).
    static Style StyleFor(const char* term);

    // The operation started: the time counts from here.
    void Start();
    // A record is done (from the component's worker thread).
    void Update(unsigned long done, unsigned long total);
    // Time passes without records (while the input is read, or files are written): the elapsed
    // time is redrawn now and then. Called from the waiting thread.
    void Tick();
    // Takes the bar off the terminal before anything else is printed; nothing is drawn after.
    void Clear();

private:
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    std::string Phase() const;
    void Draw(std::chrono::steady_clock::time_point now);

    const Style m_style;
    const std::string m_work;
    const bool m_writesFiles;
    const FileCount m_filesWritten;
    std::FILE* const m_out;
    const Clock m_clock;

    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_drawn;
    bool m_shown = false;
    bool m_cleared = false;
    bool m_recordsStarted = false;  // a record has been reported
    unsigned long m_done = 0;
    unsigned long m_total = 0;
    std::string m_lastPhase;  // of the last plain line
    int m_lastTenth = -1;     // of the last plain line
};
