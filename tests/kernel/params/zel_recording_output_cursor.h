// tests/kernel/params/zel_recording_output_cursor.h
// An output cursor for tests that keeps every record it is given: per field
// one text, made by the formatting function it was built with. It counts its
// opens and closes, and refuses a put (-2) while it is not open or while
// failPut is set.
#ifndef ZEL_RECORDING_OUTPUT_CURSOR_H
#define ZEL_RECORDING_OUTPUT_CURSOR_H

#include <string>
#include <utility>
#include <vector>

#include "kernel/data/zel_field.h"
#include "kernel/params/zel_output_cursor.h"

namespace zeltest {

class RecordingOutputCursor : public ZELOutputCursor {
public:
    using Record = std::vector<std::string>;
    // The text of a field's current value.
    using Format = std::string (*)(ZELField* field);

    explicit RecordingOutputCursor(Format format) : format(format) {}

    short putRecord2() override {
        if (state != ZEL_STATE_OPEN || failPut) return -2;
        Record record;
        for (ZELField* field : fields) record.push_back(format(field));
        records.push_back(std::move(record));
        return 0;
    }
    short initRecord(ZELArray<ZELField*>* list) override {
        fields.clear();
        names.clear();
        for (long i = 0; list != nullptr && i < list->size(); ++i) {
            fields.push_back(list->get(i));
            names.emplace_back(list->get(i)->name != nullptr ? list->get(i)->name : "");
        }
        return 0;
    }
    ZEL_State getState() override { return state; }

    std::vector<ZELField*> fields;
    std::vector<std::string> names;
    std::vector<Record> records;
    int opens = 0, closes = 0;
    bool failPut = false;

protected:
    short open2(long) override {
        ++opens;
        state = ZEL_STATE_OPEN;
        return 0;
    }
    short close2() override {
        ++closes;
        state = ZEL_STATE_CLOSED;
        return 0;
    }

private:
    Format format;
};

}  // namespace zeltest

#endif
