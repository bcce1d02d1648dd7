// engines/neural/zel_neural_buffer_link.h
// Two library objects of the neural layer that a network stream may hold:
//
// ZELNeuralNullFilter (type 1121): a filter that does nothing; its stream
// data is the library's object record.
//
// ZELNeuralBufferLink (type 1123): keeps a window of the last W input
// vectors. Its input ("InputBufferLink") has A + B cells: A windowed cells
// and B pass-through cells. Its output ("OutputBuffer") has A x W + B cells:
// the window, oldest vector first, then the pass-through cells of the latest
// record. With a delay D > 0 each input vector enters the window D records
// late (a history of D vectors holds it meanwhile). The link is full once
// W + D records were processed since the last reset.
//
// The stream carries "InputBufferDummy" and "OutputBuffer" in the library's
// object record; the window is not saved, so a restored link has a zero
// window (process then leaves the buffers alone) until setWindow is called.
// Threads: a link belongs to one engine handle.
#ifndef ZEL_NEURAL_BUFFER_LINK_H
#define ZEL_NEURAL_BUFFER_LINK_H

#include <vector>

#include "platform/tvk/tvk_object.h"

class ZELNeuralNullFilter : public TVKFilter {
public:
    explicit ZELNeuralNullFilter(const IString& name);
};

class ZELNeuralBufferLink : public TVKObject {
public:
    explicit ZELNeuralBufferLink(const IString& name);
    ~ZELNeuralBufferLink() override;

    int save(std::ostream& out) override;      // the library's object record; 1 or 0
    int restore(std::istream& in) override;    // the same
    int beginEpoch() override;                 // reset
    // Moves the window on by the current input (see the top). 0; non-zero
    // after reporting an error when the buffers no longer fit the window.
    int process() override;
    int endEpoch() override;                   // nothing; 0
    // Zeroes the output, clears the count and the full flag (the history
    // stays); 0.
    int reset() override;

    // Sets the window: W vectors of A cells, delay D, B pass-through cells;
    // sizes the input to A + B and the output to B + A x W cells and zeroes
    // the history. 0; non-zero (no change) for a negative value, W = 0 with
    // A > 0, or sizes beyond the library's buffer limit.
    int setWindow(long w, long d, long a, long b);

    TVKFloatBuffer* getInputBuffer() { return &inputBufferLink; }
    TVKFloatBuffer* getOutputBuffer() { return &outputBuffer; }
    long getRecordCount() const { return recordCount; }
    int isFull() const { return full; }

private:
    TVKFloatBuffer inputBufferDummy;
    TVKFloatBuffer inputBufferLink;
    TVKFloatBuffer outputBuffer;
    std::vector<double> history;
    long windowLength = 0;    // W
    long delay = 0;           // D
    long windowedWidth = 0;   // A
    long passWidth = 0;       // B
    long historyLength = 0;   // D x A
    long outputSize = 0;      // B + A x W
    long recordCount = 0;
    int full = 0;
};

#endif
