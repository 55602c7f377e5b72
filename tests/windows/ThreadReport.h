#pragma once

// Where the other threads of this process are, for a failure that a thread which never ends
// explains (a DLL that stays loaded, a process that would not exit): one line a thread, with
// the module and offset of its current instruction and of the code addresses found on its
// stack, innermost first.
void ReportOtherThreads();
