# vindrasollek.exe: the host cross-built for Windows. CLI11 and nlohmann/json are header-only; the
# cross toolchain sees only its own root, so the build machine's headers of the two are linked
# into a folder of the build tree, which alone is added to the include path.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/host-headers)
foreach(header_folder CLI nlohmann)
    find_path(vs_${header_folder}_parent ${header_folder} PATHS /usr/include
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(CREATE_LINK ${vs_${header_folder}_parent}/${header_folder}
        ${CMAKE_CURRENT_BINARY_DIR}/host-headers/${header_folder} SYMBOLIC)
endforeach()
add_library(vs_host_headers INTERFACE)
target_include_directories(vs_host_headers SYSTEM INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/host-headers)
add_library(nlohmann_json::nlohmann_json ALIAS vs_host_headers)
add_library(CLI11::CLI11 ALIAS vs_host_headers)

# The program sits beside vindrasollek.dll, where it looks for it first; the run-time libraries
# are linked in, so the two files are all it needs.
function(vs_windows_host target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_link_options(${target} PRIVATE -static)
    target_link_libraries(${target} PRIVATE ole32 oleaut32 shell32)
endfunction()
