#pragma once

// The test host's commands; each returns the process's exit status and prints its own
// "N passed, N failed" line (the batch prints one line per operation).

#include <string>
#include <vector>

// Runs the operations listed in a job file (one per line, tab-separated: name, check | convert |
// convert-data, specific-account | certificate-of-balance, CSV file, definitions folder, output
// folder or "-", software name, creator name, JSON file to write) on objects created by CLSID.
int RunBatch(const std::wstring& jobFile);

// Checks the class entries under the machine's or the user's classes after registration
// ("present") or unregistration ("absent").
int CheckRegistry(bool present, bool perUser, const std::wstring& dllPath);

// Creation by CLSID and ProgID, the module's entry points, the worker thread, a null callback,
// cancellation, and calls by name through IDispatch.
struct SuitePaths {
    std::wstring dll, samples, definitions, bigReport, bigCertificate, work;
};
int RunSuite(const SuitePaths& paths);

// Create, run, release and free the library, `cycles` times or until `seconds` have passed.
int RunUnloadStress(int cycles, int seconds, const std::wstring& csv,
                    const std::wstring& definitions);
