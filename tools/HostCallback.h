#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/ComInterfaces.h"

// The host's IBindStatusCallback: draws a progress bar on standard error when that is a terminal,
// and lets the main thread wait for OnStopBinding. The component calls it on its worker thread.
class HostCallback final : public IBindStatusCallback {
public:
    explicit HostCallback(bool showProgress);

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

    // Waits up to the given time for OnStopBinding; true once it has been called.
    bool WaitForStop(std::chrono::milliseconds timeout);
    HRESULT Outcome() const { return outcome_; }
    // The number of records the last progress report named, or -1 before any.
    long Records() const { return records_; }

private:
    void DrawProgress(ULONG done, ULONG total);
    void ClearProgress();

    std::atomic<ULONG> references_{1};
    const bool showProgress_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point started_;

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stoppedFlag_ = false;
    HRESULT outcome_ = E_FAIL;
    std::atomic<long> records_{-1};
};
