/*
 * Forwards the component's bind-status calls from its worker thread to an optional progress bar
 * and hands the stop outcome to the main thread. OnStopBinding stores the outcome and a stopped
 * flag under a mutex and wakes WaitForStop, which the main thread calls in a loop.
 */
#include "HostCallback.h"

HostCallback::HostCallback(ProgressBar* progress) : m_progress(progress) {}

HRESULT HostCallback::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IBindStatusCallback)) {
        *object = static_cast<IBindStatusCallback*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The callback lives on the host's stack for the whole operation; counting is kept for form.
ULONG HostCallback::AddRef() { return ++m_references; }
ULONG HostCallback::Release() { return --m_references; }

HRESULT HostCallback::OnStartBinding(DWORD, IBinding*) {
    if (m_progress != nullptr) m_progress->Start();
    return S_OK;
}

HRESULT HostCallback::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT HostCallback::OnLowResource(DWORD) { return S_OK; }

HRESULT HostCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR) {
    // progressMax is kept as the file's record count, which Records() reports.
    m_records = static_cast<long>(progressMax);
    if (m_progress != nullptr) m_progress->Update(progress, progressMax);
    return S_OK;
}

HRESULT HostCallback::OnStopBinding(HRESULT result, LPCWSTR) {
    if (m_progress != nullptr) m_progress->Clear();
    {
        // The outcome is stored before the flag is set and waiters are woken, so a woken waiter
        // always reads it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome = result;
        m_stoppedFlag = true;
    }
    m_stopped.notify_all();
    return S_OK;
}

HRESULT HostCallback::GetBindInfo(DWORD*, BINDINFO*) { return E_NOTIMPL; }
HRESULT HostCallback::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) { return S_OK; }
HRESULT HostCallback::OnObjectAvailable(REFIID, IUnknown*) { return S_OK; }

bool HostCallback::WaitForStop(std::chrono::milliseconds timeout) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also catches a stop that happened before the wait began, and spurious
        // wakeups.
        if (m_stopped.wait_for(lock, timeout, [this] { return m_stoppedFlag; })) return true;
    }
    // On a timeout the bar ticks, so it keeps moving between progress reports.
    if (m_progress != nullptr) m_progress->Tick();
    return false;
}
