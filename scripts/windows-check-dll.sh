#!/usr/bin/env bash
# Static checks of a built vindrasollek.dll that need no Windows to run it (the i686 DLL cannot
# run on these machines): it exports exactly the five entry points, imports only DLLs of the
# system, holds no thread-local object with a destructor, and, for i686, every entry point and
# every COM method of the component's classes uses the stdcall convention (GCC decorates stdcall
# symbols with @<argument bytes>).
#
#   scripts/windows-check-dll.sh build/windows-x86    (or build/windows-x64)
set -euo pipefail
build="${1:?usage: windows-check-dll.sh BUILD_FOLDER}"
dll="$build/vindrasollek.dll"
fail=0
problem() { echo "FAIL: $*"; fail=1; }

if objdump -f "$dll" | grep -q 'pei-i386'; then arch=i686; else arch=x86_64; fi
objdump="$arch-w64-mingw32-objdump"
nm="$arch-w64-mingw32-nm"

headers="$("$objdump" -p "$dll")"
exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\t\[/ {print $NF; next} on {on=0}' <<<"$headers" | sort)"
expected="$(printf '%s\n' DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer)"
[ "$exports" = "$expected" ] || problem "exports are not exactly the five entry points: $(echo $exports)"

imports="$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)"
for dll_name in $imports; do
    case "$dll_name" in
        kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | advapi32.dll | user32.dll | \
        api-ms-win-*) ;;
        *) problem "imports a DLL that is not part of Windows: $dll_name" ;;
    esac
done

# A thread-local object with a destructor makes the run-time library load the DLL once more
# for each thread that uses it, until that thread's exit notifications; the DLL's lifetime
# must rest on its own worker accounting alone.
if "$nm" "$dll" | grep -q ' T _*__cxa_thread_atexit$'; then
    problem "a thread-local object with a destructor is linked in (__cxa_thread_atexit)"
fi

if [ "$arch" = i686 ]; then
    objects="$(find "$build/CMakeFiles/vindrasollek.dir" -name '*.obj')"
    # shellcheck disable=SC2086
    symbols="$("$nm" --defined-only $objects | awk '$2 ~ /[TW]/ {print $3}' | sort -u)"
    for entry in DllGetClassObject@12 DllCanUnloadNow@0 DllRegisterServer@0 \
        DllUnregisterServer@0 DllInstall@8; do
        grep -qx "_$entry" <<<"$symbols" || problem "entry point not stdcall: _$entry missing"
    done
    methods='QueryInterface|AddRef|Release|GetTypeInfoCount|GetTypeInfo|GetIDsOfNames|Invoke|CsvCheckToSpecificAccount|CsvConvToSpecificAccount|GetFirst|GetNext|SetCancel|GetError|CsvConvToSpecificAccountData|CsvCheckToCertificateOfBalance|CsvConvToCertificateOfBalance|CsvConvToCertificateOfBalanceData|InterfaceSupportsErrorInfo|GetInterfaceSafetyOptions|SetInterfaceSafetyOptions|CreateInstance|LockServer'
    # The scripting class and the callback it hands to the object.
    methods+='|Check|Convert|ConvertData|Wait|Cancel|NextDocument|get_Done|get_Result'
    methods+='|get_ErrorText|get_Progress|get_ProgressMax|get_DocumentCsv|get_DocumentXml'
    methods+='|OnStartBinding|GetPriority|OnLowResource|OnProgress|OnStopBinding|GetBindInfo'
    methods+='|OnDataAvailable|OnObjectAvailable'
    classes='CCACCsvConvXML|CCACCsvConvXML::InnerUnknown|ClassFactory'
    classes+='|CCACCsvConvXMLScript|CCACCsvConvXMLScript::Callback'
    checked=0
    while read -r symbol; do
        plain="${symbol#_}"
        demangled="$(c++filt "${plain%@*}")"
        # Only the virtual methods of the COM classes; the static CreateInstance is a plain call.
        [[ "$demangled" =~ ^($classes)::($methods)\( ]] || continue
        [[ "$demangled" =~ ^(CCACCsvConvXML|CCACCsvConvXMLScript)::CreateInstance\( ]] && continue
        checked=$((checked + 1))
        [[ "$symbol" =~ @[0-9]+$ ]] || problem "COM method without stdcall: $demangled"
    done < <(grep -E '^__ZN' <<<"$symbols" | grep -E "$(echo "$methods" | sed 's/|/|/g')")
    [ "$checked" -ge 55 ] || problem "found only $checked COM methods to check"
    echo "stdcall: $checked COM methods and the 5 entry points"
fi

echo "exports: $(echo $exports)"
echo "imports: $(echo $imports)"
[ "$fail" -eq 0 ] && echo "OK: $dll"
exit "$fail"
