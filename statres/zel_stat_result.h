// statres/zel_stat_result.h
// ZELStatResult: the abstract base of the statistics result objects, which
// live in statistics result files (statres/zel_stat_result_writer.h,
// statres/zel_stat_result_stream.h). A result keeps its file's path; its
// load and save open, check and close the file through the operations here,
// which report:
//   2024 (error, component 0) a null or empty path;
//   2023 (error, component 0, the path) a file that cannot be written;
//   2038 (error, component 0, the path) a file that cannot be opened or read,
//        or whose reading was damaged (statres/zel_stat_result_stream.h).
// The first item of every file is the header item
//   "STAT Statistic result,string,<kind text>".
// One thread at a time; nothing process-wide is kept or changed (the
// constructor installs no handler).
#ifndef ZEL_STAT_RESULT_H
#define ZEL_STAT_RESULT_H

class ZELStatResultStream;
class ZELStatResultWriter;

enum ZELStatResultKind : int {
    ZEL_STAT_NO_KIND = 0,
    ZEL_STAT_CORRELATION_MATRICES = 1,     // "STAT Correlation matrices result"
    ZEL_STAT_CROSS_CORRELATION = 2,        // "STAT Cross correlation result"
    ZEL_STAT_UNIVARIATE_CURVE = 3,         // "STAT Univariate curve result"
    ZEL_STAT_PRINCIPAL_COMPONENTS = 4,     // "STAT Principal component analysis result"
    ZEL_STAT_FACTOR_ANALYSIS = 5,          // "STAT Factor analysis result"
    ZEL_STAT_LINEAR_REGRESSION = 6,        // "STAT Linear regression result"
};

class ZELStatResult {
public:
    // status: the result of setFileName. context is kept and not used.
    ZELStatResult(short& status, const char* path, void* context);
    [[nodiscard]] virtual short load() = 0;
    [[nodiscard]] virtual short save() = 0;
    virtual ~ZELStatResult();
    ZELStatResult(const ZELStatResult&) = delete;
    ZELStatResult& operator=(const ZELStatResult&) = delete;

    // 2024 and -2 for a null or empty path; else keeps a copy, 0.
    [[nodiscard]] short setFileName(const char* path);
    const char* getFileName() const { return fileName ? fileName : ""; }

protected:
    // The header item; a kind outside 1..6 writes an empty kind text.
    [[nodiscard]] short writeResultKind(ZELStatResultWriter& out, ZELStatResultKind kind);
    [[nodiscard]] short openOutput(ZELStatResultWriter& out);
    [[nodiscard]] short closeOutput(ZELStatResultWriter& out);
    [[nodiscard]] short openInput(ZELStatResultStream& in);
    [[nodiscard]] short closeInput(ZELStatResultStream& in);

private:
    char* fileName;
    void* context;
};

// The kind of the file's header item; 0 unless the first item is the header
// item with one of the six kind texts.
int zelReadStatResultKind(ZELStatResultStream& in);
// The kind of the file at the path; 0 when it cannot be opened. Reports nothing.
int zelStatResultKindOfFile(const char* path);

#endif
