#pragma once

// The base of the tests' IBindStatusCallbacks: the methods the component never calls, a
// reference count that the test's stack owns, nothing done on start or progress, and the
// outcome of OnStopBinding kept for a test that waits for it. A test's callback overrides what
// it watches.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/ComInterfaces.h"

namespace support {

class CallbackStubs : public IBindStatusCallback {
public:
    virtual ~CallbackStubs() = default;

    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT OnLowResource(DWORD) override { return E_NOTIMPL; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    HRESULT GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
};

// Keeps the outcome passed to OnStopBinding and lets the test wait for the call. A callback that
// keeps more state under the same lock uses m_mutex and m_changed.
class StopWaitingCallback : public CallbackStubs {
public:
    // Waits for OnStopBinding alone: the worker may still be cleaning up after it.
    bool WaitForStopBinding(std::chrono::seconds limit = std::chrono::seconds(300)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_stopped; });
    }
    bool Stopped() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }
    HRESULT Outcome() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcome;
    }
    // Forgets the last OnStopBinding, for a callback passed to another operation.
    void Rearm() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = false;
        m_outcome = E_UNEXPECTED;
    }

    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome = hr;
        m_stopped = true;
        m_changed.notify_all();
        return S_OK;
    }

protected:
    std::mutex m_mutex;
    std::condition_variable m_changed;

private:
    HRESULT m_outcome = E_UNEXPECTED;
    bool m_stopped = false;
};

}  // namespace support
