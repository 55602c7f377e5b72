// Checks a specific-account CSV file and prints its findings; the exit status is 0 when it is
// valid (warnings allowed), 1 when not, 2 when the library cannot be used.
#include <vindrasollek/Client.h>

#include <iostream>

int main(int argc, char** argv) try {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " DEFINITIONS CSV_FILE [LIBRARY]\n";
        return 2;
    }
#ifdef EXAMPLE_LINKED
    vindrasollek::Client client(vindrasollek::Library::Linked());
#else
    vindrasollek::Client client(
        vindrasollek::Library::Load(argc > 3 ? argv[3] : vindrasollek::Library::kDefaultName));
#endif
    const vindrasollek::Request request(vindrasollek::Kind::SpecificAccount, "385", "1.0", argv[1]);
    const vindrasollek::Result result = client.check(request, argv[2]);
    for (const auto& f : result.findings)
        std::cout << "row " << f.row << ", column " << f.column << ": " << f.code << ' '
                  << f.message << '\n';
    std::cout << (result.succeeded() ? "valid" : "not valid") << ", " << result.findings.size()
              << " findings\n";
    return result.succeeded() ? 0 : 1;
} catch (const vindrasollek::Error& error) {
    std::cerr << error.what() << '\n';
    return 2;
}
