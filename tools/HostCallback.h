#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ProgressBar.h"
#include "platform/ComInterfaces.h"

// The host's IBindStatusCallback: shows the progress (when given a bar) and lets the main
// thread wait for OnStopBinding. The component calls it on its worker thread.
class HostCallback final : public IBindStatusCallback {
public:
    // `progress` may be null: nothing is shown.
    explicit HostCallback(ProgressBar* progress);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override;
    HRESULT GetPriority(LONG* priority) override;
    HRESULT OnLowResource(DWORD reserved) override;
    HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                       LPCWSTR statusText) override;
    HRESULT OnStopBinding(HRESULT result, LPCWSTR error) override;
    HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo) override;
    HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT OnObjectAvailable(REFIID riid, IUnknown* object) override;

    // Waits up to the given time for OnStopBinding; true once it has been called. The progress
    // shown is kept moving meanwhile.
    bool WaitForStop(std::chrono::milliseconds timeout);
    HRESULT Outcome() const { return m_outcome; }
    // The number of records the last progress report named, or -1 before any.
    long Records() const { return m_records; }

private:
    std::atomic<ULONG> m_references{1};
    ProgressBar* const m_progress;

    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stoppedFlag = false;
    HRESULT m_outcome = E_FAIL;
    std::atomic<long> m_records{-1};
};
