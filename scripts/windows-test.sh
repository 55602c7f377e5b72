#!/usr/bin/env bash
# Tests the Windows DLL (build/windows-x64/vindrasollek.dll, built by scripts/windows.sh) under
# Wine, in a fresh Wine prefix that is deleted afterwards:
#   - regsvr32 and regsvr32 /u, machine-wide and per user (DllInstall "user"), with the class
#     entries read back after each;
#   - check, convert and in-memory conversion of the shipped samples and of 10,000-record files,
#     compared with what the Linux build produces from the same inputs (outcome, detail text,
#     documents and written files; document ids masked);
#   - creation by CLSID and ProgID, the worker thread, a null callback, cancellation, IDispatch;
#   - the unload stress test (create, run, release, free unused libraries, many times);
#   - a VBScript under cscript driving the scripting companion class, and the installer package
#     installed and removed with msiexec (scripts/windows-test-scripting.sh);
#   - the static checks of the i686 DLL;
#   - vindrasollek.exe, the command-line host, against the Linux host with the same command lines;
#   - the unit and service test programs, cross-built from tests/ (what stays Linux-only is listed
#     in tests/LinuxOnly.cmake).
# Prints "N passed, N failed" per part and the time each took; the exit status is 1 when
# anything failed. Set VINDRASOLLEK_LINUX_HOST to use a given Linux host (default: the release
# build's, else the sanitizer build's, else a release build made here).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
dll="$root/build/windows-x64/vindrasollek.dll"
tests_build="$root/build/windows-x64-tests"
stress_cycles="${VINDRASOLLEK_STRESS_CYCLES:-300}"

if [ ! -f "$dll" ]; then
    echo "windows-test: $dll is missing; run bash scripts/windows.sh first" >&2
    exit 1
fi

failures=0
section_start=$SECONDS
section() {
    echo
    echo "== $1"
    section_start=$SECONDS
}
section_done() {
    echo "   ($((SECONDS - section_start)) s)"
}
# Runs a step; a failure is counted and the run goes on, so that one report shows everything.
step() {
    if ! "$@"; then
        echo "FAILED: $*"
        failures=$((failures + 1))
    fi
}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
jobs="${VINDRASOLLEK_JOBS:-$(nproc)}"

section "Build the Windows test host and find the Linux host"
cmake -S tests/windows -B "$tests_build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${launcher[@]}" >/dev/null
cmake --build "$tests_build" -j"$jobs" >/dev/null
host_exe="$tests_build/vs_wine_tests.exe"

linux_host="${VINDRASOLLEK_LINUX_HOST:-}"
if [ -z "$linux_host" ]; then
    for candidate in build/release/tools/vindrasollek build/sanitize/tools/vindrasollek; do
        if [ -x "$candidate" ]; then
            linux_host="$root/$candidate"
            break
        fi
    done
fi
if [ -z "$linux_host" ]; then
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVINDRASOLLEK_BUILD_TESTS=OFF \
        "${launcher[@]}" >/dev/null
    cmake --build build/release -j"$jobs" --target vindrasollek_host >/dev/null
    linux_host="$root/build/release/tools/vindrasollek"
fi
echo "Linux host: $linux_host"
# The benchmark's 10,000-record inputs (generated once, git-ignored).
python3 bench/make_inputs.py >/dev/null
inputs="$root/bench/inputs"
section_done

work="$(mktemp -d /tmp/vindrasollek-wine.XXXXXX)"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_log="$work/wine-stderr.log"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/windows-test-scripting.sh
source "$root/scripts/windows-test-scripting.sh"

# A Unix path as Wine sees it: the Z: drive is the Unix root.
winpath() {
    local path="$1"
    echo "Z:${path//\//\\}"
}
dll_win="$(winpath "$dll")"
# Runs the test host under Wine, bounded in time (a hang is a failure, not a stuck CI job).
wine_host() {
    local limit="$1" status=0 before
    shift
    before=$(wc -c <"$wine_log" 2>/dev/null || echo 0)
    timeout --kill-after=10 "$limit" wine "$host_exe" "$@" 2>>"$wine_log" || status=$?
    # A crash that Wine's debugger reports is a failure even when the host's checks passed.
    if tail -c +"$((before + 1))" "$wine_log" | grep -q "Unhandled"; then
        echo "FAILED: the test host crashed (Wine's report in the log below)"
        [ "$status" -ne 0 ] || status=1
    fi
    return "$status"
}
regsvr32() {
    timeout 120 wine regsvr32 /s "$@" 2>>"$wine_log"
}

section "A fresh Wine prefix"
timeout 300 wineboot -i >/dev/null 2>>"$wine_log"
# The prefix's own programs started by wineboot end a few seconds later, and the server with
# them: the tests start on a quiet prefix rather than while that shutdown is under way.
timeout 60 wineserver -w 2>>"$wine_log" || true
section_done

section "Unit and service test programs under Wine (tests/LinuxOnly.cmake lists what is left out)"
cmake --build build/windows-x64 -j"$jobs" --target vs_windows_suites vindrasollek_host >/dev/null
# shellcheck source=/dev/null
. build/windows-x64/windows-suites.sh
run_suite() {
    local suite="$1" output before attempt
    for attempt in 1 2; do
        before=$(wc -c <"$wine_log" 2>/dev/null || echo 0)
        if output="$(timeout --kill-after=10 900 wine "$suite" --gtest_brief=1 \
                --gtest_filter="$linux_only_filter" 2>>"$wine_log")"; then
            echo "   $(basename "$suite" .exe): $(tr -d '\r' <<<"$output" | grep -m1 'PASSED')"
            return 0
        fi
        tr -d '\r' <<<"$output"
        # Wine itself failing says nothing of the tests: a program that lost its connection to the
        # Wine server ("wine client error: recvmsg: Connection reset by peer", seen now and then
        # on a busy machine) dies without a word. It runs once more.
        tail -c +"$((before + 1))" "$wine_log" | grep -q "wine client error" || return 1
        echo "   $(basename "$suite" .exe): Wine lost its server (attempt $attempt)"
    done
    return 1
}
for suite in "${suites[@]}"; do step run_suite "$suite"; done
section_done

section "vindrasollek.exe under Wine against the Linux host: samples, JSON, exit statuses, usage"
mkdir -p "$work/hosts"
# The command lines reach Wine as UTF-8 (a non-ASCII path is among them).
step env LC_ALL=C.UTF-8 python3 tests/windows/compare_hosts.py "$linux_host" \
    "$root/build/windows-x64/vindrasollek.exe" "$root" "$work/hosts"
section_done

section "regsvr32 (machine)"
step regsvr32 "$dll_win"
step wine_host 120 registry present machine "$dll_win"
section_done

# The operations compared with the Linux build: every shipped sample and two 10,000-record
# files, each checked, converted into a folder and converted in memory.
software="Vindrasollek Windows tests"
creator="検証 太郎"
job_file="$work/jobs.tsv"
names=()
: >"$job_file"
mkdir -p "$work/linux" "$work/wine"
add_jobs() {
    local csv="$1" prefix="$2" kind definitions="$root/definitions"
    case "$(basename "$csv")" in
        TEG900*) kind=certificate-of-balance ;;
        *) kind=specific-account ;;
    esac
    local base
    base="$(basename "$csv" .csv)"
    for operation in check convert convert-data; do
        local name="$prefix$base-$operation" output="-"
        if [ "$operation" = convert ]; then
            output="$(winpath "$work/wine/$name.out")"
            mkdir -p "$work/wine/$name.out" "$work/linux/$name.out"
        fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$operation" "$kind" \
            "$(winpath "$csv")" "$(winpath "$definitions")" "$output" "$software" "$creator" \
            "$(winpath "$work/wine/$name.json")" >>"$job_file"
        names+=("$name")
    done
}
for csv in samples/*.csv; do add_jobs "$root/$csv" sample-; done
for base in TEG204_valid TEG900_valid; do add_jobs "$inputs/$base.csv" 10k-; done

linux_reference() {
    local name operation kind csv definitions output rest status=0
    while IFS=$'\t' read -r name operation kind csv definitions output rest; do
        csv="${csv#Z:}"
        definitions="${definitions#Z:}"
        local args=("$operation" --kind "$kind" --version 1.0 --definitions "${definitions//\\//}"
                    --json)
        [ "$kind" = specific-account ] && args+=(--type 385) || args+=(--type 001)
        [ "$operation" != check ] && args+=(--software "$software" --creator "$creator")
        [ "$operation" = convert ] && args+=(--output "$work/linux/$name.out")
        # Exit status 1 is a failed operation, which some samples are meant to be.
        "$linux_host" "${args[@]}" "${csv//\\//}" >"$work/linux/$name.json" ||
            [ $? -eq 1 ] || status=1
    done <"$job_file"
    return $status
}

section "Samples and 10,000-record files: Linux build"
step linux_reference
section_done

section "Samples and 10,000-record files: Windows DLL under Wine"
step wine_host 1800 batch "$(winpath "$job_file")"
section_done

section "Compare"
step python3 tests/windows/compare_outputs.py "$work/linux" "$work/wine" "${names[@]}"
section_done

section "Behaviour: creation, entry points, worker thread, null callback, cancel, IDispatch"
mkdir -p "$work/suite"
step wine_host 900 suite "$dll_win" "$(winpath "$root/samples")" "$(winpath "$root/definitions")" \
    "$(winpath "$inputs/TEG204_valid.csv")" "$(winpath "$inputs/TEG900_valid.csv")" \
    "$(winpath "$work/suite")"
section_done

section "A script host (VBScript under cscript) through the scripting companion class"
step run_script_host
section_done

section "The README's example client"
example_output="$(timeout 120 wine "$tests_build/vs_example_client.exe" \
    "$(winpath "$root/samples/TEG203_errors.csv")" "$(winpath "$root/definitions")" \
    2>>"$wine_log" || true)"
expected_detail="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["detail"])' \
    "$work/linux/sample-TEG203_errors-check.json")"
tr '\r' '\n' <<<"$example_output" | grep -v '^$' | tail -n 1
step grep -qF "outcome 0x80004005, findings: $expected_detail" <<<"$example_output"
section_done

section "Unload stress: $stress_cycles create/run/release/free cycles"
step wine_host 600 stress "$stress_cycles" 420 "$(winpath "$root/samples/TEG900_valid.csv")" \
    "$(winpath "$root/definitions")"
section_done

section "regsvr32 /u (machine)"
step regsvr32 /u "$dll_win"
step wine_host 120 registry absent machine "$dll_win"
step check_classes_unregistered
section_done

section "Per-user registration (DllInstall with the command line \"USER\")"
step regsvr32 /n /i:USER "$dll_win"
# Only the entries are checked: Wine's HKEY_CLASSES_ROOT is the machine's classes alone (Windows
# merges the user's classes into it), so CoCreateInstance does not find a per-user class there.
step wine_host 120 registry present user "$dll_win"
step regsvr32 /u /n /i:user "$dll_win"
step wine_host 120 registry absent user "$dll_win"
section_done

section "The installer package: msiexec /i, a script by ProgID, msiexec /x, nothing left"
step run_installer_round_trip
section_done

section "Static checks of both DLLs (exports, imports; i686: stdcall everywhere)"
step bash scripts/windows-check-dll.sh build/windows-x64
step bash scripts/windows-check-dll.sh build/windows-x86
section_done

echo
if [ "$failures" -ne 0 ]; then
    echo "Windows tests: $failures step(s) failed (Wine's messages: last lines below)"
    tail -n 20 "$wine_log" | grep -v "wine32 is missing\|multiarch needs\|execute \"dpkg\|apt-get install wine32" || true
    exit 1
fi
echo "Windows tests: all passed in $SECONDS s"
