#pragma once

#include <string>
#include <vector>

// What the host does differently on Linux and on Windows, apart from loading the library
// (ComponentLoader) and cancelling (CancelSignals): where its command line comes from, how its
// console takes UTF-8 and how it opens the input of convert-data.
namespace hostplatform {

// The command line as UTF-8 arguments, program name first, for the life of the object. Linux
// passes the bytes it was given; Windows reads the wide command line, so that names in any script
// reach the host whatever the console's code page.
class Arguments {
public:
    Arguments(int argc, char** argv);
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    int Count() const { return static_cast<int>(m_pointers.size()) - 1; }
    char** Values() { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;  // the texts, then a null pointer as argv has
};

// Makes the console show the UTF-8 text and the progress bar's escapes that the host writes
// (Windows); nothing to do on Linux.
void PrepareConsole();

// A descriptor to read the file at a UTF-8 path from, its bytes untranslated; -1 with errno set
// when it cannot be opened.
int OpenForReading(const std::string& path);

// Standard input's descriptor, its bytes untranslated.
int StandardInput();

}  // namespace hostplatform
