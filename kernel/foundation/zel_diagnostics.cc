// kernel/foundation/zel_diagnostics.cc
#include "kernel/foundation/zel_diagnostics.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

#include "kernel/foundation/zel_thread_slot.h"

namespace {

// The calling thread's sink, when it set one.
ZELThreadSlot<ZELDiagnosticSink> threadSinks;

// The calling thread's route: a plain pointer, so a thread_local that keeps
// no library loaded.
thread_local ZELDiagnosticRoute threadRoute = nullptr;

std::mutex& processSinkMutex() {
    static std::mutex m;
    return m;
}

ZELDiagnosticSink& processSink() {
    static ZELDiagnosticSink sink;
    return sink;
}

// One write per text (repeated only for a partial write), so that texts of
// concurrent threads do not interleave; errno is left as the caller had it.
void writeToStandardError(std::string_view text) {
    int savedErrno = errno;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    errno = savedErrno;
}

}  // namespace

void zelDiagnostic(std::string_view text) {
    if (threadRoute != nullptr) {
        threadRoute(text);
        return;
    }
    if (ZELDiagnosticSink* sink = threadSinks.peek(); sink != nullptr && *sink) {
        (*sink)(text);
        return;
    }
    std::lock_guard<std::mutex> lock(processSinkMutex());
    if (processSink()) {
        processSink()(text);
        return;
    }
    writeToStandardError(text);
}

ZELDiagnosticSink zelSetThreadDiagnosticSink(ZELDiagnosticSink sink) {
    ZELDiagnosticSink* current = threadSinks.peek();
    if (current == nullptr && !sink) return {};
    ZELDiagnosticSink& threadSink = current != nullptr ? *current : threadSinks.get();
    ZELDiagnosticSink previous = std::move(threadSink);
    threadSink = std::move(sink);
    return previous;
}

ZELDiagnosticRoute zelSetThreadDiagnosticRoute(ZELDiagnosticRoute route) {
    ZELDiagnosticRoute previous = threadRoute;
    threadRoute = route;
    return previous;
}

void zelSetDiagnosticSink(ZELDiagnosticSink sink) {
    std::lock_guard<std::mutex> lock(processSinkMutex());
    processSink() = std::move(sink);
}

ZELDiagnosticCapture::ZELDiagnosticCapture() {
    previous = zelSetThreadDiagnosticSink([this](std::string_view text) {
        captured.append(text);
        ++calls;
    });
}

ZELDiagnosticCapture::~ZELDiagnosticCapture() {
    zelSetThreadDiagnosticSink(std::move(previous));
}
