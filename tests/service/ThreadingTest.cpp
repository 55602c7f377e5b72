// The worker thread and the host's thread together: cancellation at random moments of checks
// and conversions, SetCancel hammered from the host's thread while a worker runs, operations
// started back to back on one object, and objects used and released one after another. Built
// with ThreadSanitizer (scripts/tsan.sh) these tests show the races; in every build they show
// that each operation ends with a consistent result: S_OK, no detail text, and either all the
// documents with their files or none of either.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PipelineTestSupport.h"
#include "platform/OleText.h"

using namespace pipelinetest;

namespace {

using Operation = LongOperation;

// A callback that signals OnStopBinding as soon as it is entered, so that the host's thread can
// act while the worker is still inside the call or cleaning up after it.
class StopSignal final : public StopWaitingCallback {
public:
    int Starts() const { return m_starts; }

    HRESULT OnStartBinding(DWORD, IBinding*) override {
        ++m_starts;
        return S_OK;
    }

private:
    std::atomic<int> m_starts{0};
};

CAICsvConvXML* Raw(const Service& service) { return service.operator->(); }

// Waits until no worker of the process is left (they may still clean up after OnStopBinding).
bool WorkersFinished() {
    for (int i = 0; i < 30000 && ServerUsage::RunningWorkerCount() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ServerUsage::RunningWorkerCount() == 0;
}

// Valid input of a few dozen records: the valid sample of the form, each certificate record
// under a grouping code of its own (one document each), the report records repeated.
std::string ValidCsv(bool certificate) {
    std::string csv;
    const std::vector<std::string> lines =
        SampleLines(certificate ? "TEG900_valid.csv" : "TEG203_valid.csv");
    for (int copy = 0; copy < 8; ++copy) {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (certificate) {
                const size_t first = line.find(',');
                const size_t second = line.find(',', first + 1);
                line = line.substr(0, first + 1) + "G" + std::to_string(copy) + "x" +
                       std::to_string(i) + line.substr(second);
            }
            csv += line + "\r\n";
        }
    }
    return csv;
}

// One long operation on an object, with its inputs in a folder of the test.
class Runner {
public:
    Runner(const TempDir& temp, Operation operation, bool certificate)
        : m_operation(operation), m_certificate(certificate), m_out(temp.Sub("out")),
          m_csvPath(temp.path() / "input.csv"), m_csv(ValidCsv(certificate)) {
        WriteBytes(m_csvPath, m_csv);
    }

    HRESULT Start(CAICsvConvXML* service, IBindStatusCallback* callback) const {
        return StartOnFile(service, callback, m_operation, m_certificate, m_csvPath, m_csv, m_out);
    }

    // After OnStopBinding: the outcome is S_OK with no detail text whether or not the run was
    // cancelled; a conversion has either all its documents and their files (and the result
    // list) or none, and never leaves a temporary file.
    void ExpectConsistent(const Service& service, HRESULT outcome) const {
        EXPECT_EQ(outcome, S_OK);
        EXPECT_EQ(service.Error(), u"");
        if (m_operation == Operation::Check) return;
        const auto documents = service.Documents();
        const std::vector<std::string> files = FileNames(m_out);
        if (m_operation == Operation::ConvertFile) {
            EXPECT_EQ(files.size(), documents.empty() ? 0u : documents.size() + 1);
        } else {
            EXPECT_TRUE(files.empty());
        }
        for (const std::string& name : files) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }

    void ClearOutput() const {
        for (const auto& entry : fs::directory_iterator(m_out)) fs::remove(entry.path());
    }

private:
    Operation m_operation;
    bool m_certificate;
    fs::path m_out;
    fs::path m_csvPath;
    std::string m_csv;
};

struct Kind {
    Operation operation;
    bool certificate;
};
const Kind kKinds[] = {
    {Operation::Check, false},      {Operation::Check, true},
    {Operation::ConvertFile, false}, {Operation::ConvertFile, true},
    {Operation::ConvertData, false}, {Operation::ConvertData, true},
};

// Rounds of random cancellation per kind of operation; THREADING_ROUNDS raises it.
int Rounds() {
    const char* rounds = std::getenv("THREADING_ROUNDS");
    return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 4;
}

TEST(Threading, CancelAtRandomMomentsEndsConsistently) {
    std::mt19937 random(20260129);
    for (const Kind& kind : kKinds) {
        TempDir temp;
        Runner runner(temp, kind.operation, kind.certificate);

        // How long an uncancelled run takes sets the range of the cancel moments.
        Service timing;
        StopSignal timed;
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(runner.Start(Raw(timing), &timed), S_OK);
        ASSERT_TRUE(timed.WaitForStopBinding());
        ASSERT_TRUE(WorkersFinished());
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - begin)
                              .count();
        runner.ExpectConsistent(timing, timed.Outcome());
        runner.ClearOutput();

        std::uniform_int_distribution<long> moment(0, std::max<long>(1, span * 5 / 4));
        for (int round = 0; round < Rounds(); ++round) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(kind.operation)) +
                         (kind.certificate ? " certificate" : " report") + ", round " +
                         std::to_string(round));
            Service service;
            StopSignal stop;
            ASSERT_EQ(runner.Start(Raw(service), &stop), S_OK);
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            EXPECT_EQ(service->SetCancel(), S_OK);
            ASSERT_TRUE(stop.WaitForStopBinding());
            ASSERT_TRUE(WorkersFinished());
            runner.ExpectConsistent(service, stop.Outcome());
            runner.ClearOutput();
        }
    }
}

TEST(Threading, SetCancelHammeredFromTheHostThreadWhileAWorkerRuns) {
    for (const Kind& kind : kKinds) {
        TempDir temp;
        Runner runner(temp, kind.operation, kind.certificate);
        Service service;
        StopSignal stop;
        ASSERT_EQ(runner.Start(Raw(service), &stop), S_OK);
        // GetError is the host's to read only after the end; SetCancel may come at any time.
        // At least one call: on a loaded machine the worker may end before the loop gets to
        // look at it.
        int calls = 0;
        do {
            EXPECT_EQ(service->SetCancel(), S_OK);
            ++calls;
            std::this_thread::yield();
        } while (!stop.WaitForStopBinding(std::chrono::seconds(0)));
        EXPECT_GT(calls, 0);
        ASSERT_TRUE(WorkersFinished());
        runner.ExpectConsistent(service, stop.Outcome());
    }
}

TEST(Threading, OperationsStartedBackToBackOnOneObjectRunOneAfterTheOther) {
    TempDir temp;
    Runner check(temp, Operation::Check, true);
    Runner convert(temp, Operation::ConvertData, true);
    Service service;
    // Four operations started without waiting: the object's lock serialises their pipelines,
    // each reports its own end, and the object is left with one complete result.
    StopSignal stops[4];
    for (int i = 0; i < 4; ++i) {
        const Runner& runner = i % 2 == 0 ? convert : check;
        ASSERT_EQ(runner.Start(Raw(service), &stops[i]), S_OK);
    }
    for (StopSignal& stop : stops) {
        ASSERT_TRUE(stop.WaitForStopBinding());
        EXPECT_EQ(stop.Outcome(), S_OK);
        EXPECT_EQ(stop.Starts(), 1);
    }
    ASSERT_TRUE(WorkersFinished());
    EXPECT_EQ(service.Error(), u"");
    // Eight certificate records with grouping codes of their own: eight documents.
    EXPECT_EQ(service.Documents().size(), 8u * SampleLines("TEG900_valid.csv").size());
}

TEST(Threading, ObjectsReleasedAsSoonAsTheirOperationEnds) {
    // Each object is released by the host's thread the moment OnStopBinding is entered, while
    // the worker may still be inside the call or cleaning up; the next object starts at once.
    TempDir temp;
    std::vector<std::unique_ptr<StopSignal>> callbacks;  // alive until every worker is gone
    for (int i = 0; i < 12; ++i) {
        const Kind& kind = kKinds[i % 6];
        Runner runner(temp, kind.operation, kind.certificate);
        void* object = nullptr;
        ASSERT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_CAICsvConvXML, &object), S_OK);
        auto* service = static_cast<CAICsvConvXML*>(object);
        callbacks.push_back(std::make_unique<StopSignal>());
        ASSERT_EQ(runner.Start(service, callbacks.back().get()), S_OK);
        ASSERT_TRUE(callbacks.back()->WaitForStopBinding());
        EXPECT_EQ(callbacks.back()->Outcome(), S_OK);
        EXPECT_EQ(service->Release(), 0u);
        runner.ClearOutput();
    }
    EXPECT_TRUE(WorkersFinished());
}

}  // namespace
