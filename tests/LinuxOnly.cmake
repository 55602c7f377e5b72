# The tests that stay Linux-only: everything else is also cross-built for Windows and run under
# Wine (scripts/windows-test.sh). This is the one list of them, each with the reason.

# Whole test files, as <folder>/<file name without .cpp>: left out of their layer's program.
set(VS_LINUX_ONLY_FILES
    # Our own BSTR, VARIANT, SAFEARRAY and IUnknown plumbing: on Windows the system provides them.
    platform/BstrTest
    platform/VariantTest
    platform/ComInterfacesTest
    # Our own file-backed registry store; Windows has the real registry (checked with regsvr32).
    platform/RegistryTest
    # Registration into that store and the module loaded with dlopen.
    service/ModuleTest
    # Its cases are made with POSIX means: file-size limits and SIGXFSZ, file modes, symbolic
    # links.
    service/HostileInputTest
    # Measures the heap's growth over many runs with glibc's mallinfo2.
    service/SoakTest
    # The Linux host run as a process (fork, exec, POSIX signals); the Windows host is compared
    # with it by scripts/windows-test.sh instead.
    tools/HostTest
    # The host's own helpers: the progress bar writes into a POSIX memory stream in its tests,
    # and the findings report and document views render through libxslt, which the Windows build
    # does not carry. The Windows host is compared with the Linux host as a whole instead.
    tools/CsvCellsTest
    tools/DocumentViewTest
    tools/EncodingHintTest
    tools/FindingTest
    tools/FindingsReportTest
    tools/ProgressBarTest
    # The client header loads libvindrasollek.so with dlopen.
    client/ClientTest)

# Single tests of files that run on both, as GoogleTest filter patterns.
set(VS_LINUX_ONLY_TESTS
    # POSIX file modes (0600) of the trace file.
    CLCDebugDump.TheLogIsReadableByItsOwnerAlone
    # Symbolic links planted in the test folder: Windows makes them only with a privilege, Wine
    # not at all.
    CLCDebugDump.WritesOnlyToAFileOfItsOwnUnderTheLogName
    FileBatch.WriteNewFileNeverReplacesAFile
    # A folder named as a definition file: Linux opens it and fails to read it, which is the
    # trace the test expects; Windows refuses to open it (and Wine opens it as an empty file).
    CLCAccCommon.LoadResourceStringFailuresThrowWithTheirTrace
    # No type information on Linux; on Windows IDispatch hands out the embedded type library's.
    CAICsvConvXMLDispatch.MapsNamesToDispIdsWithoutRegardToCase)
