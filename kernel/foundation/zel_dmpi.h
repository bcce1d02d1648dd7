// kernel/foundation/zel_dmpi.h
// Facade of a message-passing layer for parallel runs, reduced to one task:
// this process is task 0 and the master. The master reads the parameter file
// through a stream that the facade opens.
#ifndef ZEL_DMPI_H
#define ZEL_DMPI_H

#include <iosfwd>
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELDMPI {
public:
    static short initialize(int* argc, char*** argv);   // arguments unused; 0
    static int myTaskId();                               // 0
    static int myRank();                                 // myTaskId()
    static int isMaster();                               // 1
    static int numberOfTasks();                          // 1
    // Name of the local host (at most 256 characters); filled once.
    static const char* myHostName();
    static const char* myProcessorName();                // ""
    static void finalize();                              // does nothing
    [[noreturn]] static void abort();                    // exit code 2
    static short copyFile(const char* fileName);         // does nothing; 0

    // Opens the file for reading; the caller closes it with
    // closeMasterStream. Null, with message 2217 (file name, host name), when
    // it cannot be opened.
    static std::istream* openMasterStream(const char* fileName);
    static short closeMasterStream(std::istream* stream);   // null allowed; 0

private:
    static short initClassVars();

    static int cvIsInitialized;
    static int cvTaskId;
    static char* cvProcessorName;
    static int cvProcessorNameLen;
};

extern ZEL_EXPORT char ZELDMPI__cvProcessorNameBuf[257];

#endif
