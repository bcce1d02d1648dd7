// tools/nbxrun/nbxrun.cc
// nbxrun: runs one statement of an NBX scoring library as a database would.
// --family picks the library and its functions from one table: classify
// (the default: libnbclassify.so, udf_impClassifFile, udf_applyClassifMdl,
// udf_getPredClass and udf_getClassifConf), cluster (libnbsegment.so,
// udf_impClusterFile, udf_applyClusterMdl, udf_getClusterId,
// udf_getClusterScore, udf_getClusterId2, udf_getClusterScore2 and
// udf_getClusterConf) or predict (libnbpredict.so, udf_impRegressFile,
// udf_applyRegressMdl, udf_getPredValue and udf_getRegionId). It loads the library (beside the program, or the one
// given with --library), imports the model file into a large object and
// applies it to every row of the data file, through the stand-in's
// statement driver: a first call, one normal call per further row, a final
// call. Per row it prints the row number, the result string and the values
// of the family's getters (NULL where a getter gives none), or the SQLSTATE
// and message.
//
// The functions write their reasons only to the error log; nbxrun shows on
// standard error what they wrote there during this run: the messages of a
// failed import after its own line, the errors of a row with the row's
// number, and at the end each distinct warning once with the number of rows
// (or the import) that gave it. --quiet leaves the warnings out.
//
// DATA_FILE is a CSV file whose first line names the columns (RFC 4180:
// quoted cells, doubled quotes inside them, LF or CR LF line ends); an empty
// cell is a missing value. With --rows every line is a row string as it is.
// Exit status 0 when the statement ran; 1 for a file that cannot be read, a
// row with another number of cells than the header, or a model that does
// not import; 2 for a wrong call (the usage goes to standard error; --help
// prints it to standard output and exits 0).
#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_row_string.h"
#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"
#include "tools/nbxrun/nbxrun_log.h"

namespace {

using ImportFile = void (*)(const char*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*,
                            char*, const char*, const char*, char*, const sqludf_dbinfo*);
using ApplyLocator = void (*)(const sqludf_locator*, const sqludf_locator*, char*,
                              const sqludf_nullind*, const sqludf_nullind*, sqludf_nullind*, char*,
                              const char*, const char*, char*, sqludf_scratchpad*,
                              const sqludf_call_type*, const sqludf_dbinfo*);
using TextGetter = void (*)(const char*, char*, const sqludf_nullind*, sqludf_nullind*, char*,
                            const char*, const char*, char*);
using RealGetter = void (*)(const char*, double*, const sqludf_nullind*, sqludf_nullind*, char*,
                            const char*, const char*, char*);
using IntegerGetter = void (*)(const char*, int32_t*, const sqludf_nullind*, sqludf_nullind*, char*,
                               const char*, const char*, char*);

// One getter that a family shows per row: "label=value".
struct Getter {
    enum Type { text, real, integer };
    const char* label;
    const char* function;
    Type type;
};

// The functions of a library family.
struct Family {
    const char* name;
    const char* library;         // the default, in ../lib beside the program
    const char* importFunction;
    const char* importSqlName;   // the SQL function's name that the calls carry
    const char* applyFunction;
    const char* applySqlName;
    Getter getters[5];   // the used ones first; function null for the rest
};

constexpr Family kFamilies[] = {
    {"classify", "libnbclassify.so", "udf_impClassifFile", "DM_impClasFile", "udf_applyClassifMdl",
     "DM_applyClasModel",
     {{"class", "udf_getPredClass", Getter::text}, {"confidence", "udf_getClassifConf", Getter::real}}},
    {"predict", "libnbpredict.so", "udf_impRegressFile", "DM_impRegFile", "udf_applyRegressMdl",
     "DM_applyRegModel",
     {{"value", "udf_getPredValue", Getter::real}, {"region", "udf_getRegionId", Getter::integer}}},
    {"cluster", "libnbsegment.so", "udf_impClusterFile", "DM_impClusFile", "udf_applyClusterMdl",
     "DM_applyClusModel",
     {{"cluster", "udf_getClusterId", Getter::integer},
      {"score", "udf_getClusterScore", Getter::real},
      {"cluster2", "udf_getClusterId2", Getter::integer},
      {"score2", "udf_getClusterScore2", Getter::real},
      {"confidence", "udf_getClusterConf", Getter::real}}},
};

struct Library {
    ImportFile importFile = nullptr;
    ApplyLocator apply = nullptr;
    void* getters[5] = {};
};

constexpr const char* kUsage =
    "usage: nbxrun [--family NAME] [--rows] [--quiet] [--library PATH] MODEL_FILE DATA_FILE\n"
    "  MODEL_FILE      a PMML model (or an old result file) to import\n"
    "  DATA_FILE       a CSV file whose first line names the columns\n"
    "  --family NAME   classify (the default; libnbclassify.so), cluster\n"
    "                  (libnbsegment.so) or predict (libnbpredict.so)\n"
    "  --rows          DATA_FILE holds one row string per line instead\n"
    "  --quiet         do not show the warnings of the run\n"
    "  --library PATH  the library to load (default: the family's library in ../lib\n"
    "                  beside the program)\n"
    "  --help          print this text\n";

int fail(const std::string& text) {
    std::fprintf(stderr, "nbxrun: %s\n", text.c_str());
    return 1;
}

int usage(const std::string& problem) {
    std::fprintf(stderr, "nbxrun: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

void show(const std::string& where, const std::vector<NBXRunMessage>& messages, bool errorsOnly) {
    for (const NBXRunMessage& m : messages) {
        bool error = m.severity == 'E' || m.severity == 'S' || m.severity == 0;
        if (errorsOnly && !error) continue;
        std::fprintf(stderr, "nbxrun: %s%s\n", where.c_str(), m.text.c_str());
    }
}

// The layer checks a statement's column names on its first row only: a
// column that names no model field (2502) is reported once, for every row
// that has the same columns (in a CSV file, all of them).
constexpr long kColumnWarning = 2502;

// Each distinct warning of the run, with the rows that gave it.
class WarningCount {
public:
    // row: 1 for the first row, ...; 0 for the import. sameColumns: rows that
    // have the first row's columns.
    void add(const std::vector<NBXRunMessage>& messages, size_t row, size_t sameColumns) {
        for (const NBXRunMessage& m : messages) {
            if (m.severity != 'W' && m.severity != 'I') continue;
            size_t i = 0;
            while (i < entries.size() && entries[i].text != m.text) ++i;
            if (i == entries.size()) entries.push_back({m.text, 0, 0, false});
            Entry& e = entries[i];
            if (row == 0) {
                e.import = true;
                continue;
            }
            if (e.firstRow == 0) e.firstRow = row;
            e.rows += row == 1 && m.number == kColumnWarning ? sameColumns : 1;
        }
    }
    void print() const {
        for (const Entry& e : entries) {
            std::string where = e.import ? "import" : "";
            if (e.rows > 0) {
                if (!where.empty()) where += ", ";
                where += e.rows == 1 ? "row " + std::to_string(e.firstRow)
                                     : std::to_string(e.rows) + " rows";
            }
            std::fprintf(stderr, "nbxrun: warning (%s): %s\n", where.c_str(), e.text.c_str());
        }
    }

private:
    struct Entry {
        std::string text;
        size_t rows;
        size_t firstRow;
        bool import;
    };
    std::vector<Entry> entries;
};

// The family's library in ../lib from the program's own directory.
std::string defaultLibrary(const Family& family) {
    std::vector<char> self(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string path = n > 0 ? std::string(self.data(), static_cast<size_t>(n)) : std::string();
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return dir + "/../lib/" + family.library;
}

bool load(const std::string& path, const Family& family, Library& lib, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
        return false;
    }
    auto find = [&](const char* name) {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) error += std::string(error.empty() ? "" : ", ") + name + " missing";
        return symbol;
    };
    lib.importFile = reinterpret_cast<ImportFile>(find(family.importFunction));
    lib.apply = reinterpret_cast<ApplyLocator>(find(family.applyFunction));
    for (size_t g = 0; g < std::size(family.getters) && family.getters[g].function != nullptr; ++g) {
        lib.getters[g] = find(family.getters[g].function);
    }
    return error.empty();
}

// "label=value" of one getter applied to a result string.
std::string getterText(const Getter& getter, void* function, const std::string& result);

// Splits CSV text into records of cells; false with a message naming the
// line of a quoted cell that is not closed.
bool parseCsv(const std::string& text, std::vector<std::vector<std::string>>& records,
              std::vector<long>& lines, std::string& error) {
    std::vector<std::string> record;
    std::string cell;
    bool quoted = false, inQuotes = false, any = false;
    long line = 1, recordLine = 1;
    auto endCell = [&] {
        record.push_back(cell);
        cell.clear();
        quoted = false;
    };
    auto endRecord = [&] {
        endCell();
        records.push_back(record);
        lines.push_back(recordLine);
        record.clear();
        any = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        if (c == '"' && cell.empty() && !quoted) {
            inQuotes = quoted = any = true;
        } else if (c == ',') {
            endCell();
            any = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            if (any || !cell.empty()) endRecord();
            ++line;
            recordLine = line;
        } else {
            cell += c;
            any = true;
        }
    }
    if (inQuotes) {
        error = "line " + std::to_string(recordLine) + ": a quoted cell is not closed";
        return false;
    }
    if (any || !cell.empty()) endRecord();
    return true;
}

std::string readFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = in.is_open();
    std::stringstream text;
    if (ok) text << in.rdbuf();
    return text.str();
}

std::string number(double value) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string getterText(const Getter& getter, void* function, const std::string& result) {
    sqludf_nullind in = NBX_NOT_NULL, out = 0;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000", message[NBX_MESSAGE_TEXT_SIZE] = "";
    std::string value;
    switch (getter.type) {
        case Getter::text: {
            char text[NBX_GETTER_TEXT_SIZE] = "";
            reinterpret_cast<TextGetter>(function)(result.c_str(), text, &in, &out, sqlstate, getter.function,
                                                   "NBXRUN.GET", message);
            value = text;
            break;
        }
        case Getter::real: {
            double real = 0;
            reinterpret_cast<RealGetter>(function)(result.c_str(), &real, &in, &out, sqlstate, getter.function,
                                                   "NBXRUN.GET", message);
            value = number(real);
            break;
        }
        case Getter::integer: {
            int32_t integer = 0;
            reinterpret_cast<IntegerGetter>(function)(result.c_str(), &integer, &in, &out, sqlstate,
                                                      getter.function, "NBXRUN.GET", message);
            value = std::to_string(integer);
            break;
        }
    }
    return std::string(getter.label) + "=" + (out == NBX_NULL ? "NULL" : value);
}

}  // namespace

int main(int argc, char** argv) {
    bool rowsGiven = false, quiet = false;
    std::string library;
    const Family* family = &kFamilies[0];
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--rows") {
            rowsGiven = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--library") {
            if (i + 1 >= argc) return usage("--library needs a path");
            library = argv[++i];
        } else if (arg == "--family") {
            if (i + 1 >= argc) return usage("--family needs a name");
            const std::string name = argv[++i];
            family = nullptr;
            for (const Family& f : kFamilies) {
                if (name == f.name) family = &f;
            }
            if (family == nullptr) return fail("unknown family " + name + " (classify, cluster or predict)");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        return usage(files.size() < 2 ? "a model file and a data file are needed"
                                      : "too many files: " + files[2]);
    }
    if (library.empty()) library = defaultLibrary(*family);
    const std::string& modelFile = files[0];
    const std::string& dataFile = files[1];

    // The rows, all checked before the statement runs.
    bool readable = false;
    std::string data = readFile(dataFile, readable);
    if (!readable) return fail(dataFile + ": cannot be read");
    std::vector<std::string> rows;
    std::vector<long> rowLines;
    if (rowsGiven) {
        std::istringstream in(data);
        std::string line;
        for (long n = 1; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            rows.push_back(line);
            rowLines.push_back(n);
        }
    } else {
        std::vector<std::vector<std::string>> records;
        std::vector<long> lines;
        std::string error;
        if (!parseCsv(data, records, lines, error)) return fail(dataFile + ": " + error);
        if (records.empty()) return fail(dataFile + ": no header line");
        const std::vector<std::string>& names = records[0];
        for (size_t r = 1; r < records.size(); ++r) {
            if (records[r].size() != names.size()) {
                return fail(dataFile + ": line " + std::to_string(lines[r]) + ": " +
                            std::to_string(records[r].size()) + " cells, the header has " +
                            std::to_string(names.size()));
            }
            char* row = nullptr;
            for (size_t c = 0; c < names.size(); ++c) {
                const std::string& value = records[r][c];
                char* next = value.empty() ? zelRecordDataNum0(row, names[c].c_str())
                                           : zelRecordDataStr(row, names[c].c_str(), value.c_str());
                if (next == nullptr) {
                    zelRecordDataFree(row);
                    return fail(dataFile + ": line " + std::to_string(lines[r]) +
                                ": column \"" + names[c] + "\" cannot be written into a row string");
                }
                row = next;
            }
            rows.push_back(row != nullptr ? row : "");
            rowLines.push_back(lines[r]);
            zelRecordDataFree(row);
        }
    }
    if (rows.empty()) return fail(dataFile + ": no rows");

    Library lib;
    std::string error;
    if (!load(library, *family, lib, error)) return fail(library + ": " + error);

    // What the functions write to the error log from here on is this run's.
    NBXRunLogFollower log(nbxRunErrorLogPath());
    WarningCount warnings;

    // The import.
    bool modelReadable = false;
    readFile(modelFile, modelReadable);
    if (!modelReadable) return fail(modelFile + ": cannot be read");
    NBXCallFrame importFrame;
    sqludf_locator model = -1;
    NBXCallRecord imported = nbxRunOneCall(
        importFrame, {NBX_NOT_NULL},
        [&](NBXCallFrame& f, const sqludf_nullind* ind, sqludf_call_type, int) {
            lib.importFile(modelFile.c_str(), &model, &ind[0], &f.resultIndicator, f.sqlstate(),
                           family->importSqlName, "NBXRUN.IMPORT", f.message(), f.dbinfo());
        });
    std::vector<NBXRunMessage> importMessages = log.take();
    if (imported.resultIndicator != NBX_NOT_NULL) {
        fail(modelFile + ": the model does not import: SQLSTATE " + imported.sqlstate + ": " +
             imported.message);
        show("  ", importMessages, quiet);
        return 1;
    }
    warnings.add(importMessages, 0, 0);

    // The statement.
    std::vector<sqludf_locator> rowLocators;
    for (const std::string& row : rows) rowLocators.push_back(nbxMakeLocator(row));
    NBXCallFrame frame;
    frame.functionName = family->applySqlName;
    frame.specificName = "NBXRUN.APPLY";
    NBXStatementPlan plan;
    plan.normalCalls = static_cast<int>(rows.size()) - 1;
    size_t last = rows.size();
    std::vector<std::vector<NBXRunMessage>> callMessages(last + 1);
    auto records = nbxRunStatement(frame, plan, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                    sqludf_call_type type, int i) {
        size_t at = static_cast<size_t>(i) < last ? static_cast<size_t>(i) : last - 1;
        lib.apply(&model, &rowLocators[at], f.result(), &ind[0], &ind[1], &f.resultIndicator,
                  f.sqlstate(), f.functionName, f.specificName, f.message(), f.scratchpad(), &type,
                  f.dbinfo());
        if (static_cast<size_t>(i) < callMessages.size()) {
            callMessages[static_cast<size_t>(i)] = log.take();
        }
    });
    int status = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const NBXCallRecord& r = records[i];
        if (!r.fault.empty()) {
            std::fprintf(stderr, "nbxrun: call %zu: %s\n", i, r.fault.c_str());
            status = 1;
        }
        if (i < last) warnings.add(callMessages[i], i + 1, rowsGiven ? 1 : last);
        if (i == last) {   // the final call
            show("final call: ", callMessages[i], true);
            break;
        }
        std::string line = std::to_string(i + 1) + " ";
        if (r.resultIndicator != NBX_NOT_NULL) {
            line += "NULL SQLSTATE " + r.sqlstate + (r.message.empty() ? "" : " " + r.message);
        } else {
            line += r.result;
            for (size_t g = 0; g < std::size(family->getters) && family->getters[g].function != nullptr; ++g) {
                line += " " + getterText(family->getters[g], lib.getters[g], r.result);
            }
            if (r.sqlstate != "00000") line += " SQLSTATE " + r.sqlstate + " " + r.message;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);   // the row's line before the reasons shown for it
        show("row " + std::to_string(i + 1) + ": ", callMessages[i], true);
    }
    if (!quiet) warnings.print();
    for (sqludf_locator l : rowLocators) nbxDropLocator(l);
    nbxDropLocator(model);
    return status;
}
