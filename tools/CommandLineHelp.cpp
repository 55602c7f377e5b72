/*
 * Builds the texts the host prints about its command line: the message for a command line that
 * fails to parse, and the end of each command's --help. UsageMessage gets the problem and the
 * command name from UsageProblem, then the command's usage line from UsageLine. HelpFooter puts
 * together an example, the exit statuses, the environment variables and the definitions folder.
 * Operation commands (check, convert, convert-data) get the detailed statuses and extra variables.
 */
#include "CommandLineHelp.h"

#include <utility>

namespace {

// The usage line of each command, as a usage message shows it.
const char* UsageLine(const std::string& command) {
    // Any name not in this table, including the empty one, falls through to the general line
    // below.
    static const std::pair<const char*, const char*> kUsage[] = {
        {"check",
         "vindrasollek check --kind KIND --type CODE --version VERSION --definitions FOLDER "
         "[--json] [--strict] [--report FILE.html] CSV_FILE"},
        {"convert",
         "vindrasollek convert --kind KIND --type CODE --version VERSION --definitions FOLDER "
         "--software NAME [--creator NAME] [--output FOLDER] [--json] [--strict] "
         "[--report FILE.html] CSV_FILE"},
        {"convert-data",
         "vindrasollek convert-data --kind KIND --type CODE --version VERSION --definitions "
         "FOLDER --software NAME [--creator NAME] [--single-text] [--json] [--strict] "
         "[--report FILE.html] CSV_FILE"},
        {"register", "vindrasollek register [--user]"},
        {"unregister", "vindrasollek unregister [--user]"},
        {"messages", "vindrasollek messages [--json]"},
        {"show", "vindrasollek show [--definitions FOLDER] [--html OUT.html] DOC_XML"},
    };
    for (const auto& [name, usage] : kUsage) {
        if (command == name) return usage;
    }
    return "vindrasollek check|convert|convert-data|register|unregister|messages|show [OPTIONS]";
}

// What a command line gets wrong, named: an unknown command or option before anything else that
// the parser found (it would report a missing required option first).
std::string UsageProblem(CLI::App& app, const std::vector<std::string>& args,
                         const CLI::ParseError& error, std::string& command) {
    command.clear();
    if (args.empty()) return "no command given";
    // A first argument that starts with '-' is reported as an unknown option before any command is
    // looked up.
    if (args[0].rfind("-", 0) == 0) return "unknown option '" + args[0] + "'";
    CLI::App* sub = nullptr;
    for (CLI::App* candidate : app.get_subcommands({})) {
        if (candidate->get_name() == args[0]) sub = candidate;
    }
    // The command stays empty here, so the message shows the general usage line and "See
    // 'vindrasollek --help'".
    if (sub == nullptr) return "unknown command '" + args[0] + "'";
    command = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", every argument is positional, so none of them is checked as an option.
        if (arg == "--") break;
        // A lone "-" (standard input, as in the convert-data example) and arguments without a
        // leading dash are skipped as values or positionals.
        if (arg.size() < 2 || arg[0] != '-') continue;
        // For "--output=out", only "--output" is looked up.
        const std::string name = arg.substr(0, arg.find('='));
        const CLI::Option* option = sub->get_option_no_throw(name);
        if (option == nullptr) return "unknown option '" + name + "' for " + command;
        // An option's value is the next argument unless it came with "=".
        if (option->get_type_size() != 0 && name.size() == arg.size()) ++i;
    }
    // Everything named is known, so the parser's own message stands, such as a missing required
    // option.
    return error.what();
}

}  // namespace

std::string UsageMessage(CLI::App& app, const std::vector<std::string>& args,
                         const CLI::ParseError& error) {
    std::string command;
    const std::string problem = UsageProblem(app, args, error, command);
    // For example, the arguments {"frobnicate"} give "vindrasollek: unknown command 'frobnicate'",
    // then the general usage line, then "See 'vindrasollek --help'.".
    return "vindrasollek: " + problem + "\nusage: " + UsageLine(command) + "\nSee 'vindrasollek " +
           (command.empty() ? "" : command + " ") + "--help'.\n";
}

std::string HelpFooter(const std::string& command) {
    // The definitions folder named by VS_INSTALL_DEFINITIONS, used in the examples and on the last
    // line.
    const std::string definitions = VS_INSTALL_DEFINITIONS;
    const bool operation = command == "check" || command == "convert" || command == "convert-data";
    std::string text;
    if (command == "check") {
        text +=
            "Example:\n  vindrasollek check --kind specific-account --type 385 --version 1.0 \\\n"
            "      --definitions " +
            definitions + " records.csv\n";
    } else if (command == "convert") {
        text +=
            "Example:\n  vindrasollek convert --kind certificate-of-balance --type 001 "
            "--version 1.0 \\\n      --definitions " +
            definitions + " --software \"My software\" --output out records.csv\n";
    } else if (command == "convert-data") {
        text +=
            "Example:\n  iconv -f UTF-8 -t CP932 records-utf8.csv | vindrasollek convert-data "
            "--kind specific-account \\\n      --type 385 --version 1.0 --definitions " +
            definitions + " --software \"My software\" --json -\n";
    } else if (command == "register" || command == "unregister") {
        text += "Example:\n  vindrasollek " + command + " --user\n";
    } else if (command == "show") {
        text +=
            "Examples:\n  vindrasollek show out/document.xml\n"
            "  vindrasollek show --html document.html out/document.xml\n";
    } else {
        // Reached for the program's own help ("") and for commands without an example of their
        // own, such as messages.
        text += "Examples:\n  vindrasollek check --help\n  vindrasollek messages\n";
    }
    if (operation) {
        text +=
            "\nKinds: specific-account (--type 385, forms TEG203 and TEG204) and\n"
            "certificate-of-balance (--type 001, form TEG900). CSV_FILE is Shift-JIS.\n"
            "Each finding is one line: row 3, column 7 (label) \"value\": HCD6037E text, with\n"
            "the column's label when the definitions folder has labels, and the cell's value.\n"
            "\nExit status:\n"
            "  0    success, also with warnings (unless --strict)\n"
            "  1    errors found or the operation failed; warnings with --strict; an input\n"
            "       that can't be read\n"
            "  2    a command line that can't be used (nothing is run)\n"
            "  128+N  cancelled by signal N: 130 Ctrl-C, 143 SIGTERM, 129 SIGHUP\n";
    } else {
        // Commands other than the operations get the three statuses on one line. The program's own
        // help also points to each command's --help.
        text += "\nExit status: 0 success, 1 failure, 2 a command line that can't be used";
        text += command.empty() ? " (a command's --help tells more).\n" : ".\n";
    }
    text +=
        "\nEnvironment:\n"
        "  VINDRASOLLEK_LIBRARY       the component library to load instead of the installed one\n";
    if (operation) {
        text +=
            "  VINDRASOLLEK_OUTPUT        when set, the component logs its failures in $TMPDIR\n"
            "                             (or /tmp), _QEL_VINDRASOLLEK_<date>.log\n"
            "  TERM                       dumb: progress as plain lines, without control codes\n";
    }
    // The registry folder is listed only for register, unregister and the program's own help.
    if (command == "register" || command == "unregister" || command.empty()) {
        text += "  VINDRASOLLEK_REGISTRY_DIR  the folder of the registration stores\n";
    }
    text += "\nShipped definitions are installed in " + definitions + "\n";
    return text;
}
