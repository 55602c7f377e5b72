#pragma once

// An interface pointer that holds one reference and releases it when it goes. Header-only, for
// the programs that hold the component's objects: the command-line host and the tests.

#include <utility>

template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(Interface* pointer) : m_pointer(pointer) {}
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }

    Interface* get() const { return m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // Releases the reference held and returns the place for a call that hands out a new one
    // (QueryInterface, CreateInstance, DllGetClassObject).
    void** out() {
        Reset();
        return reinterpret_cast<void**>(&m_pointer);
    }
    // Releases the reference now, before the pointer goes out of scope.
    void Reset() {
        if (m_pointer != nullptr) std::exchange(m_pointer, nullptr)->Release();
    }

private:
    Interface* m_pointer = nullptr;
};
