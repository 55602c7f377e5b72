# The in-process COM server for Windows: vindrasollek.dll with its module definition (exactly the
# five entry points), its type library (compiled from the IDL with widl, embedded as TYPELIB
# resource 1) and its version resource. Everything but the system's own DLLs is linked in
# statically (libstdc++, libgcc, winpthread, Xerces-C), so the DLL is the only file to ship.

set(vs_windows_dir ${CMAKE_CURRENT_SOURCE_DIR}/Vindrasollek/service/windows)
set(vs_typelib ${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.tlb)

# widl resolves importlib("stdole2.tlb") from this folder: Wine installs the file there.
find_program(VS_WIDL NAMES ${VINDRASOLLEK_MINGW_TRIPLET}-widl widl REQUIRED)
find_path(VS_STDOLE_DIR stdole2.tlb
    PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows
          /usr/lib/wine/x86_64-windows /usr/lib/wine/i386-windows
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vs_widl_target --win64)
else()
    set(vs_widl_target --win32)
endif()
add_custom_command(OUTPUT ${vs_typelib}
    COMMAND ${VS_WIDL} ${vs_widl_target} -t -L ${VS_STDOLE_DIR} -o ${vs_typelib}
            ${vs_windows_dir}/vindrasollek.idl
    DEPENDS ${vs_windows_dir}/vindrasollek.idl
    COMMENT "Building the type library vindrasollek.tlb"
    VERBATIM)
add_custom_target(vindrasollek_typelib DEPENDS ${vs_typelib})

# The resource script names the type library by its path in the build folder.
configure_file(${vs_windows_dir}/vindrasollek.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.rc PROPERTIES
    OBJECT_DEPENDS ${vs_typelib})

add_library(vindrasollek SHARED ${service_sources} ${vs_windows_dir}/vindrasollek.def
    ${CMAKE_CURRENT_BINARY_DIR}/vindrasollek.rc)
add_library(Vindrasollek::Library ALIAS vindrasollek)
add_dependencies(vindrasollek vindrasollek_typelib)
set_target_properties(vindrasollek PROPERTIES EXPORT_NAME Library PREFIX "" OUTPUT_NAME vindrasollek
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(vindrasollek PUBLIC vindrasollek_interface PRIVATE vs_pipeline
    oleaut32 ole32 uuid advapi32)
target_link_options(vindrasollek PRIVATE -static -static-libgcc -static-libstdc++
    -Wl,--enable-stdcall-fixup)
