// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "HostPlatform.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"

namespace {

std::string Utf8(const wchar_t* text) {
    return codepage::WideToUtf8(std::u16string_view(AsU16(text), std::wcslen(text)));
}

}  // namespace

namespace hostplatform {

Arguments::Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) m_texts.push_back(Utf8(wide[i]));
        ::LocalFree(wide);
    } else {
        m_texts.assign(argv, argv + argc);  // the narrow arguments rather than none
    }
    for (auto& text : m_texts) m_pointers.push_back(text.data());
    m_pointers.push_back(nullptr);
}

void PrepareConsole() {
    ::SetConsoleOutputCP(CP_UTF8);
    // The progress bar on standard error redraws itself with terminal escapes, which a console
    // reads only when asked to.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode))
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int OpenForReading(const std::string& path) {
    const std::u16string wide = codepage::Utf8ToWide(path);
    return ::_wopen(AsOle(wide.c_str()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int StandardInput() {
    ::_setmode(_fileno(stdin), _O_BINARY);  // CR LF stays CR LF
    return _fileno(stdin);
}

}  // namespace hostplatform
