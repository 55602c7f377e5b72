#include "service/OperationGate.h"

OperationGate::Pass::Pass(OperationGate& gate, const void* owner,
                          const std::atomic<bool>& cancel)
    : m_gate(gate), m_admission(gate.Enter(owner, cancel)) {}

OperationGate::Pass::~Pass() {
    if (m_admission == Admission::Entered) m_gate.Leave();
}

OperationGate& OperationGate::Process() {
    static OperationGate* gate = new OperationGate;
    return *gate;
}

OperationGate::Admission OperationGate::Enter(const void* owner,
                                              const std::atomic<bool>& cancel) {
    Waiter waiter{owner, &cancel};
    std::unique_lock<std::mutex> lock(m_mutex);
    Queue(waiter);
    Admission admission = Admission::Entered;
    // The abandoned mark comes first: once it is set, the cancel flag may already be gone.
    m_changed.wait(lock, [&] {
        if (waiter.abandoned) {
            admission = Admission::Abandoned;
        } else if (waiter.cancel->load()) {
            admission = Admission::Cancelled;
        } else {
            return !m_occupied && m_first == &waiter;
        }
        return true;
    });
    Unqueue(waiter);
    if (admission == Admission::Entered) m_occupied = true;
    // The next in the queue may now be first (or let in, when this one gave up).
    m_changed.notify_all();
    return admission;
}

void OperationGate::Leave() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_occupied = false;
    m_changed.notify_all();
}

void OperationGate::WakeWaiters() {
    // Taking the lock orders the wake-up after a waiter's last look at its flag: a flag set just
    // before this call is seen.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

void OperationGate::Abandon(const void* owner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool found = false;
    for (Waiter* waiter = m_first; waiter != nullptr; waiter = waiter->next) {
        if (waiter->owner != owner) continue;
        waiter->abandoned = true;
        found = true;
    }
    if (found) m_changed.notify_all();
}

size_t OperationGate::WaitingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

void OperationGate::Queue(Waiter& waiter) {
    waiter.previous = m_last;
    if (m_last != nullptr) {
        m_last->next = &waiter;
    } else {
        m_first = &waiter;
    }
    m_last = &waiter;
    ++m_waiting;
}

void OperationGate::Unqueue(Waiter& waiter) {
    if (waiter.previous != nullptr) {
        waiter.previous->next = waiter.next;
    } else {
        m_first = waiter.next;
    }
    if (waiter.next != nullptr) {
        waiter.next->previous = waiter.previous;
    } else {
        m_last = waiter.previous;
    }
    --m_waiting;
}
