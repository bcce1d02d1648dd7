// tests/kernel/data/zel_test_source.h
// A small data source for tests: records are rows of numbers (NaN for a
// missing value) held in memory, one number per numeric field. It counts the
// calls of its source operations.
#ifndef ZEL_TEST_SOURCE_H
#define ZEL_TEST_SOURCE_H

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_record_filter.h"
#include "kernel/foundation/zel_array.h"

// Feeds rows of numbers held in memory to the ZELDataSourceInput machinery, so that a test can
// check both the values delivered and the calls made. The protected operations move one position
// through the rows, set the state that tells an open source from one at its end or in error, and
// raise the public counters. Opening and rewinding return to the first row but leave the counters
// and the failing record as they are.
class TestSource : public ZELDataSourceInput {
public:
    TestSource(std::vector<const char*> names, std::vector<std::vector<double>> records)
        : rows(std::move(records)) {
        for (const char* n : names) {
            // The unique_ptr vector keeps ownership; both base arrays receive the same raw
            // pointer.
            fields.push_back(std::make_unique<ZELNumericField>(n, 10, ZEL_CONTINUOUS));
            ZELNumericField* f = fields.back().get();
            numericFields->addAsLast(f);
            allFields->addAsLast(f);
        }
        allValuesAreValid(0);
        const char* sourceName = "testsource";
        name = new char[std::strlen(sourceName) + 1];
        std::strcpy(name, sourceName);
    }

    ZELNumericField* field(size_t i) { return fields[i].get(); }
    void limit(long n) { maxNbRecords = n; }
    // Reads a record filter of n conjunctions from text; returns its status.
    short filter(long n, const std::string& text) {
        std::istringstream in(text);
        short status = 0;
        auto* f = new ZELRecordFilter(status, n, in, this);
        // The new filter replaces the old one only after it was read without error, so a failed
        // call leaves the earlier filter in force.
        if (status < 0) {
            delete f;
            return status;
        }
        delete recordFilter;
        recordFilter = f;
        return status;
    }
    void failAt(long record) { failingRecord = record; }

    long getInputSize() override { return static_cast<long>(rows.size()); }

    int opened = 0, reads = 0, skips = 0, rewinds = 0, closes = 0;
    std::vector<long> skipped;

protected:
    short open2() override {
        ++opened;
        position = 0;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    int getNextRecord2() override {
        ++reads;
        // Tested before the end of the data and without moving on, so a repeated read fails again,
        // and a failing record equal to the row count gives an error instead of the end. The
        // initial -1 matches no position.
        if (static_cast<long>(position) == failingRecord) {
            state = ZEL_STATE_ERROR;
            return 0;
        }
        if (position >= rows.size()) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            // Each row needs at least as many values as there are fields.
            double v = rows[position][i];
            fields[i]->value = std::isnan(v) ? 0.0 : v;
            fields[i]->setValidity(std::isnan(v) ? 0 : 1);
        }
        ++position;
        return 1;
    }
    int skipRecord2(long n) override {
        ++skips;
        skipped.push_back(n);
        // Landing exactly on the end still succeeds: with 5 rows at position 3, skipping 2 returns
        // 1, while skipping 3 returns 0 and sets the end state.
        if (position + n > rows.size()) {
            position = rows.size();
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        position += n;
        return 1;
    }
    short rewind2() override {
        ++rewinds;
        position = 0;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    void close2() override { ++closes; }

private:
    std::vector<std::unique_ptr<ZELNumericField>> fields;
    std::vector<std::vector<double>> rows;
    size_t position = 0;
    long failingRecord = -1;
};

#endif
