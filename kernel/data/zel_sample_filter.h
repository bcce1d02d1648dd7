// kernel/data/zel_sample_filter.h
// Sample filters. ZELSampleFilter holds the sampling logic: the mode with its
// parameters, the random generator, the decision for every record, and the
// record buffers that keep the last records or a random sample until the
// input ends. ZELInSampleFilter joins it with an input filter: it delivers
// the sampled records; or, with getAll(1), every record marked as in or out
// of the sample (isInSample); or, with the complement set, the records
// outside the sample. Its split mode divides the records cyclically into
// blocks in and out of the sample, for passes over training and test data.
//
// Parameters set during a pass apply from the next open or rewind. Records
// kept in a buffer (last n, random fixed size) are delivered after the lower
// input has ended; records pushed out of a buffer are delivered as they
// leave it, outside the sample. getInputSize uses the current parameters.
//
// Random modes (percent, random n-th, random fixed size): each filter has its
// own generator of whole numbers 0..32767 (the same seed gives the same
// sequence), seeded at every open and rewind, so every pass selects the same
// records. Draws over ranges above 32768 combine several numbers, so every
// reservoir slot and every position of a window can be drawn. The setters of
// these modes seed with the current time; setRandomReproducible after them
// gives a fixed seed.
//
// The setters of the buffered modes (3, 5, 9) replace the record buffer at
// the start of the next pass, never under a pass that is delivering from it.
// A record buffer that cannot be created, opened or written ends the pass
// with getState 2. Alternate mode with m + n <= 0 selects no record; random
// n-th with n < 1 behaves as n = 1.
// Threads: a filter belongs to one training or statistics run on one thread.
#ifndef ZEL_SAMPLE_FILTER_H
#define ZEL_SAMPLE_FILTER_H

#include "kernel/data/zel_input_filter.h"
#include "kernel/foundation/zel_export.h"

class ZELField;
class ZELRecordBuffer;
class ZELRecordBufferFIFO;
class ZELRecBufCursor;
template <class T> class ZELArray;

class ZEL_EXPORT ZELSampleFilter {
public:
    enum SelectCode { ZEL_SELECT_NONE = 0, ZEL_SELECTED = 1, ZEL_REJECTED = 2, ZEL_KEPT = 3 };
    enum SampleMode {
        ZEL_EVERY_NTH = 0,
        ZEL_ALTERNATE = 1,
        ZEL_FIRST_N = 2,
        ZEL_LAST_N = 3,
        ZEL_RANGE = 4,
        ZEL_FIRST_M_LAST_N = 5,
        ZEL_PERCENT = 6,
        ZEL_RANDOM_NTH = 8,
        ZEL_RANDOM_SIZE = 9,
    };

    virtual long baseSize() = 0;                            // size of the population
    virtual ZELArray<ZELField*>* getSampleFields() = 0;     // new list of the kept fields

    // n below 1: interval 1 and -2; else 0.
    short setSampleEveryNth(long n);
    short setSampleAlternate(long m, long n);     // m records in, then n out
    short setSampleFirstN(long n);
    short setSampleLastN(long n);
    short setSampleRange(long first, long last);  // records first..last, counted from 1
    short setSampleFirstMLastN(long m, long n);
    short setSamplePercent(float p);              // the fraction of p is dropped
    short setSampleRandomNth(long n);             // one record per window of 2n - 1
    short setSampleRandomSize(long n);
    short setRandomReproducible(long seed);
    void setComplementBehavior(int flag);
    void complementBehavior();                    // toggles the complement
    void getAll(int flag);                        // deliver every record, marked
    int isInSample() const { return selectionCode == ZEL_SELECTED; }

protected:
    ZELSampleFilter();
    ~ZELSampleFilter();
    ZELSampleFilter(const ZELSampleFilter&) = delete;
    ZELSampleFilter& operator=(const ZELSampleFilter&) = delete;

    int modeUsesRand() const;
    void nullBuf();                               // deletes the record buffer
    void clearBuf();                              // forgets its records
    static unsigned long tossDices();             // the current time in seconds
    void seedGenerator();
    long nextRandom();                            // 0..32767
    long randomNumber(long a, long b);            // a..b inclusive
    bool randomBoolPercent(long p);
    bool randomBoolProb(double p);
    short copyAndOptimizeParameters();
    long getRandomInsertionIndex();               // a slot, or -1
    int selectCurrentRecord();                    // a SelectCode, or -2
    int canPrefetchIntoBuffer() const;
    short putRecordToBuffer();

    long mode;
    long interval;
    long recordsIn;
    long recordsOut;
    long percent;
    long size;
    long start;
    int complement;
    // working copies of one pass
    long wMode;
    int wComplement;
    long wInterval;
    long wRecordsIn;
    long wRecordsOut;
    long wPercent;
    long wSize;
    long wStart;
    unsigned long seed;
    int deliverAll;
    long recordsSeen;
    long randomTarget;
    ZELRecordBuffer* recordBuffer;     // owned
    ZELRecordBufferFIFO* fifo;         // recordBuffer in the last-n modes, else null
    long bufferCapacity;
    ZELArray<ZELField*>* sampleFields; // owned list, fields not owned
    long bufferedCount;
    SelectCode selectionCode;
    unsigned long randomState;         // the generator
    int bufferOutdated;                // a setter changed the buffer's kind or size
};

class ZEL_EXPORT ZELInSampleFilter : public ZELInputFilter, public ZELSampleFilter {
public:
    // Every record (every-n-th with interval 1); no complement, no split.
    explicit ZELInSampleFilter(ZELDataInput* lower);
    ~ZELInSampleFilter() override;

    long baseSize() override;
    ZELArray<ZELField*>* getSampleFields() override;

    // Blocks of m records in the sample and n out; -2 (2043) unless both are
    // above 0.
    short setSampleSplit(long m, long n);
    // The next record of an in-sample or out-of-sample block. A pass reads
    // one kind only: asking for the other gives 0 and status -2 (2045/2044).
    int getNextInSampleRecord(short& status);
    int getNextOutSampleRecord(short& status);
    // Split mode: whether the record last delivered lies in an in-sample
    // block; otherwise isInSample().
    int recordIsInSample() const;

    short open() override;
    long getInputSize() override;     // expected number of records delivered
    int getNextRecord() override;
    int skipRecord(long n) override;
    ZEL_State getState() override;
    short rewind() override;
    void close() override;
    long getRecordNumber() const override;

protected:
    long passState;          // 0 closed, 1 opened, 2 reading, 3 input ended, 4 buffer, 5 ended
    long recordNumber;       // records delivered in the pass
    ZELRecBufCursor* bufferCursor;   // owned
    int split;
    long inBlockSize;
    long inBlockCounter;
    long outBlockSize;
    long outBlockCounter;    // -1 while no out-of-sample record was read
    int failed;              // a record buffer failed: the pass ends in error

private:
    short fillBuffer();
    int endPass(int failure);
};

#endif
