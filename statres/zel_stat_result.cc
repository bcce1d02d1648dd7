// statres/zel_stat_result.cc
#include "statres/zel_stat_result.h"

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "statres/zel_stat_result_stream.h"
#include "statres/zel_stat_result_writer.h"

namespace {

// Does the work common to loading and saving a statistics result: it keeps the path, opens and
// closes the file, and writes or recognises the header item that tells the kinds apart. openOutput
// comes before writeResultKind and closeOutput ends the writing; openInput and closeInput enclose
// the reading in the same way. The member operations turn a failure into a message and its status,
// while the two free functions just answer 0.
constexpr char kHeaderKey[] = "STAT Statistic result";

const char* const kKindTexts[] = {
    "",
    "STAT Correlation matrices result",
    "STAT Cross correlation result",
    "STAT Univariate curve result",
    "STAT Principal component analysis result",
    "STAT Factor analysis result",
    "STAT Linear regression result",
};
// Index of the last text in kKindTexts, not the array's length, which is 7; a new kind needs its
// text, this bound and the enumeration changed together.
constexpr int kKinds = 6;

}  // namespace

ZELStatResult::ZELStatResult(short& status, const char* path, void* ctx)
    : fileName(nullptr), context(ctx) {
    status = setFileName(path);
}

ZELStatResult::~ZELStatResult() {
    delete[] fileName;
}

short ZELStatResult::setFileName(const char* path) {
    if (path == nullptr || *path == '\0') return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2024);
    char* copy = zelNewStr(path);
    // Freed only after the copy exists, because path may be this object's own name as returned by
    // getFileName().
    delete[] fileName;
    fileName = copy;
    return 0;
}

short ZELStatResult::writeResultKind(ZELStatResultWriter& out, ZELStatResultKind kind) {
    out.writeString(kHeaderKey, kind >= 1 && kind <= kKinds ? kKindTexts[kind] : "");
    if (out.failed()) return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2023, getFileName());
    return 0;
}

short ZELStatResult::openOutput(ZELStatResultWriter& out) {
    if (out.open(fileName) != 0) return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2023, getFileName());
    return 0;
}

short ZELStatResult::closeOutput(ZELStatResultWriter& out) {
    if (out.close() != 0) return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2023, getFileName());
    return 0;
}

short ZELStatResult::openInput(ZELStatResultStream& in) {
    if (in.open(fileName) != 0) return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2038, getFileName());
    return 0;
}

short ZELStatResult::closeInput(ZELStatResultStream& in) {
    // Taken before close(), so that the answer reflects the reading and not the closing.
    bool failed = in.failed() != 0;
    in.close();
    if (failed) return ZELMsg::exception(-2, ZEL_DATA_ACCESS_API, 2038, getFileName());
    return 0;
}

int zelReadStatResultKind(ZELStatResultStream& in) {
    ZELString key;
    if (!in.readKey(key) || !(key == kHeaderKey)) return 0;
    ZELString text;
    in.readString(text);
    // Starts at 1 because entry 0 belongs to no kind; an unknown text falls through to 0.
    for (int kind = 1; kind <= kKinds; ++kind) {
        if (text == kKindTexts[kind]) return kind;
    }
    return 0;
}

int zelStatResultKindOfFile(const char* path) {
    ZELStatResultStream in;
    if (path == nullptr || in.open(path) != 0) return 0;
    int kind = zelReadStatResultKind(in);
    in.close();
    return kind;
}
