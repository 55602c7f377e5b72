/*
 * Keeps the queue as a doubly linked list of tickets that callers own, guarded by one mutex, with
 * one condition variable woken on every change. Queue appends at the tail on the starting thread.
 * Enter blocks until its ticket heads the list and no operation is inside, or until the ticket is
 * cancelled or abandoned. Leave frees the gate for the next ticket. Pass pairs Enter with Leave
 * for one scope. Withdraw and Abandon handle tickets whose operation never waits or whose owner
 * goes away.
 */
#include "service/OperationGate.h"

// Enter runs inside the constructor, so a Pass has already waited, and either got in or given up,
// by the time it exists.
OperationGate::Pass::Pass(OperationGate& gate, Ticket& ticket)
    : m_gate(gate), m_admission(gate.Enter(ticket)) {}

OperationGate::Pass::~Pass() {
    // Only an entered pass leaves: a cancelled or abandoned one never set m_occupied, so clearing
    // it would let a second operation in beside the first.
    if (m_admission == Admission::Entered) m_gate.Leave();
}

OperationGate& OperationGate::Process() {
    // The function-local static is initialised once even when several threads make the first call
    // together.
    static OperationGate* gate = new OperationGate;
    return *gate;
}

void OperationGate::Queue(Ticket& ticket, const void* owner, const std::atomic<bool>& cancel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ticket.m_owner = owner;
    ticket.m_cancel = &cancel;
    // Every field is reset, so one ticket can be queued again for a later operation once it has
    // left the queue.
    ticket.m_abandoned = false;
    ticket.m_queued = true;
    ticket.m_next = nullptr;
    ticket.m_previous = m_last;
    if (m_last != nullptr) {
        m_last->m_next = &ticket;
    } else {
        m_first = &ticket;
    }
    m_last = &ticket;
    ++m_waiting;
}

OperationGate::Admission OperationGate::Enter(Ticket& ticket) {
    std::unique_lock<std::mutex> lock(m_mutex);
    Admission admission = Admission::Entered;
    // The abandoned mark comes first: once it is set, the cancel flag may already be gone.
    m_changed.wait(lock, [&] {
        if (ticket.m_abandoned) {
            admission = Admission::Abandoned;
        } else if (ticket.m_cancel->load()) {
            admission = Admission::Cancelled;
        } else {
            // With neither flag set, the ticket waits its turn: with A inside and B, C queued, B
            // gets in only after A's Leave clears m_occupied, and C waits for B.
            return !m_occupied && m_first == &ticket;
        }
        return true;
    });
    // The ticket is taken out whatever the admission, so one that gives up no longer holds back
    // the tickets behind it.
    Unqueue(ticket);
    if (admission == Admission::Entered) m_occupied = true;
    // The next ticket may now be first (or get in, when this one gave up).
    m_changed.notify_all();
    return admission;
}

void OperationGate::Leave() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_occupied = false;
    m_changed.notify_all();
}

void OperationGate::Withdraw(Ticket& ticket) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Enter has already unqueued a ticket that was waited on, so this return keeps m_waiting from
    // being decremented twice.
    if (!ticket.m_queued) return;
    Unqueue(ticket);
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
    // Matching tickets are only marked, not unlinked: each waiting worker takes its own ticket out
    // when Enter sees the mark.
    for (Ticket* ticket = m_first; ticket != nullptr; ticket = ticket->m_next) {
        if (ticket->m_owner != owner) continue;
        ticket->m_abandoned = true;
        found = true;
    }
    if (found) m_changed.notify_all();
}

size_t OperationGate::WaitingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

// Callers hold m_mutex and pass only a queued ticket; head and tail are patched when the ticket is
// first or last.
void OperationGate::Unqueue(Ticket& ticket) {
    if (ticket.m_previous != nullptr) {
        ticket.m_previous->m_next = ticket.m_next;
    } else {
        m_first = ticket.m_next;
    }
    if (ticket.m_next != nullptr) {
        ticket.m_next->m_previous = ticket.m_previous;
    } else {
        m_last = ticket.m_previous;
    }
    ticket.m_next = nullptr;
    ticket.m_previous = nullptr;
    ticket.m_queued = false;
    --m_waiting;
}
