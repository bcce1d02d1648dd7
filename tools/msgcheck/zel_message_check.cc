// tools/msgcheck/zel_message_check.cc
// Checks that the message numbers the code reports and the texts of the
// message bundle belong together:
//   - every number that a report call passes has a text in the bundle
//     (a missing one names the number and each file and line reporting it);
//   - a number is reported with one component throughout the code;
//   - every text in the bundle has a reporter: its number stands as an
//     integer in the code, or it is listed as kept on purpose;
//   - a number listed as kept has no reporter (a listed number that the code
//     gains is taken off the list, which then names only true exceptions).
//
//   zel_message_check ROOT BUNDLE REPORTERS KEPT [--list]
// ROOT       the repository: every .cc and .h below it is read, except in
//            tests/, bench/, fuzz/, build*/ and hidden folders, so that a new
//            source folder is checked without an edit here.
// BUNDLE     messages/zelmsg/root.txt: keys "NNNN" { "text" }.
// REPORTERS  names of the functions that report, one per line ('#' starts a
//            comment). In a call of one of them the first argument that is an
//            integer literal of 1000 or more is the message number; an
//            identifier ZEL_... among the arguments before it is the component,
//            an integer literal or ZEL_STATUS_... the severity.
// Numbers given as digit-only strings ("38801") count as integers.
// KEPT       docs/conventions.md: the numbers in the section "## Message texts
//            kept without a reporter" need no reporter.
// --list     prints every reported number with its components, severities
//            and places.
// Faults and the summary go to standard output. Exit status 0 when everything
// holds, 1 when not, 2 when a file is missing.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/zel_source_files.h"

namespace fs = std::filesystem;

namespace {

bool readFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The names of ZEL_Component (kernel/foundation/zel_msg.h) by value, so that a
// component given as a number compares with one given by name.
constexpr long kComponents = 11;
const char* const kComponentNames[kComponents] = {
    "ZEL_DATA_ACCESS_API", "ZEL_PROCESSING_LIBRARY", "ZEL_KERNEL", "ZEL_STATISTICS",
    "ZEL_ENVIRONMENT_LAYER_API", "ZEL_CLIENT_SERVER_API", "ZEL_TAVREL_CLASS_LIBRARY", "ZEL_NBX_CLI",
    "ZEL_RESULT_API", "ZEL_GUI", "ZEL_SQL_FUNCTION"};

bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The code with comments, string and character literals blanked out; line
// ends stay, so offsets keep their line numbers.
std::string codeOnly(const std::string& text) {
    std::string out = text;
    size_t i = 0;
    const size_t n = text.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k) {
            if (out[k] != '\n') out[k] = ' ';
        }
    };
    while (i < n) {
        if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find('\n', i);
            if (end == std::string::npos) end = n;
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (text[i] == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !isIdent(text[i - 1]))) {
            size_t open = text.find('(', i);
            std::string delimiter = ")" + text.substr(i + 2, open - i - 2) + "\"";
            size_t end = text.find(delimiter, open);
            end = end == std::string::npos ? n : end + delimiter.size();
            blank(i, end);
            i = end;
        } else if (text[i] == '"' || (text[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            const char quote = text[i];
            size_t k = i + 1;
            while (k < n && text[k] != quote && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            // A number given as text ("38801", an SQLSTATE) stays as a number.
            const std::string inside = text.substr(i + 1, k - i - 1);
            const bool number = quote == '"' && inside.size() >= 4 && inside.size() <= 6 &&
                                inside.find_first_not_of("0123456789") == std::string::npos;
            blank(i, k + 1);
            if (number) out.replace(i + 1, inside.size(), inside);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A decimal integer literal (digits only, an optional sign); its value.
bool integerLiteral(const std::string& s, long& value) {
    std::string t = trim(s);
    size_t k = (t.size() > 1 && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (k == t.size() || t.size() - k > 9) return false;
    for (size_t j = k; j < t.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(t[j]))) return false;
    }
    value = std::stol(t);
    return true;
}

struct Place {
    std::string file;
    long line;
};

struct Use {
    std::set<std::string> components;
    std::set<std::string> severities;
    std::vector<Place> places;
};

struct Scan {
    std::map<long, Use> reported;     // numbers passed to report calls
    std::set<long> literals;          // every integer literal of the code
    std::map<long, std::vector<Place>> keptLiterals;   // places of the kept numbers' literals
};

long lineOf(const std::string& code, size_t offset) {
    return 1 + static_cast<long>(std::count(code.begin(), code.begin() + static_cast<long>(offset), '\n'));
}

// Splits the argument list that starts after the '(' at `open`; false when
// the parentheses do not close.
bool arguments(const std::string& code, size_t open, std::vector<std::string>& args) {
    int depth = 0;
    std::string current;
    for (size_t k = open + 1; k < code.size(); ++k) {
        char c = code[k];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                args.push_back(current);
                return true;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return false;
}

void scanFile(const fs::path& path, const std::string& shown, const std::set<std::string>& reporters,
              const std::set<long>& kept, Scan& scan) {
    std::string text;
    if (!readFile(path, text)) return;
    const std::string code = codeOnly(text);
    const size_t n = code.size();
    size_t i = 0;
    while (i < n) {
        if (!isIdent(code[i]) || (i > 0 && isIdent(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && isIdent(code[end])) ++end;
        const std::string word = code.substr(i, end - i);
        long value = 0;
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            if (integerLiteral(word, value)) {
                scan.literals.insert(value);
                if (kept.count(value) != 0) scan.keptLiterals[value].push_back({shown, lineOf(code, i)});
            }
            i = end;
            continue;
        }
        size_t open = end;
        while (open < n && std::isspace(static_cast<unsigned char>(code[open]))) ++open;
        std::vector<std::string> args;
        if (open < n && code[open] == '(' && reporters.count(word) != 0 && arguments(code, open, args)) {
            std::string component, severity;
            for (const std::string& raw : args) {
                const std::string arg = trim(raw);
                if (integerLiteral(arg, value) && value >= 1000) {
                    Use& use = scan.reported[value];
                    if (!component.empty()) use.components.insert(component);
                    if (!severity.empty()) use.severities.insert(severity);
                    use.places.push_back({shown, lineOf(code, i)});
                    break;
                }
                if (arg.rfind("static_cast<ZEL_Component>(", 0) == 0) {
                    std::string inner = arg.substr(27, arg.size() - 28);
                    component = integerLiteral(inner, value) && value >= 0 && value < kComponents
                                    ? kComponentNames[value]
                                    : arg;
                } else if (arg.rfind("ZEL_STATUS_", 0) == 0 || integerLiteral(arg, value)) {
                    severity = arg;
                } else if (arg.rfind("ZEL_", 0) == 0 && arg.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") == std::string::npos) {
                    component = arg;
                }
            }
        }
        i = end;
    }
}

std::set<std::string> reporterNames(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line.substr(0, line.find('#')));
        if (!line.empty()) names.insert(line);
    }
    return names;
}

// Keys of the bundle: a quoted decimal number followed by '{'.
std::set<long> bundleKeys(const std::string& text) {
    std::set<long> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string t = trim(line);
        if (t.size() < 3 || t[0] != '"') continue;
        size_t close = t.find('"', 1);
        long value = 0;
        if (close == std::string::npos || !integerLiteral(t.substr(1, close - 1), value)) continue;
        if (trim(t.substr(close + 1)).rfind('{', 0) == 0) keys.insert(value);
    }
    return keys;
}

// Numbers of the section "## Message texts kept without a reporter".
std::set<long> keptNumbers(const std::string& text) {
    std::set<long> kept;
    std::istringstream lines(text);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0) {
            inside = trim(line) == "## Message texts kept without a reporter";
            continue;
        }
        if (!inside) continue;
        std::string digits;
        for (char c : line + " ") {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits += c;
            } else {
                if (digits.size() >= 4 && digits.size() <= 6) kept.insert(std::stol(digits));
                digits.clear();
            }
        }
    }
    return kept;
}

std::string joined(const std::set<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : " ") + item;
    return out.empty() ? "-" : out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: zel_message_check ROOT BUNDLE REPORTERS KEPT [--list]\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::string bundle, reporters, conventions;
    if (!readFile(argv[2], bundle) || !readFile(argv[3], reporters) || !readFile(argv[4], conventions)) {
        std::cerr << "zel_message_check: cannot read " << argv[2] << ", " << argv[3] << " or " << argv[4]
                  << "\n";
        return 2;
    }
    const bool list = argc > 5 && std::string(argv[5]) == "--list";

    Scan scan;
    const std::set<std::string> names = reporterNames(reporters);
    std::error_code error;
    const std::vector<fs::path> files = zelSourceFiles(root, error);
    const std::set<long> kept = keptNumbers(conventions);
    for (const fs::path& file : files) scanFile(root / file, file.generic_string(), names, kept, scan);

    const std::set<long> keys = bundleKeys(bundle);
    int faults = 0;
    for (const auto& [number, use] : scan.reported) {
        if (list) {
            std::cout << number << " component " << joined(use.components) << " severity "
                      << joined(use.severities) << " in";
            for (const Place& p : use.places) std::cout << " " << p.file << ":" << p.line;
            std::cout << "\n";
        }
        if (keys.count(number) == 0) {
            ++faults;
            std::cout << "message " << number << " has no text in the bundle; reported at";
            for (const Place& p : use.places) std::cout << " " << p.file << ":" << p.line;
            std::cout << "\n";
        }
        if (use.components.size() > 1) {
            ++faults;
            std::cout << "message " << number << " is reported with several components ("
                      << joined(use.components) << ") at";
            for (const Place& p : use.places) std::cout << " " << p.file << ":" << p.line;
            std::cout << "\n";
        }
    }
    for (long key : keys) {
        if (scan.literals.count(key) == 0 && kept.count(key) == 0) {
            ++faults;
            std::cout << "message " << key
                      << " has a text but no reporter; report it, remove the text, or list it in "
                         "the section \"Message texts kept without a reporter\" of "
                      << argv[4] << "\n";
        }
    }
    for (long number : kept) {
        if (keys.count(number) == 0) {
            ++faults;
            std::cout << "message " << number << " is listed as kept but has no text in the bundle\n";
        }
        const auto found = scan.keptLiterals.find(number);
        if (found != scan.keptLiterals.end()) {
            ++faults;
            std::cout << "message " << number << " is listed as kept but has a reporter at";
            for (const Place& p : found->second) std::cout << " " << p.file << ":" << p.line;
            std::cout << "; take it off the list\n";
        }
    }
    std::cout << files.size() << " files, " << scan.reported.size() << " numbers reported, "
              << keys.size() << " texts, " << faults << " faults\n";
    return faults == 0 ? 0 : 1;
}
