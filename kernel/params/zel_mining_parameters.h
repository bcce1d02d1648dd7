// kernel/params/zel_mining_parameters.h
// Process-wide settings of a mining run, filled by the parameter-file reader,
// and the hook that routes failed kernel assertions into messaging.
//
// The statics are process-wide values: the parameter reader writes them
// before a run starts, the record machinery only reads them. Parameter reads
// and resets are single-threaded by contract. The two pointers that scoring
// threads read outside any parameter run (the data source and the statistics
// fields) are atomic, so such a read never races with a parameter read.
#ifndef ZEL_MINING_PARAMETERS_H
#define ZEL_MINING_PARAMETERS_H

#include <atomic>

#include "kernel/foundation/zel_export.h"

class ZELDataSourceInput;
template <class T> class ZELArray;

class ZEL_EXPORT ZELMiningParameters {
public:
    // Directory of the lookaside buffer files ("working-directory" entry).
    // Null when no parameter file set it: the buffers then use the system's
    // temporary directory. Not owned by its readers.
    static char* pcvWorkingDirectory;

    // Directory of the spill files of sample and sort buffers
    // ("temp-directory" entry); null for the system's temporary directory.
    static char* pcvTempDirectory;

    // Trace level of a mining run ("trace-level" entry); 0 when none was
    // read. A value despite its prefix.
    static long pcvTraceLevel;

    // The data source of the last parameter file ("data-source" section),
    // owned by the holder; null at load and after a reset. The neural agent
    // base takes it as its base input.
    static std::atomic<ZELDataSourceInput*> pcvDataSourceInput;

    // The fields whose statistics a run computes; the array is owned, its
    // strings belong to other lists. Null at load and after a reset.
    static std::atomic<ZELArray<char*>*> pcvStatisticsFields;
};

// Installs ZELMsg_AssertHandler as the kernel's assertion handler.
ZEL_EXPORT void ZELMiningParameters__initDacc();

// Reports a failed assertion as message 2184 (severity -2, component 0,
// arguments: file name, line number, expression) through the calling thread's
// message object.
ZEL_EXPORT void ZELMsg_AssertHandler(const char* expression, const char* fileName, int line);

#endif
