#include "HostCallback.h"

HostCallback::HostCallback(ProgressBar* progress) : progress_(progress) {}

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
    if (progress_ != nullptr) progress_->Start();
    return S_OK;
}

HRESULT HostCallback::GetPriority(LONG*) { return E_NOTIMPL; }
HRESULT HostCallback::OnLowResource(DWORD) { return S_OK; }

HRESULT HostCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG, LPCWSTR) {
    records_ = static_cast<long>(progressMax);
    if (progress_ != nullptr) progress_->Update(progress, progressMax);
    return S_OK;
}

HRESULT HostCallback::OnStopBinding(HRESULT result, LPCWSTR) {
    if (progress_ != nullptr) progress_->Clear();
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
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_.wait_for(lock, timeout, [this] { return stoppedFlag_; })) return true;
    }
    if (progress_ != nullptr) progress_->Tick();
    return false;
}
