#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// Lets the long operations of a process into the process-wide state one at a time. The error
// store is one per process and unlocked, so two objects whose operations overlapped would write
// into each other's findings; every worker passes this gate before its pipeline runs and leaves
// it when the pipeline ends, and a second operation waits at the gate until the first has left.
//
// Waiting operations are let in in the order they came. A waiting operation stops waiting when
// its object's cancel flag is set (SetCancel wakes the gate) or when its object goes away while
// it waits (Abandon); in both cases it never enters.
class OperationGate {
public:
    enum class Admission {
        Entered,    // the operation is inside and must call Leave
        Cancelled,  // the cancel flag was set before the operation got in
        Abandoned,  // the owner went away: it must not be touched any more
    };

    // Leaves the gate at the end of its scope when it was entered, whatever way the scope ends.
    class Pass {
    public:
        Pass(OperationGate& gate, const void* owner, const std::atomic<bool>& cancel);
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

    // Waits until no operation is inside and every operation that came earlier has entered or
    // given up, then enters. `owner` names who may abandon the wait (the service object);
    // `cancel` is read while waiting until the owner is abandoned, never after.
    Admission Enter(const void* owner, const std::atomic<bool>& cancel);
    void Leave();

    // Wakes the waiting operations so that one whose cancel flag was just set stops waiting.
    void WakeWaiters();
    // Every operation waiting for `owner` stops waiting and no longer reads what it was given;
    // called before the owner is destroyed.
    void Abandon(const void* owner);

    // Operations waiting now (for tests that need an operation to be waiting).
    size_t WaitingCount() const;

private:
    // One waiting operation, on its worker's stack, linked into the queue while it waits (no
    // allocation, so that waiting cannot fail).
    struct Waiter {
        const void* owner;
        const std::atomic<bool>* cancel;
        bool abandoned = false;
        Waiter* next = nullptr;
        Waiter* previous = nullptr;
    };

    void Queue(Waiter& waiter);
    void Unqueue(Waiter& waiter);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_occupied = false;
    Waiter* m_first = nullptr;  // the queue in arrival order
    Waiter* m_last = nullptr;
    size_t m_waiting = 0;
};
