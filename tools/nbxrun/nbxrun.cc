// tools/nbxrun/nbxrun.cc
// nbxrun: runs one statement of an NBX scoring library as a database would.
// --family picks the library and its functions (tools/nbxrun/nbxrun_library.h).
// It loads the library (beside the program, or the one given with
// --library), imports the model file into a large object and applies it to
// every row of the data file through the stand-in's call frame: a first
// call, one normal call per further row, a final call. Rows are read,
// scored and printed one at a time, so that memory does not grow with the
// data file and the first result shows before the file is read to its end;
// standard output is written in blocks and every write is checked.
//
// The functions write their reasons only to the error log; nbxrun shows on
// standard error what they wrote there during this run (tools/nbxrun/
// nbxrun_log.h): the messages of a failed import after its own line, a
// failing row once with its number and decoded message followed by its
// reasons, and at the end each distinct warning once with the rows (or the
// import) that gave it. The log is looked at after the first and the final
// call, and after a call that returned another SQLSTATE than 00000 or
// reported a message through the kernel this program shares with the
// library (zelMsgReportCount), so that a clean row costs no file access.
//
// What the program promises its user (formats, exit statuses) is kUsage.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/data/zel_row_string.h"
#include "kernel/foundation/zel_msg_count.h"
#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"
#include "tools/common/zel_standard_output.h"
#include "tools/nbxrun/nbxrun_data.h"
#include "tools/nbxrun/nbxrun_library.h"
#include "tools/nbxrun/nbxrun_log.h"
#include "tools/nbxrun/nbxrun_model.h"
#include "tools/nbxrun/nbxrun_text.h"

namespace {

constexpr const char* kUsage =
    "usage: nbxrun [OPTION]... MODEL_FILE DATA_FILE\n"
    "Imports MODEL_FILE with an NBX scoring library and applies it to every row of\n"
    "DATA_FILE in one statement, as a database runs it.\n"
    "\n"
    "  MODEL_FILE       a PMML model (or an old result file) to import\n"
    "  DATA_FILE        a CSV file whose first line names the columns; - reads\n"
    "                   standard input\n"
    "  --family NAME    classify (the default; libnbclassify.so), cluster\n"
    "                   (libnbsegment.so) or predict (libnbpredict.so)\n"
    "  --rows           DATA_FILE holds one row string per line instead\n"
    "  --quiet          do not show the warnings of the run\n"
    "  --library PATH   the library to load (default: the family's library in\n"
    "                   ../lib beside the program)\n"
    "  -h, --help       print this text\n"
    "  --               what follows are files, not options\n"
    "\n"
    "Data: CSV with \",\" as the separator (RFC 4180: quoted cells, doubled quotes\n"
    "inside them, LF or CR LF line ends); an empty cell is a missing value. The\n"
    "header must name at least one input field of the model. With --rows each\n"
    "line is one row string, for example\n"
    "  <row><column name=\"petal_length\">1.4</column><column name=\"petal_width\">0.2</column></row>\n"
    "\n"
    "Output: one line per row on standard output, the row number first:\n"
    "  N RESULT LABEL=VALUE...          the result string and the family's values\n"
    "                                   (NULL where there is none)\n"
    "  N NULL SQLSTATE S NUMBER (E): TEXT   a row that failed\n"
    "Standard error names each failing row once (\"row N:\" and its message) with\n"
    "the reasons the library wrote to its error log. Rows are read, scored and\n"
    "printed as a stream: a CSV error found further on ends the run after the\n"
    "rows before it were printed.\n"
    "\n"
    "Warnings: each distinct warning is shown once at the end with the rows that\n"
    "gave it. The library checks the values of a statement's first row only: a\n"
    "column that names no input field of the model (2502), a value that is not\n"
    "a number (2501) and missing columns (2503) are reported for row 1 alone; the\n"
    "same fault in a later row is scored as a missing value without a word.\n"
    "\n"
    "Exit status: 0 every row was scored; 1 a failure before or while scoring (a\n"
    "file that cannot be read, a CSV error, a model that does not import, a\n"
    "header that names no input field of the model, a failed first row, which\n"
    "ends the statement as a database ends it, or output that cannot be\n"
    "written); 2 a wrong call (this text goes to standard error); 3 some rows\n"
    "failed (their count goes to standard error).\n";

constexpr int kFailure = 1;
constexpr int kMisuse = 2;
constexpr int kRowsFailed = 3;

// The layer checks a statement's column names on its first row only: a
// column that names no input field of the model (2502) is reported once,
// for every row that has the same columns (in a CSV file, all of them).
constexpr long kColumnWarning = 2502;

int fail(const std::string& text) {
    std::fprintf(stderr, "nbxrun: %s\n", text.c_str());
    return kFailure;
}

int usage(const std::string& problem) {
    std::fprintf(stderr, "nbxrun: %s\n%s", problem.c_str(), kUsage);
    return kMisuse;
}

bool isError(const NBXRunMessage& m) { return m.severity == 'E' || m.severity == 'S' || m.severity == 0; }

// Whether a log line "8651 (E): TEXT" is the message shown already, given
// as "8651 (E): TEXT" or as TEXT alone.
bool sameMessage(const std::string& logText, const std::string& shown) {
    if (shown.empty()) return false;
    if (logText == shown) return true;
    const size_t prefix = logText.size() - shown.size();
    return logText.size() > shown.size() + 2 && logText.compare(prefix, shown.size(), shown) == 0 &&
           logText.compare(prefix - 2, 2, ": ") == 0;
}

void show(const std::string& where, const std::vector<NBXRunMessage>& messages, bool errorsOnly,
          const std::string& shownAlready = std::string()) {
    for (const NBXRunMessage& m : messages) {
        if ((errorsOnly && !isError(m)) || sameMessage(m.text, shownAlready)) continue;
        std::fprintf(stderr, "nbxrun: %s%s\n", where.c_str(), m.text.c_str());
    }
}

// SQLSTATE classes 00 (success), 01 (warning) and 02 (no data) are not
// failures of the call.
bool failedState(const std::string& sqlstate) {
    return sqlstate.size() == 5 && sqlstate.compare(0, 2, "00") != 0 && sqlstate.compare(0, 2, "01") != 0 &&
           sqlstate.compare(0, 2, "02") != 0;
}

// The SQLSTATEs with which a library refuses a model of another family.
bool otherFamilyState(const std::string& sqlstate) {
    return sqlstate == "38901" || sqlstate == "38902" || sqlstate == "38903" || sqlstate == "38911";
}

// The XML reader's message names the document it parsed by an id that an
// import from memory does not have ("0"); the import parsed the model file.
std::vector<NBXRunMessage> parsedDocumentNamed(std::vector<NBXRunMessage> messages, const std::string& modelFile) {
    constexpr long kParseError = 2497;
    for (NBXRunMessage& m : messages) {
        const size_t at = m.text.find(": 0 (line ");
        if (m.number == kParseError && at != std::string::npos) m.text.replace(at + 2, 1, modelFile);
    }
    return messages;
}

// Each distinct warning of the run, with the rows that gave it.
class WarningCount {
public:
    // row: 1 for the first row, ...; 0 for the import.
    void add(const std::vector<NBXRunMessage>& messages, size_t row) {
        for (const NBXRunMessage& m : messages) {
            if (m.severity != 'W' && m.severity != 'I') continue;
            auto [at, added] = index.try_emplace(m.text, entries.size());
            if (added) entries.push_back({m.text});
            Entry& e = entries[at->second];
            if (row == 0) {
                e.import = true;
                continue;
            }
            if (e.firstRow == 0) e.firstRow = row;
            e.column = e.column || (row == 1 && m.number == kColumnWarning);
            ++e.rows;
        }
    }
    // sameColumns: the rows that have the first row's columns.
    void print(size_t sameColumns) const {
        for (const Entry& e : entries) {
            std::string where = e.import ? "import" : "";
            size_t rows = e.column ? sameColumns : e.rows;
            if (rows > 0) {
                if (!where.empty()) where += ", ";
                where += rows == 1 ? "row " + std::to_string(e.firstRow) : std::to_string(rows) + " rows";
            }
            std::fprintf(stderr, "nbxrun: warning (%s): %s\n", where.c_str(), e.text.c_str());
        }
    }

private:
    struct Entry {
        std::string text;
        size_t rows = 0;
        size_t firstRow = 0;
        bool import = false;
        bool column = false;   // a column warning of the first row
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> index;
};

// Standard output in blocks; the first failed write is kept and ends the run.
class Output {
public:
    Output() {
        static char block[1 << 16];
        if (isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, block, _IOFBF, sizeof block);
    }
    bool write(const std::string& line) {
        if (error == 0 && std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) error = errno != 0 ? errno : EIO;
        return error == 0;
    }
    // Before standard error tells about the lines written so far.
    bool flush() {
        if (error == 0 && std::fflush(stdout) != 0) error = errno != 0 ? errno : EIO;
        return error == 0;
    }
    // Empty, or the reason why standard output did not get everything.
    std::string close() { return zelCloseStandardOutput(error); }

private:
    int error = 0;
};

struct Options {
    const NBXRunFamily* family = &kNBXRunFamilies[0];
    bool rows = false, quiet = false;
    std::string library, modelFile, dataFile;
};

// -1 when the run goes on, else the exit status.
int readArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "--name=value" or "--name value"; the option's value is empty when
        // it has none.
        auto value = [&](const char* name, std::string& out) {
            const std::string key = name;
            if (arg.rfind(key + "=", 0) == 0) {
                out = arg.substr(key.size() + 1);
                return true;
            }
            if (arg != key) return false;
            out = i + 1 < argc ? argv[++i] : "";
            return true;
        };
        std::string text;
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::string failure = zelCloseStandardOutput();
            return failure.empty() ? 0 : fail("standard output: " + failure);
        } else if (arg == "--rows") {
            options.rows = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (value("--library", text)) {
            if (text.empty()) return usage("--library needs a path");
            options.library = text;
        } else if (value("--family", text)) {
            if (text.empty()) return usage("--family needs a name");
            options.family = nbxRunFamilyNamed(text);
            if (options.family == nullptr) return usage("unknown family " + text + " (classify, cluster or predict)");
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (files.size() != 2) {
        return usage(files.size() < 2 ? "a model file and a data file are needed" : "too many files: " + files[2]);
    }
    if (files[0] == "-") return usage("the model is read from a file, not from standard input");
    options.modelFile = files[0];
    options.dataFile = files[1];
    if (options.library.empty()) options.library = nbxRunDefaultLibrary(*options.family);
    return -1;
}

// Why the model file cannot be read, or empty.
std::string unreadable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::strerror(errno);
    struct stat s;
    bool directory = fstat(fileno(file), &s) == 0 && S_ISDIR(s.st_mode);
    std::fclose(file);
    return directory ? "is a directory" : "";
}

// One statement over the rows of the data file.
class Statement {
public:
    Statement(const Options& options, const NBXRunLibrary& library, sqludf_locator model, NBXRunData& data,
              std::vector<std::string> header, NBXRunLogFollower& log)
        : options(options), library(library), model(model), data(data), header(std::move(header)), log(log) {
        frame.functionName = options.family->applySqlName;
        frame.specificName = "NBXRUN.APPLY";
    }

    // The exit status. The warnings (unless quiet) and the count of failed
    // rows end standard error.
    int run(WarningCount& warnings) {
        std::string row, error;
        long line = 0;
        if (!nextRow(row, line, error)) return fail(options.dataFile + ": " + (error.empty() ? "no rows" : error));
        int status = 0;
        bool firstFailed = false;
        for (size_t number = 1;; ++number) {
            const sqludf_locator locator = nbxMakeLocator(row);
            const NBXCallRecord r = call(locator, number == 1 ? NBX_FIRST_CALL : NBX_NORMAL_CALL);
            std::vector<NBXRunMessage> messages;
            if (reported || number == 1 || r.sqlstate != "00000") messages = log.take();
            if (current != -1) nbxDropLocator(current);
            current = locator;
            rows = number;
            if (number == 1 && !headerNamesAnInputField(messages)) {
                status = kFailure;
                refused = true;
                break;
            }
            warnings.add(messages, number);
            if (!show(number, r, messages)) status = kFailure;
            if (number == 1 && failed == 1) {
                firstFailed = true;
                std::fprintf(stderr, "nbxrun: the statement ends at its failed first row, as a database ends it\n");
                if (otherFamilyState(r.sqlstate)) hintFamily();
                status = kFailure;
                break;
            }
            if (status != 0) break;
            if (!nextRow(row, line, error)) {
                if (!error.empty()) status = fail(options.dataFile + ": " + error);
                break;
            }
        }
        // A database ends a statement that failed on its first call with the
        // final call too: it releases what the first call kept.
        finish();
        if (current != -1) nbxDropLocator(current);
        output.flush();
        if (!options.quiet && !refused) warnings.print(options.rows ? 1 : rows);
        if (failed > 0 && !firstFailed) {
            std::fprintf(stderr, "nbxrun: %zu of %zu rows failed\n", failed, rows);
            if (status == 0) status = kRowsFailed;
        }
        if (std::string failure = output.close(); !failure.empty()) status = fail("standard output: " + failure);
        return status;
    }

private:
    // The next row string; false at the end or with error set.
    bool nextRow(std::string& row, long& line, std::string& error) {
        if (options.rows) return data.nextLine(row, line, error);
        if (!data.nextRecord(cells, line, error)) return false;
        if (cells.size() != header.size()) {
            error = "line " + std::to_string(line) + ": " + std::to_string(cells.size()) + " cells, the header has " +
                    std::to_string(header.size());
            return false;
        }
        char* text = nullptr;
        for (size_t c = 0; c < header.size(); ++c) {
            char* next = cells[c].empty() ? zelRecordDataNum0(text, header[c].c_str())
                                          : zelRecordDataStr(text, header[c].c_str(), cells[c].c_str());
            if (next == nullptr) {
                zelRecordDataFree(text);
                error = "line " + std::to_string(line) + ": column \"" + header[c] +
                        "\" cannot be written into a row string";
                return false;
            }
            text = next;
        }
        row.assign(text != nullptr ? text : "");
        zelRecordDataFree(text);
        return true;
    }

    NBXCallRecord call(sqludf_locator row, sqludf_call_type type) {
        const unsigned long before = zelMsgReportCount();
        NBXCallRecord r = nbxRunOneCall(
            frame, {NBX_NOT_NULL, NBX_NOT_NULL}, [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type, int) {
                library.apply(&model, &row, f.result(), &ind[0], &ind[1], &f.resultIndicator, f.sqlstate(),
                              f.functionName, f.specificName, f.message(), f.scratchpad(), &type, f.dbinfo());
            });
        reported = zelMsgReportCount() != before;
        return r;
    }

    // A CSV header of which the first row's warnings say that no column
    // names an input field of the model: refused with the model's input
    // fields. Row strings (--rows) carry their own names and pass.
    bool headerNamesAnInputField(const std::vector<NBXRunMessage>& messages) {
        if (options.rows) return true;
        const std::set<std::string> names(header.begin(), header.end());
        size_t unknown = 0;
        for (const NBXRunMessage& m : messages) unknown += m.number == kColumnWarning;
        if (names.empty() || unknown < names.size()) return true;
        std::string fields;
        for (const std::string& f : nbxRunModelInputFields(model)) fields += (fields.empty() ? "" : ", ") + f;
        fail(options.dataFile + ": the header names no input field of the model" +
             (fields.empty() ? std::string() : "; its input fields: " + fields));
        return false;
    }

    // Prints the row's line and, for a failing row, its message and reasons.
    // False when standard output failed.
    bool show(size_t number, const NBXCallRecord& r, const std::vector<NBXRunMessage>& messages) {
        const bool rowFailed = !r.fault.empty() || failedState(r.sqlstate);
        std::string text = std::to_string(number) + " ";
        const std::string message = nbxRunDecodedMessage(r.message);
        if (r.resultIndicator != NBX_NOT_NULL) {
            text += "NULL SQLSTATE " + r.sqlstate + (message.empty() ? "" : " " + message);
        } else {
            text += r.result;
            const NBXRunFamily& family = *options.family;
            for (size_t g = 0; g < std::size(family.getters) && family.getters[g].function != nullptr; ++g) {
                text += " " + nbxRunGetterText(family.getters[g], library.getters[g], r.result);
            }
            if (r.sqlstate != "00000") text += " SQLSTATE " + r.sqlstate + " " + message;
        }
        text += '\n';
        if (!output.write(text)) return false;
        const bool errors = rowFailed || std::any_of(messages.begin(), messages.end(), isError);
        if (!errors) return true;
        // The row's line reaches standard output before the reasons shown for it.
        if (!output.flush()) return false;
        const std::string where = "row " + std::to_string(number) + ": ";
        if (rowFailed) {
            ++failed;
            std::fprintf(stderr, "nbxrun: %sSQLSTATE %s %s\n", where.c_str(), r.sqlstate.c_str(), message.c_str());
            if (!r.fault.empty()) std::fprintf(stderr, "nbxrun:   %s\n", r.fault.c_str());
            // The reasons, without the message of the line above.
            ::show("  ", messages, true, message);
        } else {
            ::show(where, messages, true);
        }
        return true;
    }

    void finish() {
        if (current == -1) return;
        const NBXCallRecord r = call(current, NBX_FINAL_CALL);
        if (!r.fault.empty()) std::fprintf(stderr, "nbxrun: final call: %s\n", r.fault.c_str());
        ::show("final call: ", log.take(), true);
    }

    void hintFamily() {
        if (const NBXRunFamily* fits = nbxRunFamilyThatImports(options.modelFile, options.library)) {
            std::fprintf(stderr, "nbxrun: %s is a %s model: use --family %s (%s)\n", options.modelFile.c_str(),
                         fits->name, fits->name, fits->library);
        }
    }

    const Options& options;
    const NBXRunLibrary& library;
    sqludf_locator model;
    NBXRunData& data;
    std::vector<std::string> header, cells;
    NBXRunLogFollower& log;
    NBXCallFrame frame;
    Output output;
    sqludf_locator current = -1;   // the last row's, for the final call
    bool reported = false;         // the last call reported a message
    bool refused = false;          // the header named no input field
    size_t rows = 0, failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = readArguments(argc, argv, options); status >= 0) return status;

    NBXRunData data;
    std::string error;
    if (!data.open(options.dataFile, error)) return fail(options.dataFile + ": cannot be read: " + error);
    std::vector<std::string> header;
    if (!options.rows) {
        long line = 0;
        if (!data.nextRecord(header, line, error)) {
            return fail(options.dataFile + ": " + (error.empty() ? "no header line" : "cannot be read: " + error));
        }
    }
    if (std::string reason = unreadable(options.modelFile); !reason.empty()) {
        return fail(options.modelFile + ": cannot be read: " + reason);
    }

    NBXRunLibrary library;
    if (!nbxRunLoad(options.library, *options.family, library, error)) {
        return fail(options.library + ": cannot be loaded: " + error);
    }

    // What the functions write to the error log from here on is this run's.
    NBXRunLogFollower log(nbxRunErrorLogPath());
    WarningCount warnings;

    sqludf_locator model = -1;
    const NBXCallRecord imported = nbxRunImport(library, *options.family, options.modelFile, model);
    std::vector<NBXRunMessage> importMessages = log.take();
    if (imported.resultIndicator != NBX_NOT_NULL) {
        fail(options.modelFile + ": the model does not import: SQLSTATE " + imported.sqlstate + ": " +
             imported.message);
        show("  ", parsedDocumentNamed(importMessages, options.modelFile), options.quiet, imported.message);
        if (imported.sqlstate == "38904") {
            if (std::string where = nbxRunFirstNonUtf8(options.modelFile); !where.empty()) {
                fail(options.modelFile + ": " + where);
            }
        }
        if (otherFamilyState(imported.sqlstate)) {
            if (const NBXRunFamily* fits = nbxRunFamilyThatImports(options.modelFile, options.library)) {
                fail(options.modelFile + " is a " + fits->name + " model: use --family " + fits->name + " (" +
                     fits->library + ")");
            }
        }
        return kFailure;
    }
    warnings.add(importMessages, 0);

    Statement statement(options, library, model, data, std::move(header), log);
    int status = statement.run(warnings);
    nbxDropLocator(model);
    return status;
}
