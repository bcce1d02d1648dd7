/*
 * Turns words of a parameter file into range-checked numbers, formats numbers and show lines as
 * text, and checks that a data source has a field of the required kind. The functions work
 * independently of one another. A bad number is reported through the stream's failbit, a missing
 * field through the returned message status.
 */
#include "kernel/params/zel_param_words.h"

#include <climits>
#include <istream>
#include <memory>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

long zelParamReadWordInteger(std::istream& in) {
    char* word = nullptr;
    ZELBuffer::readToken(in, word);
    std::unique_ptr<char[]> owned(word);
    int ok = 0;
    long value = zelStringToInteger(word, ok);
    // A long can be wider than 32 bits, so the range is tested apart from ok: 2147483647 passes,
    // 2147483648 is refused.
    if (!ok || value < INT_MIN || value > INT_MAX) {
        in.setstate(std::ios::failbit);
        return 0;
    }
    return value;
}

void zelParamSkipLineEnd(std::istream& in) {
    if (!in.good()) return;
    int c = in.get();
    // A CR on its own is a whole line end, so a second character is taken only when it is LF.
    if (c == '\r' && in.peek() == '\n') in.get();
}

std::string zelParamRealText(double value) {
    int ok = 0;
    ZELString text = ZELString::fromRealC(value, ok, 6, 64);
    return text.c_str();
}

std::string zelParamIntText(long value) { return ZELString::fromInt(value).c_str(); }

std::string zelParamShowLine(const char* label, const char* value) {
    std::string line = label;
    if (value) line += value;
    return line + "\n";
}

void zelParamTake(char*& target, char* text) {
    if (target != text) delete[] target;
    target = text;
}

short zelParamCheckField(const ZELDataInput* input, const char* name, ZELParamFieldKind kind) {
    int found = 0;
    // Without an input found stays 0, which ends in the same message as a missing field.
    if (input != nullptr) {
        ZELCategoricalField* categorical = nullptr;
        ZELNumericField* numeric = nullptr;
        switch (kind) {
            case ZEL_PARAM_CATEGORICAL: found = input->getDiscreteNonNumericField(name, categorical); break;
            case ZEL_PARAM_DISCRETE_NUMERIC: found = input->getDiscreteNumericField(name, numeric); break;
            case ZEL_PARAM_CONTINUOUS: found = input->getContinuousField(name, numeric); break;
        }
    }
    if (found) return 0;
    // Indexed by kind, so the order must follow ZELParamFieldKind: ZEL_PARAM_CONTINUOUS is 2 and
    // picks 2011.
    static const long kMessages[] = {2032, 2033, 2011};
    const char* inputName = zelDataInputName(const_cast<ZELDataInput*>(input));
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, kMessages[kind],
                                            inputName ? inputName : "", name ? name : "");
}
