// kernel/foundation/zel_msg_status.cc
// The status file of long runs: process-wide values rewritten in place.
#include "kernel/foundation/zel_msg.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <locale>
#include <mutex>
#include <unistd.h>

namespace {

// The mutex is allocated once and never deleted, because the destructor of gStatusUnloader still
// locks it while static objects are being destroyed. It is not recursive, so a method that holds
// it must not call another one that locks; the shared work sits in dropStatusFile, setStatusArgs
// and writeCurrentStatus, which expect the lock to be held.
std::mutex& statusMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// 0..1; NaN gives 0.
double clampProgress(double progress) {
    // NaN fails both range comparisons and would come out unchanged without its own test.
    if (std::isnan(progress) || progress < 0.0) return 0.0;
    return progress > 1.0 ? 1.0 : progress;
}

}  // namespace

std::ofstream* ZELMsg::cvStatusStream = nullptr;
char* ZELMsg::cvStatusStreamName = nullptr;
// Length of cvCallStack. The loops that free and write the names rely on it, so both are changed
// under the status mutex.
long ZELMsg::cvNCallStack = 0;
char** ZELMsg::cvCallStack = nullptr;
ZEL_MiningClass ZELMsg::cvMiningClass = ZEL_MiningClass(0);
// initStatus does not reset the numbers from here on, so the first status of a second run in the
// same process shows the phase, iteration and progress last set.
long ZELMsg::cvCurrentKernelPhaseId = 0;
long ZELMsg::cvCurrentIterationNumber = 0;
double ZELMsg::cvCurrentProgress = 0.0;
long ZELMsg::cvCurrentQualityMeasureId = 0;
double ZELMsg::cvCurrentQualityValue = 0.0;
long ZELMsg::cvCurrentInfoMessageId = 0;
char* ZELMsg::cvCurrentMsgArg[9] = {};

// Closes the status file and frees what the run set when the kernel is
// unloaded or the process ends.
struct ZELMsgStatusUnloader {
    ~ZELMsgStatusUnloader() { ZELMsg::releaseStatus(); }
};
static ZELMsgStatusUnloader gStatusUnloader;

void ZELMsg::dropStatusFile() {
    delete cvStatusStream;
    cvStatusStream = nullptr;
    delete[] cvStatusStreamName;
    cvStatusStreamName = nullptr;
    // The names are freed before the array that points to them, and the count is cleared last
    // because this loop needs it. A second call then finds only nulls and 0 and does nothing, as
    // when releaseStatus runs again at unload.
    for (long i = 0; i < cvNCallStack; ++i) delete[] cvCallStack[i];
    delete[] cvCallStack;
    cvCallStack = nullptr;
    cvNCallStack = 0;
}

void ZELMsg::releaseStatus() {
    std::lock_guard<std::mutex> lock(statusMutex());
    dropStatusFile();
    // initStatus leaves these copies alone; they are freed only here or when setStatusArgs
    // replaces them.
    for (char*& arg : cvCurrentMsgArg) {
        delete[] arg;
        arg = nullptr;
    }
}

short ZELMsg::initStatus(const char* fileName, long nCallStack,
                         const char* const* callStack, ZEL_MiningClass miningClass) {
    std::lock_guard<std::mutex> lock(statusMutex());
    // The earlier run's file is closed before anything can fail, so a failed start never goes on
    // writing to the old file.
    dropStatusFile();
    cvNCallStack = nCallStack > 0 ? nCallStack : 0;
    if (cvNCallStack > 0) {
        cvCallStack = new char*[cvNCallStack];
        for (long i = 0; i < cvNCallStack; ++i) {
            // A null array or a null name is kept as a null pointer and written as an empty line,
            // so the count on the first line still matches the lines that follow.
            cvCallStack[i] = zelNewStr(callStack != nullptr ? callStack[i] : nullptr);
        }
    }
    cvMiningClass = miningClass;

    // The call stack and the mining class are already stored here. iexception returns the severity
    // it is given, which makes 1 the result.
    if (fileName == nullptr || *fileName == '\0') {
        return getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2187);
    }

    // Created for the owner when missing, never truncated: a reader may have
    // the file open while the run rewrites it.
    int errorNumber = 0;
    bool opened = false;
    int fd = ::open(fileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        errorNumber = errno;
    } else {
        ::close(fd);
        errno = 0;
        // This mode neither creates nor truncates, so the file must exist by now, which the open
        // and close above ensured; out alone would empty it. With errno cleared first, the number
        // reported on failure stems from this attempt.
        auto* stream = new std::ofstream(fileName, std::ios::in | std::ios::out);
        if (stream->is_open() && stream->good()) {
            // Keeps '.' as the decimal point and digits ungrouped, whatever global locale the host
            // has set.
            stream->imbue(std::locale::classic());
            cvStatusStream = stream;
            opened = true;
        } else {
            errorNumber = errno;
            delete stream;
        }
    }
    if (!opened) {
        return getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2186, fileName,
                                         ZELString::fromInt(errorNumber).c_str(),
                                         zelSystemErrorText(errorNumber).c_str());
    }
    cvStatusStreamName = zelNewStr(fileName);
    writeCurrentStatus();
    return 0;
}

// Caller holds the status mutex.
void ZELMsg::writeCurrentStatus() {
    if (cvStatusStream == nullptr) return;
    std::ofstream& out = *cvStatusStream;
    // A stream that failed stays failed. The update that hits the error reports 2189 or 2190, the
    // next one reports 2188 here and drops the stream, and later ones return at the null test
    // above.
    if (out.fail()) {
        delete cvStatusStream;
        cvStatusStream = nullptr;
        delete[] cvStatusStreamName;
        cvStatusStreamName = nullptr;
        getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2188);
        return;
    }
    errno = 0;
    out.seekp(0);
    if (out.fail()) {
        // Saved at once, since the calls that build and report the message may change errno.
        int errorNumber = errno;
        getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2189,
                                 ZELString::fromInt(errorNumber).c_str(),
                                 zelSystemErrorText(errorNumber).c_str());
        return;
    }
    // A status has 17 lines plus one per name, so 19 for two names. Bytes after them may be left
    // over from a longer earlier status, so a reader has to go by the count.
    out << cvNCallStack << '\n';
    for (long i = 0; i < cvNCallStack; ++i) {
        if (cvCallStack[i] != nullptr) out << cvCallStack[i];
        out << '\n';
    }
    // Reals get the stream's default six significant digits: 0.123456789 is written as 0.123457.
    out << static_cast<int>(cvMiningClass) << '\n'
        << cvCurrentKernelPhaseId << '\n'
        << cvCurrentIterationNumber << '\n'
        << cvCurrentProgress << '\n'
        << cvCurrentQualityMeasureId << '\n'
        << cvCurrentQualityValue << '\n'
        << cvCurrentInfoMessageId << '\n';
    for (char* arg : cvCurrentMsgArg) {
        if (arg != nullptr) out << arg;
        out << '\n';
    }
    // Flushing shows the status to readers now and brings a write error to light in this update
    // instead of a later one.
    out.flush();
    if (out.fail()) {
        int errorNumber = errno;
        getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2190,
                                 ZELString::fromInt(errorNumber).c_str(),
                                 zelSystemErrorText(errorNumber).c_str());
    }
}

void ZELMsg::setStatusArgs(const char* const args[9]) {
    // The old copies go before the new ones are made, so args must not point into cvCurrentMsgArg.
    // Arguments the caller omits arrive as null and thereby clear the earlier message's texts.
    for (char*& arg : cvCurrentMsgArg) {
        delete[] arg;
        arg = nullptr;
    }
    for (int i = 0; i < 9; ++i) cvCurrentMsgArg[i] = zelNewStr(args[i]);
}

void ZELMsg::writeStatus(long phase, long iteration, double progress,
                         long qualityMeasureId, double qualityValue, long infoMessageId,
                         const char* arg1, const char* arg2, const char* arg3,
                         const char* arg4, const char* arg5, const char* arg6,
                         const char* arg7, const char* arg8, const char* arg9) {
    std::lock_guard<std::mutex> lock(statusMutex());
    cvCurrentKernelPhaseId = phase;
    cvCurrentIterationNumber = iteration;
    cvCurrentProgress = progress;
    cvCurrentQualityMeasureId = qualityMeasureId;
    cvCurrentQualityValue = qualityValue;
    cvCurrentInfoMessageId = infoMessageId;
    const char* args[9] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
    setStatusArgs(args);
    writeCurrentStatus();
}

void ZELMsg::updateStatusPhase(long phase, long iteration, double progress) {
    std::lock_guard<std::mutex> lock(statusMutex());
    cvCurrentKernelPhaseId = phase;
    cvCurrentIterationNumber = iteration;
    cvCurrentProgress = progress;
    writeCurrentStatus();
}

void ZELMsg::updateStatusIteration(long iteration, double progress) {
    std::lock_guard<std::mutex> lock(statusMutex());
    cvCurrentIterationNumber = iteration;
    cvCurrentProgress = progress;
    writeCurrentStatus();
}

void ZELMsg::incrementStatusIteration(long increment) {
    std::lock_guard<std::mutex> lock(statusMutex());
    // Progress counts within one iteration: from iteration 4 at 0.8, an increment of 1 gives
    // iteration 5 at 0.
    cvCurrentIterationNumber += increment;
    cvCurrentProgress = 0.0;
    writeCurrentStatus();
}

void ZELMsg::updateStatusProgress(double progress) {
    std::lock_guard<std::mutex> lock(statusMutex());
    cvCurrentProgress = clampProgress(progress);
    writeCurrentStatus();
}

void ZELMsg::incrementStatusProgress(double increment) {
    std::lock_guard<std::mutex> lock(statusMutex());
    // The sum is clamped, not the increment: 0.9 plus 0.2 is stored as 1, and a later -0.25 gives
    // 0.75.
    cvCurrentProgress = clampProgress(cvCurrentProgress + increment);
    writeCurrentStatus();
}

void ZELMsg::updateStatusQuality(long qualityMeasureId, double qualityValue) {
    std::lock_guard<std::mutex> lock(statusMutex());
    cvCurrentQualityMeasureId = qualityMeasureId;
    cvCurrentQualityValue = qualityValue;
    writeCurrentStatus();
}

void ZELMsg::updateStatusMessage(long infoMessageId,
                                 const char* arg1, const char* arg2, const char* arg3,
                                 const char* arg4, const char* arg5, const char* arg6,
                                 const char* arg7, const char* arg8, const char* arg9) {
    std::lock_guard<std::mutex> lock(statusMutex());
    cvCurrentInfoMessageId = infoMessageId;
    const char* args[9] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
    setStatusArgs(args);
    writeCurrentStatus();
}

void ZELMsg::getStatus(long& phase, long& iteration, double& progress,
                       long& qualityMeasureId, double& qualityValue, long& infoMessageId) {
    // Under the lock the six values come from the same state, not from halves of two updates.
    std::lock_guard<std::mutex> lock(statusMutex());
    phase = cvCurrentKernelPhaseId;
    iteration = cvCurrentIterationNumber;
    progress = cvCurrentProgress;
    qualityMeasureId = cvCurrentQualityMeasureId;
    qualityValue = cvCurrentQualityValue;
    infoMessageId = cvCurrentInfoMessageId;
}
