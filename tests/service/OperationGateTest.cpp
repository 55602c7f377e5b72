// The gate that lets the long operations of a process run one at a time: the gate alone (order,
// giving up on a cancel flag or when the owner goes away), then service objects whose operations
// overlap. Built with ThreadSanitizer (scripts/tsan.sh) these tests also show that two objects
// running at once share nothing unguarded.

#include "service/OperationGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PipelineTestSupport.h"
#include "service/ServerUsage.h"

using namespace pipelinetest;

namespace {

using Admission = OperationGate::Admission;

// Polls until `condition` holds or a generous limit passes (a loaded machine is slow).
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// An operation at the gate: queued on the caller's thread, as an operation is when it is
// started, then waiting and (when let in) leaving on a thread of its own. Its admission is read
// after Join.
class Entrant {
public:
    Entrant(OperationGate& gate, const void* owner, const std::atomic<bool>& cancel,
            std::vector<int>* order = nullptr, int name = 0) {
        gate.Queue(m_ticket, owner, cancel);
        m_thread = std::thread([&gate, order, name, this] {
            m_admission = gate.Enter(m_ticket);
            if (m_admission != Admission::Entered) return;
            if (order != nullptr) order->push_back(name);  // only the one inside writes
            gate.Leave();
        });
    }
    ~Entrant() { Join(); }
    Admission Join() {
        if (m_thread.joinable()) m_thread.join();
        return m_admission;
    }

private:
    OperationGate::Ticket m_ticket;
    Admission m_admission = Admission::Entered;
    std::thread m_thread;
};

// Enters at once on the calling thread (the gate must be free).
void EnterNow(OperationGate& gate, const void* owner) {
    static const std::atomic<bool> never{false};
    OperationGate::Ticket ticket;
    gate.Queue(ticket, owner, never);
    ASSERT_EQ(gate.Enter(ticket), Admission::Entered);
}

TEST(OperationGate, LetsOneInAtATimeInTheOrderTheyWereQueued) {
    OperationGate gate;
    const std::atomic<bool> never{false};
    int owners[4];
    EnterNow(gate, &owners[0]);

    std::vector<int> order;
    {
        std::vector<std::unique_ptr<Entrant>> entrants;
        for (int name = 1; name <= 3; ++name) {
            entrants.push_back(
                std::make_unique<Entrant>(gate, &owners[name], never, &order, name));
        }
        // Nobody gets in while the first is inside.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(gate.WaitingCount(), 3u);
        gate.Leave();
        for (auto& entrant : entrants) EXPECT_EQ(entrant->Join(), Admission::Entered);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gate.WaitingCount(), 0u);
}

TEST(OperationGate, AWaiterGivesUpWhenCancelledAbandonedOrWithdrawn) {
    enum class Action { Cancel, Abandon, Withdraw };
    struct Case {
        const char* name;
        Action action;
        Admission expected;
    };
    const Case cases[] = {
        {"cancelled", Action::Cancel, Admission::Cancelled},
        {"abandoned", Action::Abandon, Admission::Abandoned},
        {"withdrawn", Action::Withdraw, Admission::Entered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationGate gate;
        const std::atomic<bool> never{false};
        int inside = 0, owner = 0, later = 0;
        EnterNow(gate, &inside);

        // The flag lives on the heap so that the address sanitizer sees a read after it is gone.
        auto cancel = std::make_unique<std::atomic<bool>>(false);
        std::unique_ptr<Entrant> waiting;
        OperationGate::Ticket withdrawn;
        if (c.action == Action::Withdraw) {
            gate.Queue(withdrawn, &owner, *cancel);  // an operation whose thread never started
        } else {
            waiting = std::make_unique<Entrant>(gate, &owner, *cancel);
        }
        Entrant next(gate, &later, never);
        switch (c.action) {
            case Action::Cancel:
                cancel->store(true);
                gate.WakeWaiters();
                break;
            case Action::Abandon:
                gate.Abandon(&owner);
                cancel.reset();  // the owner is gone: the waiter must not read its flag again
                break;
            case Action::Withdraw:
                gate.Withdraw(withdrawn);
                break;
        }
        if (waiting) {
            EXPECT_EQ(waiting->Join(), c.expected);
        }
        // The one behind it still waits for the one inside, then gets in.
        EXPECT_TRUE(Eventually([&] { return gate.WaitingCount() == 1; }));
        gate.Leave();
        EXPECT_EQ(next.Join(), Admission::Entered);
    }
    // A flag already set keeps an operation out even of a free gate.
    OperationGate gate;
    const std::atomic<bool> set{true};
    OperationGate::Ticket ticket;
    gate.Queue(ticket, &gate, set);
    EXPECT_EQ(gate.Enter(ticket), Admission::Cancelled);
}

// ---------------------------------------------------------------------------------------------
// Service objects

// What the callbacks of all operations of a test saw, in the order they saw it.
class Journal {
public:
    void Add(int operation, char event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({operation, event});
    }
    // The operations whose progress calls came, in order, with repeats of one operation merged:
    // {1, 2} when every progress of 1 came before any of 2.
    std::vector<int> ProgressRuns() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> runs;
        for (const auto& [operation, event] : m_events) {
            if (event == 'p' && (runs.empty() || runs.back() != operation)) {
                runs.push_back(operation);
            }
        }
        return runs;
    }
    // The events of one operation: 's' start, 'p' progress (repeats merged), 'e' end.
    std::string EventsOf(int operation) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string events;
        for (const auto& [op, event] : m_events) {
            if (op == operation && (events.empty() || events.back() != event)) events += event;
        }
        return events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, char>> m_events;
};

// A callback that writes into the journal, can hold its worker inside the first OnProgress (and
// so inside the gate) until the test lets it go, and lets the test wait for OnStopBinding alone.
class GateCallback final : public StopWaitingCallback {
public:
    GateCallback(Journal& journal, int operation) : m_journal(journal), m_operation(operation) {}

    void HoldAtFirstProgress() { m_hold = true; }
    // OnStartBinding throws, as a faulty host's callback may.
    void ThrowAtStart() { m_throwAtStart = true; }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 300s, [this] { return m_held; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }

    HRESULT OnStartBinding(DWORD, IBinding*) override {
        m_journal.Add(m_operation, 's');
        if (m_throwAtStart) throw std::runtime_error("callback failed");
        return S_OK;
    }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
        m_journal.Add(m_operation, 'p');
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_hold; });
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR text) override {
        m_journal.Add(m_operation, 'e');
        return StopWaitingCallback::OnStopBinding(hr, text);
    }

private:
    Journal& m_journal;
    const int m_operation;
    bool m_hold = false;
    bool m_throwAtStart = false;
    bool m_held = false;
};

using Operation = LongOperation;

// One long operation on a CSV file of its own: a shipped sample repeated `copies` times. The
// certificate samples get a grouping code per copy and line, so that every record makes a
// document of its own (the copies would otherwise fail as one group).
class Job {
public:
    Job(const TempDir& temp, const std::string& name, Operation operation, const char* sample,
        int copies)
        : m_operation(operation), m_certificate(std::string(sample).rfind("TEG900", 0) == 0),
          m_folder(temp.Sub(name)), m_csvPath(temp.path() / (name + ".csv")) {
        const std::vector<std::string> lines = SampleLines(sample);
        for (int copy = 0; copy < copies; ++copy) {
            for (size_t i = 0; i < lines.size(); ++i) {
                m_csv += m_certificate ? Regrouped(lines[i], copy, i) : lines[i];
                m_csv += "\r\n";
            }
        }
        WriteBytes(m_csvPath, m_csv);
    }

    HRESULT Start(CAICsvConvXML* service, IBindStatusCallback* callback) const {
        return StartOnFile(service, callback, m_operation, m_certificate, m_csvPath, m_csv,
                           m_folder);
    }

    // Files written into the job's output folder so far.
    size_t FilesWritten() const { return FileNames(m_folder).size(); }
    void ClearOutput() const {
        for (const auto& entry : fs::directory_iterator(m_folder)) fs::remove(entry.path());
    }

private:
    static std::string Regrouped(const std::string& line, int copy, size_t index) {
        const size_t first = line.find(',');
        const size_t second = line.find(',', first + 1);
        return line.substr(0, first + 1) + "G" + std::to_string(copy) + "x" +
               std::to_string(index) + line.substr(second);
    }

    Operation m_operation;
    bool m_certificate;
    fs::path m_folder;
    fs::path m_csvPath;
    std::string m_csv;
};

// What an operation leaves for the host. Document ids carry the clock and are masked.
struct Outcome {
    HRESULT hr;
    std::u16string error;
    std::vector<std::pair<std::u16string, std::string>> documents;
    size_t files;

    bool operator==(const Outcome& other) const {
        return hr == other.hr && error == other.error && documents == other.documents &&
               files == other.files;
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "hr " << std::hex << outcome.hr << std::dec << ", "
               << codepage::WideToUtf8(outcome.error).substr(0, 200) << ", "
               << outcome.documents.size() << " documents, " << outcome.files << " files";
}

Outcome OutcomeOf(const Service& service, GateCallback& callback, const Job& job) {
    static const std::regex documentId(" id=\"[^\"]*\"");
    Outcome outcome{callback.Outcome(), service.Error(), {}, job.FilesWritten()};
    for (const auto& [csv, xml] : service.Documents()) {
        outcome.documents.emplace_back(
            csv, std::regex_replace(codepage::WideToUtf8(xml), documentId, " id=\"\""));
    }
    return outcome;
}

bool WorkersFinished() {
    return Eventually([] { return ServerUsage::RunningWorkerCount() == 0; });
}

TEST(OperationGate, OperationsOfTwoObjectsAtOnceEndAsIfRunOneAfterTheOther) {
    struct Side {
        Operation operation;
        const char* sample;
        int copies;
    };
    struct Case {
        const char* name;
        Side first, second;
    };
    // Findings of both kinds, warnings, documents and files: each side alone would fill the
    // process-wide error store, and two at once unguarded would write into each other's.
    const Case cases[] = {
        {"check with errors beside a file conversion",
         {Operation::Check, "TEG203_errors.csv", 40},
         {Operation::ConvertFile, "TEG900_valid.csv", 40}},
        {"data conversion beside a check with errors",
         {Operation::ConvertData, "TEG204_valid.csv", 40},
         {Operation::Check, "TEG900_errors.csv", 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const Job first(temp, "first", c.first.operation, c.first.sample, c.first.copies);
        const Job second(temp, "second", c.second.operation, c.second.sample, c.second.copies);

        // One after the other.
        Journal alone;
        std::vector<Outcome> expected;
        for (const Job* job : {&first, &second}) {
            Service service;
            GateCallback callback(alone, 0);
            ASSERT_EQ(job->Start(service.operator->(), &callback), S_OK);
            ASSERT_TRUE(callback.WaitForStopBinding());
            ASSERT_TRUE(WorkersFinished());
            expected.push_back(OutcomeOf(service, callback, *job));
            job->ClearOutput();
        }
        ASSERT_NE(expected[0].error + expected[1].error, u"");

        // At once, on two objects.
        Journal together;
        Service services[2];
        GateCallback callbacks[2] = {{together, 1}, {together, 2}};
        ASSERT_EQ(first.Start(services[0].operator->(), &callbacks[0]), S_OK);
        ASSERT_EQ(second.Start(services[1].operator->(), &callbacks[1]), S_OK);
        for (GateCallback& callback : callbacks) ASSERT_TRUE(callback.WaitForStopBinding());
        ASSERT_TRUE(WorkersFinished());
        EXPECT_EQ(OutcomeOf(services[0], callbacks[0], first), expected[0]);
        EXPECT_EQ(OutcomeOf(services[1], callbacks[1], second), expected[1]);
        // The records of one were processed before any of the other's.
        EXPECT_EQ(together.ProgressRuns().size(), 2u);
        for (int operation : {1, 2}) EXPECT_EQ(together.EventsOf(operation), "spe");
    }
}

TEST(OperationGate, AWaitingOperationEndsAsCancelledWhenCancelledOrReleased) {
    struct Case {
        const char* name;
        bool release;  // else SetCancel
    };
    const Case cases[] = {{"cancelled", false}, {"released", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const Job running(temp, "running", Operation::Check, "TEG203_errors.csv", 2);
        const Job waiting(temp, "waiting", Operation::ConvertFile, "TEG900_valid.csv", 2);
        Journal journal;
        GateCallback runningCallback(journal, 1), waitingCallback(journal, 2);

        // The first operation is held inside the gate by its own callback.
        Service first;
        runningCallback.HoldAtFirstProgress();
        ASSERT_EQ(running.Start(first.operator->(), &runningCallback), S_OK);
        ASSERT_TRUE(runningCallback.WaitUntilHeld());

        HoldXmlPlatform();
        void* created = nullptr;
        ASSERT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_CAICsvConvXML, &created), S_OK);
        auto* second = static_cast<CAICsvConvXML*>(created);
        ASSERT_EQ(waiting.Start(second, &waitingCallback), S_OK);
        EXPECT_EQ(OperationGate::Process().WaitingCount(), 1u);

        if (c.release) {
            EXPECT_EQ(second->Release(), 0u);
        } else {
            EXPECT_EQ(second->SetCancel(), S_OK);
        }
        // It ends while the first still runs, without running: no progress, no files.
        ASSERT_TRUE(waitingCallback.WaitForStopBinding());
        EXPECT_EQ(waitingCallback.Outcome(), S_OK);
        EXPECT_EQ(journal.EventsOf(2), "se");
        EXPECT_FALSE(runningCallback.Stopped());
        EXPECT_EQ(waiting.FilesWritten(), 0u);
        if (!c.release) {
            OwnedBstr error;
            EXPECT_EQ(second->GetError(error.out()), S_OK);
            EXPECT_EQ(error.str(), u"");
            EXPECT_EQ(second->Release(), 0u);
        }
        // Its worker is gone as well, without waiting for the first.
        EXPECT_TRUE(Eventually([] { return ServerUsage::RunningWorkerCount() == 1; }));

        runningCallback.LetGo();
        ASSERT_TRUE(runningCallback.WaitForStopBinding());
        ASSERT_TRUE(WorkersFinished());
        EXPECT_EQ(runningCallback.Outcome(), E_FAIL);
        EXPECT_NE(first.Error(), u"");
    }
}

TEST(OperationGate, AnOperationCutShortBeforeItsTurnLeavesTheQueue) {
    // The worker gives up on an operation whose callback throws in OnStartBinding: its place in
    // the queue goes with it, and the next operation of the process runs.
    TempDir temp;
    const Job job(temp, "job", Operation::Check, "TEG900_valid.csv", 1);
    Journal journal;
    Service faulty, next;
    GateCallback throwing(journal, 1), normal(journal, 2);
    throwing.ThrowAtStart();
    ASSERT_EQ(job.Start(faulty.operator->(), &throwing), S_OK);
    ASSERT_TRUE(WorkersFinished());
    EXPECT_EQ(OperationGate::Process().WaitingCount(), 0u);

    ASSERT_EQ(job.Start(next.operator->(), &normal), S_OK);
    ASSERT_TRUE(normal.WaitForStopBinding());
    EXPECT_EQ(normal.Outcome(), S_OK);
    EXPECT_EQ(journal.EventsOf(2), "spe");
    ASSERT_TRUE(WorkersFinished());
}

}  // namespace
