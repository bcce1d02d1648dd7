// clusterconv OLD_RESULT_FILE OUTPUT_MODEL
//
// Converts an old demographic clustering result file into a PMML
// ClusteringModel file that the clustering libraries import. The output is
// written whole or not at all (the engine's import replaces the file only
// after the model is complete); a model that the engine would not open (a
// text or number of the old file that the document cannot carry) is
// refused with the message that names the file and line, and no file stays
// at the output path.
//
// Before anything is written the program refuses what it cannot convert: a
// directory, an old Kohonen clustering result (the clustering libraries
// convert that one on import), and an output that is the input file itself.
// The engine's numbered messages are collected in a private file and shown
// on standard error one line each, "clusterconv: FILE: NUMBER (E): text",
// without the message stream's time and thread lines.
//
// Exit status: 0 when the conversion succeeded or only warned (an old result
// version, for instance); 1 when standard output (the help text) cannot be
// written; 2 for a wrong number of arguments (the usage line goes to
// standard error and no file is touched) or a conversion that failed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_result_type.h"
#include "tools/common/zel_message_entries.h"
#include "tools/common/zel_standard_output.h"

namespace {

constexpr const char* kHelp =
    "usage: clusterconv OLD_RESULT_FILE OUTPUT_MODEL\n"
    "Converts an old demographic clustering result file (versions 1.0 to 6.2) into\n"
    "a PMML ClusteringModel, the output model, that the clustering libraries\n"
    "import. The output model is written whole or not at all.\n"
    "\n"
    "An old Kohonen (neural) clustering result is not converted here: import it\n"
    "with the NBX or the Oracle clustering library, which converts it on import.\n"
    "The output model must not be the old result file itself.\n"
    "\n"
    "Messages go to standard error, one line each, naming the file.\n"
    "Exit status: 0 converted (also after a warning, such as an old result\n"
    "version); 2 a wrong call or a conversion that failed (no file is written);\n"
    "1 this text cannot be written.\n";

constexpr int kFailed = 2;
constexpr long kOutputNotWritten = 2023;

int refuse(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "clusterconv: %s: %s\n", file.c_str(), text.c_str());
    return kFailed;
}

// What the input is, when it cannot be converted for a reason the engine
// would not tell plainly; empty otherwise (a missing file is left to the
// engine, whose message names it).
std::string inputProblem(const std::string& input) {
    const int fd = open(input.c_str(), O_RDONLY);
    if (fd < 0) return {};
    struct stat s;
    std::string problem;
    if (fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) {
        problem = "is a directory, not an old clustering result file";
    } else {
        char head[999];
        const ssize_t n = read(fd, head, sizeof head);
        if (n > 0 && ZELDResTypeCheck(head, n).resultTypeId == ZELDResTypeCheck::ZEL_NEURAL_CLUSTERING_FILE) {
            problem =
                "is an old Kohonen clustering result; clusterconv converts old demographic clustering results "
                "only: import this file with the NBX or the Oracle clustering library, which converts it";
        }
    }
    close(fd);
    return problem;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A private file for the engine's messages, already unlinked: its
// descriptor, or -1 (the messages then go to standard error as they are).
int startMessages() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/clusterconv_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0 && ZELMsg::init(nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr) == 0) {
        unlink(path.c_str());
        return fd;
    }
    if (fd >= 0) {
        unlink(path.c_str());
        close(fd);
    }
    // Default bundle, messages to standard error, no trace. A failure here
    // has been reported and messaging still works, so the conversion runs.
    (void)ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    return -1;
}

// Shows the messages of the private file, each line naming the file it is
// about: the output model for a write that failed, else the input.
void showMessages(int fd, const std::string& input, const std::string& output) {
    ZELMsg::exit();   // flushes and closes the message stream
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    for (const ZELMessageEntry& m : zelMessageEntries(text)) {
        if (m.number == kOutputNotWritten) {
            std::fprintf(stderr, "clusterconv: %s: %ld (%c): The output model cannot be written.\n", output.c_str(),
                         m.number, m.severity);
            continue;
        }
        size_t start = 0;
        while (start <= m.text.size()) {
            size_t end = m.text.find('\n', start);
            if (end == std::string::npos) end = m.text.size();
            std::fprintf(stderr, "clusterconv: %s: %s\n", input.c_str(), m.text.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        const std::string failure = zelCloseStandardOutput();
        if (failure.empty()) return 0;
        std::fprintf(stderr, "clusterconv: standard output: %s\n", failure.c_str());
        return 1;
    }
    if (argc != 3) {
        const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "clusterconv";
        std::fprintf(stderr, "Usage: %s InputFile OutputFile\n", program);
        return kFailed;
    }
    const std::string input = argv[1], output = argv[2];
    if (std::string problem = inputProblem(input); !problem.empty()) return refuse(input, problem);
    if (input == output || sameFile(input, output)) {
        return refuse(output, "the output model is the input file itself; name another output file");
    }

    const int messages = startMessages();
    const short status = zelDemoClusteringImportResultFile(input.c_str(), output.c_str());
    if (messages >= 0) showMessages(messages, input, output);
    return status == 0 || status == 1 ? 0 : kFailed;
}
