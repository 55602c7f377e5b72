#pragma once

// The optional trace log for support. Tracing is off unless the environment variable
// VINDRASOLLEK_OUTPUT is present when SetUpTraceLog runs; from then on every WriteTrace appends
// one entry (ANSI code page text, CR LF line ends) to "_QEL_VINDRASOLLEK_<yyyyMMdd>.log" in the
// temporary folder ($TMPDIR, else /tmp). Tracing never fails an operation: a file that cannot be
// opened or written is skipped silently, and so is anything under the log's name that is not a
// regular file of this user's with a single link (the folder is shared).
class CLCDebugDump {
public:
    virtual ~CLCDebugDump() = default;

    // Switches tracing on if VINDRASOLLEK_OUTPUT is present and renews the log path from today's
    // local date; otherwise changes nothing. Runs when the library loads and when each worker
    // thread starts and ends, so the file name follows the day of the latest worker start.
    static void SetUpTraceLog();

    // Appends one entry. functionName reads "Class::Method"; message may be null or empty (the
    // entry then has no message line). Does nothing when tracing is off or sourceFile or
    // functionName is null. Safe to call from several threads: entries never mix.
    static void WriteTrace(const char* sourceFile, int line, const char* functionName,
                           const char16_t* message);
};

// Writes a trace entry naming the calling source file and line.
#define VS_TRACE(functionName, message) \
    CLCDebugDump::WriteTrace(__FILE__, __LINE__, (functionName), (message))
