#include "HostCallback.h"

#include <cstdio>

HostCallback::HostCallback(bool showProgress)
    : showProgress_(showProgress), started_(std::chrono::steady_clock::now()) {}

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
ULONG HostCallback::AddRef() { return ++references_; }
ULONG HostCallback::Release() { return --references_; }

HRESULT HostCallback::OnStartBinding(DWORD, IBinding*) {
    started_ = std::chrono::steady_clock::now();
    return S_OK;
}

HRESULT HostCallback::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT HostCallback::OnLowResource(DWORD) { return S_OK; }

HRESULT HostCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR) {
    records_ = static_cast<long>(progressMax);
    if (showProgress_) DrawProgress(progress, progressMax);
    return S_OK;
}

HRESULT HostCallback::OnStopBinding(HRESULT result, LPCWSTR) {
    if (progressShown_) ClearProgress();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = result;
        stoppedFlag_ = true;
    }
    stopped_.notify_all();
    return S_OK;
}

HRESULT HostCallback::GetBindInfo(DWORD*, BINDINFO*) { return E_NOTIMPL; }
HRESULT HostCallback::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) { return S_OK; }
HRESULT HostCallback::OnObjectAvailable(REFIID, IUnknown*) { return S_OK; }

bool HostCallback::WaitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stopped_.wait_for(lock, timeout, [this] { return stoppedFlag_; });
}

void HostCallback::DrawProgress(ULONG done, ULONG total) {
    constexpr int kWidth = 30;
    const double fraction = total == 0 ? 0.0 : static_cast<double>(done) / total;
    const int filled = static_cast<int>(fraction * kWidth);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %lu/%lu records %3d%% %.1fs", bar,
                 static_cast<unsigned long>(done), static_cast<unsigned long>(total),
                 static_cast<int>(fraction * 100), elapsed);
    std::fflush(stderr);
    progressShown_ = true;
}

void HostCallback::ClearProgress() {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progressShown_ = false;
}
