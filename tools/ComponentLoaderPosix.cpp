#include "ComponentLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

std::filesystem::path HostFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// Candidate library paths, most specific first.
std::vector<std::string> Candidates() {
    std::vector<std::string> paths;
    if (const char* fromEnvironment = std::getenv("VINDRASOLLEK_LIBRARY");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        paths.emplace_back(fromEnvironment);
        return paths;
    }
    const auto host = HostFolder();
    if (!host.empty()) {
        paths.push_back((host / ".." / "libvindrasollek.so").string());  // build tree
        paths.push_back((host / VS_INSTALL_LIBRARY_FROM_HOST / "libvindrasollek.so.1").string());
    }
    paths.emplace_back("libvindrasollek.so.1");  // the loader's own search path
    return paths;
}

}  // namespace

ComponentLoader::~ComponentLoader() {
    // The library stays loaded until the process ends: a worker thread of the component may still
    // be returning from its last callback when the host is done.
}

bool ComponentLoader::Load() {
    std::string reasons;
    for (const auto& path : Candidates()) {
        if (path.find('/') != std::string::npos && !std::filesystem::exists(path)) continue;
        // Lazy: most of the libraries the component's XML parser pulls in (network, security)
        // are never called by an operation, and looking up all their functions at load was a
        // good part of a short run. The library itself is linked to bind at load.
        m_handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (m_handle != nullptr) return true;
        reasons += dlerror();
        reasons += "; ";
    }
    m_error = "cannot load the component library libvindrasollek.so (" + reasons +
              "set VINDRASOLLEK_LIBRARY to its path)";
    return false;
}

void* ComponentLoader::Symbol(const char* name) const {
    return m_handle == nullptr ? nullptr : dlsym(m_handle, name);
}
