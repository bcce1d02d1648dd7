// fuzz/zel_tokenizer_fuzz.cc
// The tokenizer and the option file on any text. The first byte chooses the
// order of token and line reads, so that pushed-back tokens meet every kind
// of line read; the rest is the text, read as a stream and as an option file.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/zel_fuzz_support.h"
#include "kernel/foundation/zel_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    if (size == 0) return 0;
    unsigned plan = data[0];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::istringstream in(text);
    ZELBuffer::clearAuxBuffer();
    for (int step = 0; step < 64 && in.good(); ++step) {
        char* out = nullptr;
        switch ((plan >> (step % 4 * 2)) & 3) {
            case 0: ZELBuffer::readToken(in, out); break;
            case 1: ZELBuffer::getLine(in, out, step & 1, 1); break;
            case 2: ZELBuffer::getWholeLine(in, out, step & 1); break;
            default: ZELBuffer::checkOptionalToken(in, "ZEL-RESULT-TYPE"); break;
        }
        delete[] out;
    }
    ZELBuffer::clearAuxBuffer();

    // The option file, from a file in memory.
    int fd = memfd_create("zel-options", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (ZELOption::init(path.c_str()) == 0) {
            char* value = nullptr;
            ZELOption::get("alpha", value);
            delete[] value;
        }
    }
    close(fd);
    return 0;
}
