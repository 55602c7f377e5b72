#pragma once

#include <string>
#include <string_view>

// Appending to a file with a predictable name in a folder that other users can write to (the
// temporary folder). Anyone may have planted something under that name before the first append:
// a symbolic or hard link to a file of ours elsewhere, a file of their own that would collect
// what we write, or a FIFO or device that would block or swallow it.
namespace privatefile {

// Appends the bytes to the file, creating it readable and writable by this user only. Writes
// only to a regular file with a single link that this user owns; the checks are made on the
// opened file itself, so nothing can be swapped in between check and write. False when nothing
// was written, true when the write was made (short only if the file system failed).
bool Append(const std::string& path, std::string_view bytes);

}  // namespace privatefile
