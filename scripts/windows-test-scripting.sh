# The Windows tests of script hosts and of the installer package, sourced by
# scripts/windows-test.sh: they use its Wine prefix, its helpers (section, step, winpath) and
# its variables (root, work, wine_log).

# A VBScript (tests/windows/ScriptHost.vbs) run by cscript drives the scripting companion class
# end to end. cscript under Wine shows no script errors and then exits 0: the script prints
# every step and ends with "script host: all passed" only when it got there with every step ok.
run_script_host() {
    local folder="$work/script-host"
    rm -rf "$folder"
    mkdir -p "$folder/files"
    # The expected findings of one check, as the sample's expectations list them.
    local detail
    detail="$(cut -f1 "$root/samples/TEG203_errors.expected" | paste -sd,)"
    iconv -f CP932 -t UTF-16LE "$root/samples/TEG204_valid.csv" >"$folder/TEG204_valid.utf16.txt"
    local output status=0
    output="$(timeout --kill-after=10 600 wine cscript //nologo \
        "$(winpath "$root/tests/windows/ScriptHost.vbs")" "$(winpath "$root/samples")" \
        "$(winpath "$root/definitions")" "$(winpath "$folder/files")" \
        "$(winpath "$root/bench/inputs/TEG204_valid.csv")" "$detail" \
        "$(winpath "$folder/TEG204_valid.utf16.txt")" 2>>"$wine_log")" || status=$?
    output="$(tr -d '\r' <<<"$output")"
    grep -v '^ok - ' <<<"$output" || true
    echo "   $(grep -c '^ok - ' <<<"$output") script steps ok"
    [ "$status" -eq 0 ] && grep -qx 'script host: all passed' <<<"$output"
}

# The installer package (scripts/windows-msi.sh) installed and removed with msiexec. After the
# installation the files are in both Program Files folders and a script creates the classes by
# ProgID and checks a sample against the installed definitions; after the removal no file,
# folder or registry key of ours is left, in either registry view.
installed_keys=(
    'CLSID\{8D43BE01-BDDC-4136-8877-2DAEE16B2D72}'
    'CLSID\{6ADEA506-D5DB-4892-B535-3FCA4D5BC23D}'
    'qel.CACCsvConvXML' 'qel.CACCsvConvXML.1'
    'qel.CACCsvConvXMLScript' 'qel.CACCsvConvXMLScript.1'
    'TypeLib\{D4BA7702-88BB-4DFE-A870-9A33807A4027}'
    'Interface\{60C91996-F66C-401F-B865-1A4DF493ECCA}'
    'Interface\{499127B2-EA74-47EA-9900-BFD12D117542}'
)
programs64="$WINEPREFIX/drive_c/Program Files/Vindrasollek"
programs32="$WINEPREFIX/drive_c/Program Files (x86)/Vindrasollek"

# Whether a key of the machine's classes exists, in one registry view (64 or 32, else the
# program's own). Asked up to three times: on a loaded machine a run of reg.exe itself now and
# then fails, which would read as a missing key; a key that is missing is missing every time.
has_classes_key() {
    local key="$1" view="${2:-}" attempt
    local options=()
    [ -n "$view" ] && options=("/reg:$view")
    for attempt in 1 2 3; do
        wine reg query "HKLM\\Software\\Classes\\$key" "${options[@]}" >/dev/null 2>&1 &&
            return 0
    done
    return 1
}

# The default value of a registry key in one view (64 or 32), or nothing when the key is missing.
registry_default() {
    local key="$1" view="$2"
    wine reg query "HKLM\\Software\\Classes\\$key" /ve "/reg:$view" 2>>"$wine_log" |
        tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'
}

check_installed() {
    local status=0 file
    for file in "$programs64/vindrasollek.dll" "$programs32/vindrasollek.dll" \
        "$programs64/README.md" "$programs64/definitions/TEG204_1.0_vld.xml"; do
        [ -f "$file" ] || { echo "not installed: $file"; status=1; }
    done
    cmp -s "$programs64/vindrasollek.dll" "$root/build/windows-x64/vindrasollek.dll" ||
        { echo "the x64 DLL installed is not the one built"; status=1; }
    cmp -s "$programs32/vindrasollek.dll" "$root/build/windows-x86/vindrasollek.dll" ||
        { echo "the x86 DLL installed is not the one built"; status=1; }
    local key found view
    for view in 64 32; do
        for key in "${installed_keys[@]}"; do
            has_classes_key "$key" "$view" ||
                { echo "missing in the $view-bit registry: $key"; status=1; }
        done
    done
    key='CLSID\{6ADEA506-D5DB-4892-B535-3FCA4D5BC23D}\InprocServer32'
    for view in 64 32; do
        local expected='C:\Program Files\Vindrasollek\vindrasollek.dll'
        [ "$view" = 32 ] && expected='C:\Program Files (x86)\Vindrasollek\vindrasollek.dll'
        found="$(registry_default "$key" "$view")"
        [ "$found" = "$expected" ] || { echo "$view-bit server: '$found'"; status=1; }
    done
    local output
    output="$(timeout --kill-after=10 300 wine cscript //nologo \
        "$(winpath "$root/tests/windows/InstalledCheck.vbs")" \
        'C:\Program Files\Vindrasollek\definitions' \
        "$(winpath "$root/samples/TEG204_valid.csv")" 2>>"$wine_log" | tr -d '\r')" || status=1
    echo "$output"
    grep -qx 'installed: all passed' <<<"$output" || status=1
    return $status
}

check_removed() {
    local status=0 key view
    for folder in "$programs64" "$programs32"; do
        [ ! -e "$folder" ] || { echo "left on disk: $folder"; find "$folder"; status=1; }
    done
    for view in 64 32; do
        for key in "${installed_keys[@]}"; do
            if has_classes_key "$key" "$view"; then
                echo "left in the $view-bit registry: $key"
                status=1
            fi
        done
    done
    return $status
}

# After regsvr32 /u: neither class is left in the machine's classes (the C++ registry checks
# read the first class's entries in detail).
check_classes_unregistered() {
    local status=0 key
    for key in "${installed_keys[@]:0:6}"; do
        if has_classes_key "$key"; then
            echo "left after regsvr32 /u: $key"
            status=1
        fi
    done
    return $status
}

run_installer_round_trip() {
    local msi
    msi="$(bash "$root/scripts/windows-msi.sh" | tail -n1)" || return 1
    echo "Package: $msi ($(du -k "$msi" | cut -f1) KiB)"
    timeout 300 wine msiexec /i "$(winpath "$msi")" /qn 2>>"$wine_log" || {
        echo "msiexec /i failed"
        return 1
    }
    local status=0
    check_installed || status=1
    timeout 300 wine msiexec /x "$(winpath "$msi")" /qn 2>>"$wine_log" || {
        echo "msiexec /x failed"
        return 1
    }
    check_removed || status=1
    return $status
}
