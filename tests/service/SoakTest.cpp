// Long use of one service object: a few hundred operations by default (SOAK_OPERATIONS sets
// another number) cycling through checks, file and in-memory conversions, cancelled conversions
// and failing ones, each with its expected outcome. After a warm-up the process's live heap,
// resident memory (VmRSS), open file descriptors (/proc/self/fd) and threads (/proc/self/task)
// must not grow. SOAK_REPORT=1 prints the figures.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PipelineTestSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VS_SANITIZER_ALLOCATOR 1
// The sanitizer's own count of live heap bytes; freed blocks waiting in its quarantine are not
// counted, unlike in the resident size.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace pipelinetest;

namespace {

struct Usage {
    long rssKiB = 0;
    size_t heapBytes = 0;
    size_t fds = 0;
    size_t threads = 0;
};

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

size_t Entries(const char* folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

size_t HeapBytes() {
#ifdef VS_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

Usage Measure() {
    Usage usage;
    usage.rssKiB = RssKiB();
    usage.heapBytes = HeapBytes();
    // The directory iterator holds one descriptor of its own while it counts.
    usage.fds = Entries("/proc/self/fd") - 1;
    usage.threads = Entries("/proc/self/task");
    return usage;
}

bool WorkersFinished() {
    for (int i = 0; i < 30000 && ServerUsage::RunningWorkerCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ServerUsage::RunningWorkerCount() == 0;
}

// A worker leaves the running count just before its thread ends: waits (up to limitMs) until
// the process has no more threads than expected again.
void WaitForThreadsToEnd(size_t expected, int limitMs = 10000) {
    for (int i = 0; i < limitMs && Entries("/proc/self/task") > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string Sample(const char* file) {
    return ReadBytes(fs::path(VS_SOURCE_DIR) / "samples" / file);
}

// The soak's inputs and its one service object.
class Soak {
public:
    Soak()
        : m_report(Sample("TEG203_valid.csv")), m_certificate(Sample("TEG900_valid.csv")),
          m_certificateErrors(Sample("TEG900_errors.csv")) {
        WriteBytes(m_temp.path() / "report.csv", m_report);
        WriteBytes(m_temp.path() / "certificate.csv", m_certificate);
        WriteBytes(m_temp.path() / "errors.csv", m_certificateErrors);
        std::string garbage;
        for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 255 + 1);
        WriteBytes(m_temp.path() / "garbage.csv", garbage);
        m_out = m_temp.Sub("out");
    }

    // Runs operation number i of the cycle and checks its outcome.
    void RunOne(int i) {
        switch (i % 8) {
            case 0:
                Expect(Check(false, "report.csv"), S_OK, u"");
                break;
            case 1: {
                Expect(ConvertFile(true, "certificate.csv", m_out), S_OK, u"");
                // Every run gives the documents of the first (one per grouping code).
                const auto documents = m_service.Documents();
                if (m_certificateDocuments.empty()) m_certificateDocuments = documents;
                ASSERT_FALSE(documents.empty());
                EXPECT_EQ(documents.size(), m_certificateDocuments.size());
                for (size_t d = 0; d < documents.size() && d < m_certificateDocuments.size();
                     ++d) {
                    EXPECT_EQ(documents[d].first, m_certificateDocuments[d].first);
                }
                EXPECT_EQ(FileNames(m_out).size(), documents.size() + 1);  // and the result list
                for (const auto& entry : fs::directory_iterator(m_out)) fs::remove(entry.path());
                break;
            }
            case 2:
                Expect(ConvertData(false, m_report), S_OK, u"");
                EXPECT_FALSE(m_service.Documents().empty());
                break;
            case 3: {
                // Cancelled as soon as it starts: success, no documents, no files.
                RecordingCallback callback;
                callback.onProgress = [this](ULONG, ULONG) { m_service->SetCancel(); };
                Expect(ConvertFile(true, "certificate.csv", m_out, &callback), S_OK, u"");
                EXPECT_TRUE(m_service.Documents().empty());
                EXPECT_TRUE(FileNames(m_out).empty());
                break;
            }
            case 4:
                Expect(Check(false, "garbage.csv"), E_FAIL, u"99999-001-HCD6150E");
                break;
            case 5:
                Expect(ConvertFile(true, "certificate.csv", m_temp.path() / "missing"), E_FAIL,
                       u"99999-007-HCD6016E");
                EXPECT_TRUE(m_service.Documents().empty());
                break;
            case 6: {
                // Refused at once: no worker.
                OwnedBstr path(Wide(m_temp.path() / "report.csv")), type(u"385"), version(u"1.0"),
                    folder(Definitions());
                EXPECT_EQ(m_service->CsvCheckToSpecificAccount(path.get(), type.get(),
                                                               version.get(), folder.get(),
                                                               nullptr),
                          E_POINTER);
                EXPECT_EQ(m_service.Error(), u"00000-000-HCD6000E");
                break;
            }
            case 7: {
                const HRESULT hr = Check(true, "errors.csv");
                EXPECT_EQ(hr, E_FAIL);
                EXPECT_NE(m_service.Error().find(u"HCD6"), std::u16string::npos);
                break;
            }
        }
    }

private:
    static std::u16string Definitions() {
        return Wide(fs::path(VS_SOURCE_DIR) / "definitions");
    }

    void Expect(HRESULT hr, HRESULT expected, const std::u16string& error) {
        EXPECT_EQ(hr, expected);
        EXPECT_EQ(m_service.Error(), error);
    }

    HRESULT Wait(HRESULT started, RecordingCallback& callback) {
        EXPECT_EQ(started, S_OK);
        if (started != S_OK) return started;
        EXPECT_TRUE(callback.WaitForStop());
        return callback.Outcome();
    }

    HRESULT Check(bool certificate, const char* file) {
        OwnedBstr path(Wide(m_temp.path() / file)), type(certificate ? u"001" : u"385"),
            version(u"1.0"), folder(Definitions());
        RecordingCallback callback;
        return Wait(certificate ? m_service->CsvCheckToCertificateOfBalance(
                                      path.get(), type.get(), version.get(), folder.get(),
                                      &callback)
                                : m_service->CsvCheckToSpecificAccount(
                                      path.get(), type.get(), version.get(), folder.get(),
                                      &callback),
                    callback);
    }

    HRESULT ConvertFile(bool certificate, const char* file, const fs::path& out,
                        RecordingCallback* given = nullptr) {
        OwnedBstr path(Wide(m_temp.path() / file)), type(certificate ? u"001" : u"385"),
            version(u"1.0"), folder(Definitions()), soft(u"soft"), creator(u"creator"),
            output(Wide(out));
        RecordingCallback own;
        RecordingCallback& callback = given != nullptr ? *given : own;
        return Wait(certificate ? m_service->CsvConvToCertificateOfBalance(
                                      path.get(), type.get(), version.get(), folder.get(),
                                      soft.get(), creator.get(), output.get(), &callback)
                                : m_service->CsvConvToSpecificAccount(
                                      path.get(), type.get(), version.get(), folder.get(),
                                      soft.get(), creator.get(), output.get(), &callback),
                    callback);
    }

    HRESULT ConvertData(bool certificate, const std::string& csv) {
        OwnedBstr type(certificate ? u"001" : u"385"), version(u"1.0"), folder(Definitions()),
            soft(u"soft"), creator(u"creator");
        VARIANT data;
        VariantInit(&data);
        data.vt = VT_BSTR;
        data.bstrVal = SysAllocString(codepage::AnsiToWide(csv).c_str());
        RecordingCallback callback;
        const HRESULT started =
            certificate ? m_service->CsvConvToCertificateOfBalanceData(
                              data, type.get(), version.get(), folder.get(), soft.get(),
                              creator.get(), &callback)
                        : m_service->CsvConvToSpecificAccountData(data, type.get(), version.get(),
                                                                  folder.get(), soft.get(),
                                                                  creator.get(), &callback);
        VariantClear(&data);
        return Wait(started, callback);
    }

    TempDir m_temp;
    fs::path m_out;
    std::string m_report;
    std::string m_certificate;
    std::string m_certificateErrors;
    std::vector<std::pair<std::u16string, std::u16string>> m_certificateDocuments;
    Service m_service;
};

int Operations() {
    const char* text = std::getenv("SOAK_OPERATIONS");
    return text != nullptr ? std::max(80, std::atoi(text)) : 400;
}

TEST(Soak, ThousandsOfOperationsOnOneObjectLeakNothing) {
    Soak soak;
    const int operations = Operations();
    // The warm-up fills the caches that live for the process (code-page tables, the XML
    // parser's static state, the allocator's pools) before the baseline is taken.
    const int warmUp = 40;
    for (int i = 0; i < warmUp; ++i) soak.RunOne(i);
    ASSERT_TRUE(WorkersFinished());
    // The last worker may still be ending its thread: the baseline counts the process's own
    // threads only (normally just this one; a sanitizer may keep one of its own).
    WaitForThreadsToEnd(1, 2000);
    const Usage baseline = Measure();

    Usage peak = baseline;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = warmUp; i < operations; ++i) {
        soak.RunOne(i);
        if (::testing::Test::HasFailure()) break;
        if (i % 40 == 39) {
            ASSERT_TRUE(WorkersFinished());
            const Usage now = Measure();
            peak.rssKiB = std::max(peak.rssKiB, now.rssKiB);
            peak.heapBytes = std::max(peak.heapBytes, now.heapBytes);
            peak.fds = std::max(peak.fds, now.fds);
            peak.threads = std::max(peak.threads, now.threads);
        }
    }
    ASSERT_TRUE(WorkersFinished());
    WaitForThreadsToEnd(baseline.threads);
    const Usage end = Measure();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    if (std::getenv("SOAK_REPORT") != nullptr) {
        std::printf("operations %d (after %d of warm-up) in %.1f s\n", operations - warmUp,
                    warmUp, seconds);
        std::printf("VmRSS KiB: baseline %ld, peak %ld, end %ld\n", baseline.rssKiB,
                    peak.rssKiB, end.rssKiB);
        std::printf("live heap bytes: baseline %zu, peak %zu, end %zu\n", baseline.heapBytes,
                    peak.heapBytes, end.heapBytes);
        std::printf("descriptors: baseline %zu, end %zu; threads: baseline %zu, end %zu\n",
                    baseline.fds, end.fds, baseline.threads, end.threads);
    }

    // Descriptors and threads come back exactly once every worker has ended.
    EXPECT_EQ(end.fds, baseline.fds);
    EXPECT_EQ(end.threads, baseline.threads);
    // The live heap holds what one operation leaves in the object (its documents, the detail
    // text) and nothing that grows with the number of operations.
    EXPECT_LT(end.heapBytes, baseline.heapBytes + 1024 * 1024)
        << "live heap grew from " << baseline.heapBytes << " to " << end.heapBytes;
    // The resident size may wander with the allocator, but does not climb with the number of
    // operations. Under a sanitizer it also holds the quarantine of freed blocks, which fills
    // up to 256 MiB over the first few hundred operations.
#ifdef VS_SANITIZER_ALLOCATOR
    const long slackKiB = 300 * 1024;
#else
    const long slackKiB = 32 * 1024;
#endif
    EXPECT_LT(end.rssKiB, baseline.rssKiB + slackKiB)
        << "resident size grew from " << baseline.rssKiB << " KiB to " << end.rssKiB << " KiB";
}

}  // namespace
