#include <windows.h>

#include <cwchar>
#include <string_view>
#include <vector>

#include "ComponentLoader.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"

namespace {

std::string Utf8(std::wstring_view text) {
    return codepage::WideToUtf8(std::u16string_view(AsU16(text.data()), text.size()));
}

// The folder of vindrasollek.exe, with its final backslash.
std::wstring HostFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            return folder.substr(0, folder.find_last_of(L"\\/") + 1);
        }
        path.resize(path.size() * 2);
    }
}

// Candidate library paths, most specific first: the one named by VINDRASOLLEK_LIBRARY, else the
// DLL beside the host (as it is shipped and as the build tree has it), else the system's search.
std::vector<std::wstring> Candidates() {
    if (const wchar_t* named = ::_wgetenv(L"VINDRASOLLEK_LIBRARY"); named && *named) return {named};
    std::vector<std::wstring> paths;
    if (const std::wstring folder = HostFolder(); !folder.empty())
        paths.push_back(folder + L"vindrasollek.dll");
    paths.emplace_back(L"vindrasollek.dll");
    return paths;
}

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length != 0 ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : Utf8(message);
}

}  // namespace

ComponentLoader::~ComponentLoader() {
    // The library stays loaded until the process ends: a worker thread of the component may still
    // be returning from its last callback when the host is done.
}

bool ComponentLoader::Load() {
    std::string reasons;
    for (const auto& path : Candidates()) {
        m_handle = ::LoadLibraryW(path.c_str());
        if (m_handle != nullptr) return true;
        reasons += Utf8(path) + ": " + SystemMessage(::GetLastError()) + "; ";
    }
    m_error = "cannot load the component library vindrasollek.dll (" + reasons +
              "set VINDRASOLLEK_LIBRARY to its path)";
    return false;
}

void* ComponentLoader::Symbol(const char* name) const {
    if (m_handle == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}
