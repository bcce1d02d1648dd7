// engines/neural/zel_neural_buffer_link.cc
#include "engines/neural/zel_neural_buffer_link.h"

#include <string>

#include "engines/neural/zel_neural_import.h"

ZELNeuralNullFilter::ZELNeuralNullFilter(const IString& name)
    : TVKFilter(name, ZEL_NEURAL_TYPE_NULL_FILTER) {}

ZELNeuralBufferLink::ZELNeuralBufferLink(const IString& name)
    : TVKObject(name, ZEL_NEURAL_TYPE_BUFFER_LINK),
      inputBufferDummy(IString("InputBufferDummy"), 1217, 3),
      inputBufferLink(IString("InputBufferLink"), 0, 1),
      outputBuffer(IString("OutputBuffer"), 0, 1) {
    // inputBufferLink is not registered, which keeps it out of the object record; setWindow gives
    // it its size.
    registerParameter(&inputBufferDummy);
    registerParameter(&outputBuffer);
}

ZELNeuralBufferLink::~ZELNeuralBufferLink() = default;

int ZELNeuralBufferLink::save(std::ostream& out) { return TVKObject::save(out); }

int ZELNeuralBufferLink::restore(std::istream& in) { return TVKObject::restore(in); }

int ZELNeuralBufferLink::beginEpoch() { return reset(); }

int ZELNeuralBufferLink::endEpoch() { return 0; }

int ZELNeuralBufferLink::reset() {
    outputBuffer.initialize();
    recordCount = 0;
    full = 0;
    return 0;
}

int ZELNeuralBufferLink::setWindow(long w, long d, long a, long b) {
    // The products are tested by division, so huge arguments cannot overflow, and the a > 0 test
    // guards the divisors.
    if (w < 0 || d < 0 || a < 0 || b < 0 || (w == 0 && a > 0) ||
        a > TVK_MAX_BUFFER_CELLS || b > TVK_MAX_BUFFER_CELLS || w > TVK_MAX_BUFFER_CELLS ||
        d > TVK_MAX_BUFFER_CELLS || a + b > TVK_MAX_BUFFER_CELLS ||
        (a > 0 && (w > (TVK_MAX_BUFFER_CELLS - b) / a || d > TVK_MAX_BUFFER_CELLS / a)))
        return 1;
    windowLength = w;
    delay = d;
    windowedWidth = a;
    passWidth = b;
    historyLength = d * a;
    // With w = 4, d = 1, a = 3 and b = 2 the output has 14 cells, the input 5 and the history 3.
    outputSize = b + a * w;
    inputBufferLink.setSize(a + b);
    outputBuffer.setSize(outputSize);
    history.assign(static_cast<size_t>(historyLength), 0.0);
    recordCount = 0;
    full = 0;
    return 0;
}

int ZELNeuralBufferLink::process() {
    if (outputSize > 0) {
        // Sizes are checked before raw pointers are used. A misfit returns before the record is
        // counted.
        if (inputBufferLink.getSize() < windowedWidth + passWidth ||
            outputBuffer.getSize() < outputSize) {
            reportError(TVK_ERR_NOT_READY, "a window that fits its buffers");
            return 1;
        }
        const double* in = inputBufferLink.getData();
        double* out = outputBuffer.getData();
        const long a = windowedWidth;
        const long windowEnd = a * windowLength;   // start of the pass-through cells
        // Drops the oldest vector by moving the rest forward; the ascending order makes the
        // overlapping copy work. With a = 2 and W = 3, cells 2 to 5 move to 0 to 3, leaving 4 and
        // 5 for the newest.
        for (long i = 0; i < a * (windowLength - 1); i++) out[i] = out[i + a];
        if (delay > 0) {
            double* h = history.data();
            // The oldest waiting vector must enter the window before the history shifts over it.
            // The pass-through cells are not delayed.
            for (long k = 0; k < a; k++) out[windowEnd - a + k] = h[k];
            for (long i = 0; i < a * (delay - 1); i++) h[i] = h[i + a];
            for (long k = 0; k < a; k++) h[a * (delay - 1) + k] = in[k];
            for (long k = 0; k < passWidth; k++) out[windowEnd + k] = in[a + k];
        } else {
            // The newest slot ends where the pass-through cells begin, so one copy fills both.
            for (long k = 0; k < a + passWidth; k++) out[windowEnd - a + k] = in[k];
        }
    }
    recordCount++;
    // With W = 3 and D = 2 this happens at record 5, when the window holds records 1 to 3.
    if (recordCount >= windowLength + delay) full = 1;
    return 0;
}
