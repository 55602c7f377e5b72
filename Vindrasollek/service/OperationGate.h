#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// Lets the long operations of a process into the process-wide state one at a time. The error
// store is one per process and unlocked, so two objects whose operations overlapped would write
// into each other's findings; every operation passes this gate before its pipeline runs and
// leaves it when the pipeline ends, and a second operation waits at the gate until the first has
// left.
//
// An operation takes its place in the queue when it is started, on the host's thread, and its
// worker waits there for its turn: operations get in in the order they were started, and an
// object released right after starting an operation still finds it queued. A waiting operation
// gives up when its object's cancel flag is set (SetCancel wakes the gate) or when its object
// goes away (Abandon); either way it never gets in.
class OperationGate {
public:
    enum class Admission {
        Entered,    // the operation is inside and must call Leave
        Cancelled,  // the cancel flag was set before the operation got in
        Abandoned,  // the owner went away: it must not be touched any more
    };

    // A place in the queue, owned by the operation that waits on it; not allocated by the gate,
    // so that queueing and waiting cannot fail.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        friend class OperationGate;
        const void* m_owner = nullptr;
        const std::atomic<bool>* m_cancel = nullptr;  // read only while not abandoned
        bool m_abandoned = false;
        bool m_queued = false;
        Ticket* m_next = nullptr;
        Ticket* m_previous = nullptr;
    };

    // Waits for the ticket's turn on construction and leaves the gate at the end of its scope
    // when it got in, whatever way the scope ends.
    class Pass {
    public:
        Pass(OperationGate& gate, Ticket& ticket);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        Admission Result() const { return m_admission; }

    private:
        OperationGate& m_gate;
        Admission m_admission;
    };

    OperationGate() = default;
    OperationGate(const OperationGate&) = delete;
    OperationGate& operator=(const OperationGate&) = delete;

    // The gate of this process. Created on first use and never destroyed: a worker may still be
    // waiting at it while the process exits.
    static OperationGate& Process();

    // Puts the ticket at the end of the queue for an operation of `owner` (who may abandon it)
    // whose cancel flag is `cancel`.
    void Queue(Ticket& ticket, const void* owner, const std::atomic<bool>& cancel);
    // Waits until the ticket is first in the queue and no operation is inside, then enters; or
    // gives up when its cancel flag is set or its owner abandons it. The ticket leaves the queue
    // either way.
    Admission Enter(Ticket& ticket);
    void Leave();
    // Takes a queued ticket out without waiting (its operation never started).
    void Withdraw(Ticket& ticket);

    // Wakes the waiting operations so that one whose cancel flag was just set gives up.
    void WakeWaiters();
    // Every ticket of `owner` still queued gives up, and its cancel flag is not read again;
    // called before the owner is destroyed.
    void Abandon(const void* owner);

    // Tickets in the queue now (for tests that need an operation to be waiting).
    size_t WaitingCount() const;

private:
    void Unqueue(Ticket& ticket);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_occupied = false;
    Ticket* m_first = nullptr;  // the queue in the order the operations were started
    Ticket* m_last = nullptr;
    size_t m_waiting = 0;
};
