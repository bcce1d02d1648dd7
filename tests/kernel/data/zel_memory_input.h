// tests/kernel/data/zel_memory_input.h
// A record input over rows held in memory, with numeric fields (NaN for a
// missing value) and categorical fields (null for a missing value). Its
// announced size may differ from the rows it delivers, and it counts the
// calls of its record operations. Helpers for temporary directories of the
// record machinery's files.
#ifndef ZEL_MEMORY_INPUT_H
#define ZEL_MEMORY_INPUT_H

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"

class MemoryInput : public ZELDataInput {
public:
    struct Row {
        std::vector<double> numbers;
        std::vector<const char*> texts;
    };

    MemoryInput(std::vector<const char*> numericNames, std::vector<const char*> categoricalNames) {
        for (const char* n : numericNames) {
            numeric.push_back(std::make_unique<ZELNumericField>(n, 12, ZEL_CONTINUOUS));
            numericFields->addAsLast(numeric.back().get());
            allFields->addAsLast(numeric.back().get());
        }
        for (const char* n : categoricalNames) {
            categorical.push_back(std::make_unique<ZELCategoricalField>(n, 10, ZEL_CATEGORICAL));
            categoricalFields->addAsLast(categorical.back().get());
            allFields->addAsLast(categorical.back().get());
        }
        allValuesAreValid(0);
    }

    void add(std::vector<double> numbers, std::vector<const char*> texts = {}) {
        rows.push_back({std::move(numbers), std::move(texts)});
    }
    // Rows 1..n of one numeric column.
    void addSequence(long n) {
        for (long i = 1; i <= n; ++i) add({static_cast<double>(i)});
    }

    ZELNumericField* num(size_t i) { return numeric[i].get(); }
    ZELCategoricalField* cat(size_t i) { return categorical[i].get(); }
    ZELArray<ZELNumericField*>* numericList() { return getNumericFields(); }
    ZELArray<ZELCategoricalField*>* categoricalList() { return getCategoricalFields(); }

    void setName(const char* text) {
        delete[] name;
        name = new char[std::strlen(text) + 1];
        std::strcpy(name, text);
    }

    long announced = -2;   // -2: the number of rows
    short openStatus = 0;  // what open returns
    int opens = 0, reads = 0, skips = 0, rewinds = 0, closes = 0;

    ZEL_TableType getBaseTableType() override { return ZEL_TABLE_FLAT_FILE; }
    ZELDataInput* getLowerLevelInput() override { return nullptr; }
    short open() override {
        ++opens;
        position = 0;
        state = openStatus < 0 ? ZEL_STATE_ERROR : ZEL_STATE_OPEN;
        return openStatus;
    }
    long getInputSize() override {
        return announced == -2 ? static_cast<long>(rows.size()) : announced;
    }
    int getNextRecord() override {
        ++reads;
        if (position >= rows.size()) {
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        const Row& r = rows[position++];
        for (size_t i = 0; i < numeric.size() && i < r.numbers.size(); ++i) {
            double v = r.numbers[i];
            numeric[i]->value = std::isnan(v) ? 0.0 : v;
            numeric[i]->setValidity(std::isnan(v) ? 0 : 1);
        }
        for (size_t i = 0; i < categorical.size() && i < r.texts.size(); ++i) {
            categorical[i]->setValue(r.texts[i]);
            categorical[i]->setValidity(r.texts[i] != nullptr);
        }
        return 1;
    }
    int skipRecord(long n) override {
        ++skips;
        position += static_cast<size_t>(n);
        if (position > rows.size()) {
            position = rows.size();
            state = ZEL_STATE_END_OF_DATA;
            return 0;
        }
        return 1;
    }
    ZEL_State getState() override { return state; }
    short rewind() override {
        ++rewinds;
        position = 0;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    void close() override {
        ++closes;
        state = ZEL_STATE_CLOSED;
    }
    long getRecordNumber() const override { return static_cast<long>(position); }

private:
    std::vector<std::unique_ptr<ZELNumericField>> numeric;
    std::vector<std::unique_ptr<ZELCategoricalField>> categorical;
    std::vector<Row> rows;
    size_t position = 0;
    ZEL_State state = ZEL_STATE_CLOSED;
};

// A fresh directory under $TMPDIR (or /tmp) for the files that buffers spill to,
// removed with its files at the end.
class SpillDir {
public:
    SpillDir() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && *dir ? dir : "/tmp") + "/zel_recXXXXXX";
        if (mkdtemp(path.data()) == nullptr) path.clear();
    }
    ~SpillDir() {
        for (const std::string& f : files()) std::remove((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    SpillDir(const SpillDir&) = delete;
    SpillDir& operator=(const SpillDir&) = delete;

    // Names of the files in the directory that start with prefix.
    std::vector<std::string> files(const char* prefix = "") const {
        std::vector<std::string> found;
        DIR* d = opendir(path.c_str());
        if (d == nullptr) return found;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n.rfind(prefix, 0) == 0) found.push_back(n);
        }
        closedir(d);
        return found;
    }

    std::string path;
};

#endif
