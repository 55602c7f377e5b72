#pragma once

// Why the component's DLL stays loaded, for a failure that a thread which never ends or a
// reference never given back explains (a DLL that stays loaded, a process that would not exit):
// the DLL's own answer to DllCanUnloadNow, then one line for each other thread of the process,
// with the module and offset of its current instruction and of the code addresses found on its
// stack, innermost first.
void ReportWhyComponentStaysLoaded();
