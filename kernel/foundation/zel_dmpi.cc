/*
 * Answers a caller's questions about a parallel run as one process alone can: task 0, one task,
 * master. The first query that needs the shared static state sets it up under one once flag, and
 * the host name is filled under another, so both may first be asked for on several threads. The
 * two stream functions form a pair: a stream allocated by openMasterStream is deleted by
 * closeMasterStream.
 */
#include "kernel/foundation/zel_dmpi.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "kernel/foundation/zel_msg.h"

char ZELDMPI__cvProcessorNameBuf[257] = "";

int ZELDMPI::cvIsInitialized = 0;
int ZELDMPI::cvTaskId = 0;
char* ZELDMPI::cvProcessorName = ZELDMPI__cvProcessorNameBuf;
int ZELDMPI::cvProcessorNameLen = 0;

namespace {
char gHostName[257] = "";
std::once_flag gHostNameOnce;
std::once_flag gInitOnce;
}  // namespace

short ZELDMPI::initClassVars() {
    std::call_once(gInitOnce, [] {
        cvProcessorName[0] = '\0';
        cvProcessorNameLen = 0;
        cvIsInitialized = 1;
    });
    return 0;
}

short ZELDMPI::initialize(int*, char***) { return initClassVars(); }

int ZELDMPI::myTaskId() {
    initClassVars();
    return cvTaskId;
}

int ZELDMPI::myRank() { return myTaskId(); }

int ZELDMPI::isMaster() { return myTaskId() == 0 ? 1 : 0; }

int ZELDMPI::numberOfTasks() { return 1; }

const char* ZELDMPI::myHostName() {
    std::call_once(gHostNameOnce, [] {
        // gethostname may cut a long name without ending it, so it gets 256 of the 257 bytes and
        // the last one is set to NUL.
        if (gethostname(gHostName, sizeof gHostName - 1) != 0) gHostName[0] = '\0';
        gHostName[sizeof gHostName - 1] = '\0';
    });
    return gHostName;
}

const char* ZELDMPI::myProcessorName() {
    initClassVars();
    return cvProcessorName;
}

void ZELDMPI::finalize() {}

void ZELDMPI::abort() { std::exit(2); }

short ZELDMPI::copyFile(const char*) { return 0; }

std::istream* ZELDMPI::openMasterStream(const char* fileName) {
    auto* stream = new std::ifstream;
    if (fileName != nullptr) stream->open(fileName, std::ios::in);
    if (stream->is_open()) return stream;
    delete stream;
    // A null file name gets here too, as the stream was not opened, and is reported as an empty
    // name.
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(0), 2217,
                                     fileName != nullptr ? fileName : "", myHostName(),
                                     nullptr, nullptr, nullptr, nullptr);
    return nullptr;
}

short ZELDMPI::closeMasterStream(std::istream* stream) {
    delete stream;
    return 0;
}
