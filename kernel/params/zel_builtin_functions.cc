// kernel/params/zel_builtin_functions.cc
// The built-in computed-field functions (see zel_function.h for the calling
// convention). Each is an exported C function that never throws; a call
// with fewer arguments than the function needs gives 0, not valid.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_function.h"

namespace {

// A missing argument counts as width 0, so the width calculations need no null checks of their
// own.
long widthOf(ZELField** arguments, long i) {
    ZELField* f = arguments[i];
    return f ? f->getFieldWidth() : 0;
}

// The width passed in is the lower bound: with 8 passed in and arguments of widths 5 and 6, the
// result stays 8.
long maxWidth(ZELField** arguments, long count, long width) {
    for (long i = 0; i < count; ++i) width = std::max(width, widthOf(arguments, i));
    return width;
}

// A null argument gives 0 and not valid. For a present one, the field sets the value and decides
// on validity, so callers must look at the return value before they trust the number.
int realOf(ZELField** arguments, long i, double& value) {
    ZELField* f = arguments[i];
    if (!f) {
        value = 0;
        return 0;
    }
    return f->getRealValue(value);
}

// The text of argument i ("" for none) and its validity.
int textOf(ZELField** arguments, long i, const char*& text) {
    ZELField* f = arguments[i];
    text = "";
    if (!f) return 0;
    int valid = f->getStringValue(text);
    // Callers pass the text straight to strlen, strcmp or strspn, so a null from the field must
    // not get through.
    if (!text) text = "";
    return valid;
}

// trunc(v) when v is a number within the range of long; else false.
bool toLong(double v, long& out) {
    // The negated form also refuses NaN, for which both comparisons are false. The bounds are 2^63
    // on either side and are excluded, because converting a double outside the range of long is
    // undefined. The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (!(v > -9.2233720368547758e18 && v < 9.2233720368547758e18)) return false;
    out = static_cast<long>(v);
    return true;
}

// ---- one-argument real functions ----------------------------------------------

enum class OneArgWidth { Argument, Ten, ArgumentPlus3 };

// The argument's value goes straight into the result; transform gives the
// function's value and validity for a valid argument.
template <class Transform>
int oneArgument(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                long& width, OneArgWidth w, Transform transform) {
    // Opening only sets the width, and states other than the record state do nothing. Because the
    // argument is read directly into result, a refusal by transform leaves the raw value there: a
    // square root of -4 returns 0 with result still -4, so only the return value tells whether the
    // result counts.
    if (count < 1) return 0;
    if (state == ZEL_COMPUTE_OPENED) {
        width = w == OneArgWidth::Ten ? 10
                : w == OneArgWidth::Argument ? widthOf(arguments, 0)
                                             : widthOf(arguments, 0) + 3;
        return 0;
    }
    if (state != ZEL_COMPUTE_RECORD) return 0;
    int valid = realOf(arguments, 0, result);
    if (!valid) return 0;
    return transform(result);
}

// ---- two-argument real functions --------------------------------------------------

// Width 3 (compare) or the largest argument width; the result is 0 and not
// valid unless both arguments are valid and compute accepts them.
template <class Compute>
int twoArguments(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                 long& width, bool compareWidth, Compute compute) {
    // In contrast to oneArgument, the result is set to 0 before reading and the operands go to
    // locals, so a refused calculation leaves 0 and not an operand. Opening reads widths only, no
    // values.
    if (count < 2) return 0;
    if (state == ZEL_COMPUTE_OPENED) {
        width = compareWidth ? 3 : maxWidth(arguments, 2, width);
        return 0;
    }
    if (state != ZEL_COMPUTE_RECORD) return 0;
    result = 0;
    double a = 0;
    double b = 0;
    // Both arguments are read before either validity is tested, so the second is fetched even when
    // the first is not valid.
    int validA = realOf(arguments, 0, a);
    int validB = realOf(arguments, 1, b);
    if (!validA || !validB) return 0;
    return compute(a, b, result);
}

// "min" and "max": the first valid argument that better beats all others.
template <class Better>
int extreme(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
            long& width, Better better) {
    // There is no minimum count: without arguments, or without a valid one, the result is 0 and
    // not valid. Invalid arguments are skipped and do not spoil the rest, unlike in the sum.
    if (state == ZEL_COMPUTE_OPENED) {
        width = maxWidth(arguments, count, width);
        return 0;
    }
    if (state != ZEL_COMPUTE_RECORD) return 0;
    bool found = false;
    double best = 0;
    for (long i = 0; i < count; ++i) {
        double v = 0;
        if (!realOf(arguments, i, v)) continue;
        // The found flag lets the first valid value in whatever it is; comparing with the initial
        // 0 would make a minimum of 3 and 5 come out as 0. On a tie the earlier value stays.
        if (!found || better(v, best)) {
            best = v;
            found = true;
        }
    }
    result = found ? best : 0;
    return found ? 1 : 0;
}

// ---- moving average ------------------------------------------------------------------

// The window of a moving average. Its storage grows with the values stored,
// never beyond the window size.
struct Mavg {
    // Kept as a running total, so a new value costs one subtraction and one addition whatever the
    // window size.
    double sum = 0;
    // One value is remembered, which is enough to take back the latest newAverage but not the one
    // before it.
    double lastOut = 0;        // the value that left the window last
    std::vector<double> values;
    // The window size: positions run from 0 to n - 1. The opening call replaces this value, and
    // newAverage lowers it when memory runs out.
    long n = 10;
    // The slot written last; -1 means none yet, so the first value goes to slot 0.
    long position = -1;
    long stored = 0;           // values stored so far, at most n

    // The divisor is the number of values stored and not n, so averages are meaningful before the
    // window is full. The test avoids dividing by zero in an empty window.
    double average() const { return stored > 0 ? sum / static_cast<double>(stored) : 0; }

    // Treats values as a ring. With n = 3 and the inputs 1, 2, 3, 4, the first three calls append
    // and return 1, 1.5 and 2; the fourth wraps to slot 0, replaces the 1, and returns (6 - 1 + 4)
    // / 3 = 3. It must not throw, since its caller is an exported C function, so the failure of
    // push_back is dealt with inside.
    double newAverage(double x) noexcept {
        long next = position + 1 >= n ? 0 : position + 1;
        // Equality means that the slot does not exist yet. The push adds a 0, so the subtraction
        // of lastOut further down changes nothing for a new slot.
        if (next == static_cast<long>(values.size())) {
            try {
                values.push_back(0);   // the window grows by one
            } catch (...) {
                // No room to grow: the window keeps the values it holds.
                n = values.empty() ? 1 : static_cast<long>(values.size());
                // The window is now full at its reduced size, so the new value takes the oldest
                // slot, which is slot 0 while the ring has not wrapped.
                next = 0;
                // Not even one slot could be made, so the average of the single value x is x
                // itself; sum, position and stored are untouched.
                if (values.empty()) return x;
            }
        }
        position = next;
        // The old value must be saved before the slot is overwritten: both the sum below and a
        // later undo need it.
        lastOut = values[position];   // 0 where the window had not reached
        values[position] = x;
        sum = sum - lastOut + x;
        // Counts up to n and then stays there, because from then on one value leaves for each one
        // that enters.
        if (stored < n) ++stored;
        return average();
    }

    // Takes x out of the sum and puts the displaced value back in its slot. The caller has to pass
    // the same x that the last newAverage received, as the sum is adjusted by the argument and not
    // by the slot's content.
    double undo(double x) {
        sum = sum + lastOut - x;
        // The range test is needed because position is -1 before the first value, and because
        // stepping back from slot 0 sets it to n - 1, which may lie beyond the slots made so far.
        if (position >= 0 && position < static_cast<long>(values.size())) values[position] = lastOut;
        // Steps back around the ring, so that the next value goes into the same slot again: from
        // slot 0 the position becomes n - 1, and the next call wraps to 0.
        position = position - 1 < 0 ? n - 1 : position - 1;
        return average();
    }

    // Empties the window for another pass over the data but keeps n, so the size argument need not
    // be read again.
    void reinit() {
        sum = 0;
        position = -1;
        stored = 0;
        values.clear();
    }
};

// ---- text buffers ----------------------------------------------------------------------

// The result buffer of a text function, kept as its context.
struct TextBuffer {
    // The allocation is one byte larger, which is why putText may write the NUL at index capacity.
    long capacity = 0;   // characters besides the NUL
    char* text = nullptr;
};

TextBuffer* bufferOf(void* context) { return static_cast<TextBuffer*>(context); }

// Takes the context by reference and sets it to null, so releasing twice does nothing the second
// time and later calls can see that there is no buffer.
void releaseBuffer(void*& context) {
    TextBuffer* b = bufferOf(context);
    if (b) {
        delete[] b->text;
        delete b;
    }
    context = nullptr;
}

// State 0: a new buffer of width + 1 bytes holding "" (an old one is
// released first). False when memory is short; the result is then null.
bool openBuffer(void*& context, char*& result, long width) {
    // Releasing first means that opening twice without closing does not leak. It also leaves the
    // context null on both failure returns, which is what textFunction tests for later.
    releaseBuffer(context);
    result = nullptr;
    // A negative width is treated as 0, which still gives one byte for the NUL.
    long capacity = width > 0 ? width : 0;
    auto* b = new (std::nothrow) TextBuffer;
    if (!b) return false;
    b->text = new (std::nothrow) char[static_cast<size_t>(capacity) + 1];
    if (!b->text) {
        // The struct is not yet stored in the context, so nobody else could free it.
        delete b;
        return false;
    }
    b->text[0] = '\0';
    b->capacity = capacity;
    context = b;
    result = b->text;
    return true;
}

// Copies at most n characters of text, cut at the buffer's capacity, to the
// buffer from position at on; returns the new length.
long putText(TextBuffer* b, long at, const char* text, long n) {
    // Text beyond the capacity is dropped without a sign to the caller except the returned length.
    // With capacity 5 and at = 3, "abcd" has room for 2 characters, so "ab" is copied and 5 is
    // returned; a further call at 5 copies nothing. The position must lie between 0 and the
    // capacity, which holds when it is 0 or an earlier return value.
    long room = b->capacity - at;
    if (n > room) n = room;
    if (n < 0) n = 0;
    std::memcpy(b->text + at, text, static_cast<size_t>(n));
    b->text[at + n] = '\0';
    return at + n;
}

// The common frame of the text functions: state 0 sets the width and opens
// the buffer, state 4 releases it, state 1 calls compute with the buffer;
// every other state points the result at the buffer. otherStates is what the
// states other than 1 return.
template <class Compute>
int textFunction(long count, long needed, ZEL_ComputationState state, char*& result,
                 void*& context, long newWidth, int otherStates, Compute compute) {
    // The count is tested before the state, so a call with too few arguments neither opens nor
    // releases a buffer; the count therefore has to be the same from opening to closing.
    if (count < needed) return 0;
    if (state == ZEL_COMPUTE_OPENED) {
        // Here newWidth becomes the capacity for the whole run; it is ignored in the other states.
        // Callers must therefore have settled the width before they call this frame.
        if (!openBuffer(context, result, newWidth)) return 0;
        return otherStates;
    }
    if (state == ZEL_COMPUTE_CLOSED) {
        releaseBuffer(context);
        result = nullptr;
        return otherStates;
    }
    TextBuffer* b = bufferOf(context);
    if (!b) {   // never opened, or memory was short
        result = nullptr;
        return 0;
    }
    // The result points into the buffer, which stays owned by the context: the text is overwritten
    // by the next record and gone after closing.
    result = b->text;
    if (state != ZEL_COMPUTE_RECORD) return otherStates;
    return compute(b);
}

template <bool upper>
int changeCase(ZELField** arguments, long count, ZEL_ComputationState state, char*& result,
               long& width, void*& context) {
    // The width has to be set before the call below, which passes it by value as the size of the
    // new buffer.
    if (count >= 1 && state == ZEL_COMPUTE_OPENED) width = widthOf(arguments, 0);
    return textFunction(count, 1, state, result, context, width, 0, [&](TextBuffer* b) {
        const char* text = nullptr;
        if (!textOf(arguments, 0, text)) return 0;   // the buffer stays as it was
        // The text is copied first and converted in place afterwards, so the argument's own text
        // is not changed. A text longer than the width found at opening is cut.
        putText(b, 0, text, static_cast<long>(std::strlen(text)));
        if (upper)
            zelStrToUpper(b->text);
        else
            zelStrToLower(b->text);
        return 1;
    });
}

// "ifs" and "ifsValid": the text of the chosen argument, or "" and not valid.
template <class Choose>
int chooseText(ZELField** arguments, long count, ZEL_ComputationState state, char*& result,
               long& width, void*& context, Choose choose) {
    // The buffer must hold either branch, so it takes the wider of the two; the condition's width
    // plays no part.
    if (count >= 3 && state == ZEL_COMPUTE_OPENED)
        width = std::max(widthOf(arguments, 1), widthOf(arguments, 2));
    return textFunction(count, 3, state, result, context, width, 0, [&](TextBuffer* b) {
        // Cleared before choosing, so a refusal returns "" and not the previous record's text,
        // which changeCase would leave in place.
        b->text[0] = '\0';
        long chosen = choose();
        // A negative index means that the condition itself could not be evaluated, so neither
        // branch is taken.
        if (chosen < 0) return 0;
        const char* text = nullptr;
        if (!textOf(arguments, chosen, text)) return 0;
        putText(b, 0, text, static_cast<long>(std::strlen(text)));
        return 1;
    });
}

}  // namespace

extern "C" {

// ---- real-valued built-ins ----------------------------------------------------------------

int zelCompFieldABS(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    if (count < 1) return 0;
    if (state == ZEL_COMPUTE_OPENED) width = widthOf(arguments, 0);
    if (state != ZEL_COMPUTE_RECORD) return 0;
    int valid = realOf(arguments, 0, result);
    // Applied whether or not the argument is valid; validity is passed through unchanged, and a
    // missing argument gives 0.
    result = std::fabs(result);
    return valid;
}

// Shifts by half toward zero and then rounds away from zero: 2.6 gives ceil(2.1) = 3 and 2.5 gives
// ceil(2.0) = 2, while -2.5 gives floor(-2.0) = -2 and -2.6 gives -3. The half case thus differs
// from std::round, which would give 3 for 2.5.
int zelCompFieldROUND(ZELField** arguments, long count, ZEL_ComputationState state,
                      double& result, long& width, void*&) {
    if (count < 1) return 0;
    if (state == ZEL_COMPUTE_OPENED) width = widthOf(arguments, 0);
    if (state != ZEL_COMPUTE_RECORD) return 0;
    int valid = realOf(arguments, 0, result);
    // Halves go toward zero.
    result = result >= 0 ? std::ceil(result - 0.5) : std::floor(result + 0.5);
    return valid;
}

int zelCompFieldSQRT(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                     long& width, void*&) {
    return oneArgument(arguments, count, state, result, width, OneArgWidth::Ten, [](double& x) {
        // Zero is accepted and gives 0. For a negative number the lambda leaves x alone, so the
        // result holds the argument itself together with "not valid".
        if (x < 0) return 0;
        x = std::sqrt(x);
        return 1;
    });
}

int zelCompFieldLOG(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    return oneArgument(arguments, count, state, result, width, OneArgWidth::Ten, [](double& x) {
        // Written as a negation so that NaN is refused along with zero and negative numbers.
        if (!(x > 0)) return 0;
        x = std::log(x);
        return 1;
    });
}

int zelCompFieldLOG10(ZELField** arguments, long count, ZEL_ComputationState state,
                      double& result, long& width, void*&) {
    return oneArgument(arguments, count, state, result, width, OneArgWidth::Ten, [](double& x) {
        if (!(x > 0)) return 0;
        x = std::log10(x);
        return 1;
    });
}

int zelCompFieldEXP(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    return oneArgument(arguments, count, state, result, width, OneArgWidth::Ten, [](double& x) {
        x = std::exp(x);   // no range check: a large x gives infinity
        return 1;
    });
}

int zelCompFieldSIN(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    // The argument is in radians, as for std::sin. The width leaves three characters more than the
    // argument's own.
    return oneArgument(arguments, count, state, result, width, OneArgWidth::ArgumentPlus3,
                       [](double& x) {
                           x = std::sin(x);
                           return 1;
                       });
}

int zelCompFieldCOS(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    return oneArgument(arguments, count, state, result, width, OneArgWidth::ArgumentPlus3,
                       [](double& x) {
                           x = std::cos(x);
                           return 1;
                       });
}

int zelCompFieldTAN(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    // Shares the width rule of sine and cosine, although a tangent is not bounded by 1 and can be
    // far larger than its argument near odd multiples of pi/2.
    return oneArgument(arguments, count, state, result, width, OneArgWidth::ArgumentPlus3,
                       [](double& x) {
                           x = std::tan(x);
                           return 1;
                       });
}

int zelCompFieldEQ(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                   long& width, void*&) {
    // The comparison's outcome is in the result and its validity in the return value: 0 with
    // return 1 means "not equal", 0 with return 0 means that an argument was not valid. The
    // doubles are compared exactly, without a tolerance, so 0.1 + 0.2 does not equal 0.3.
    return twoArguments(arguments, count, state, result, width, true, [](double a, double b, double& r) {
        r = a == b ? 1 : 0;
        return 1;
    });
}

int zelCompFieldNEQ(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    // An invalid argument does not count as different: twoArguments returns not valid before this
    // comparison is reached.
    return twoArguments(arguments, count, state, result, width, true, [](double a, double b, double& r) {
        r = a != b ? 1 : 0;
        return 1;
    });
}

int zelCompFieldLEQ(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    return twoArguments(arguments, count, state, result, width, true, [](double a, double b, double& r) {
        r = a <= b ? 1 : 0;
        return 1;
    });
}

int zelCompFieldLT(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                   long& width, void*&) {
    return twoArguments(arguments, count, state, result, width, true, [](double a, double b, double& r) {
        r = a < b ? 1 : 0;
        return 1;
    });
}

int zelCompFieldSUB(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    // The width is that of the wider operand or the width passed in, whichever is larger; no place
    // is added for a minus sign.
    return twoArguments(arguments, count, state, result, width, false, [](double a, double b, double& r) {
        r = a - b;
        return 1;
    });
}

int zelCompFieldDIV(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    return twoArguments(arguments, count, state, result, width, false, [](double a, double b, double& r) {
        // Refusing leaves r at the 0 that twoArguments stored, so a division by zero gives 0 and
        // not valid in place of an infinity.
        if (b == 0) return 0;
        r = a / b;
        return 1;
    });
}

int zelCompFieldPERCENT(ZELField** arguments, long count, ZEL_ComputationState state,
                        double& result, long& width, void*&) {
    return twoArguments(arguments, count, state, result, width, false, [](double a, double b, double& r) {
        if (b == 0) return 0;
        // The first argument as a percentage of the second: 1 and 4 give 25.
        r = a / b * 100;
        return 1;
    });
}

int zelCompFieldMIN(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    // The strict comparison keeps the earlier of two equal values.
    return extreme(arguments, count, state, result, width, [](double v, double best) { return v < best; });
}

int zelCompFieldMAX(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    return extreme(arguments, count, state, result, width, [](double v, double best) { return v > best; });
}

int zelCompFieldSUM(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    if (state == ZEL_COMPUTE_OPENED) {
        long digits = 1;
        // Counts the decimal digits of the argument count, since adding that many numbers can
        // lengthen the result by at most so many digits: 12 arguments of width 5 give 5 + 2 = 7. A
        // negative count is taken as 0 and gives one digit.
        for (long c = count < 0 ? 0 : count; c >= 10; c /= 10) ++digits;
        width = maxWidth(arguments, count, width) + digits;
        return 1;
    }
    if (state != ZEL_COMPUTE_RECORD) return 1;
    result = 0;
    double sum = 0;
    for (long i = 0; i < count; ++i) {
        double v = 0;
        // One invalid argument makes the whole sum invalid. The total is kept in a local, so the
        // result is still 0 at that point and no partial sum gets out.
        if (!realOf(arguments, i, v)) return 0;
        sum += v;
    }
    result = sum;
    return 1;
}

// Invalid arguments are left out of both the total and the divisor: 2, an invalid one and 4 give 6
// / 2 = 3. This differs from the sum, where a single invalid argument fails the call.
int zelCompFieldAVG(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    result = 0;
    if (state == ZEL_COMPUTE_OPENED) width = maxWidth(arguments, count, width);
    if (state != ZEL_COMPUTE_RECORD) return 0;
    double sum = 0;
    long valid = 0;
    for (long i = 0; i < count; ++i) {
        // The result doubles as the place the argument is read into, so it changes on each pass
        // until the average replaces it.
        if (realOf(arguments, i, result)) {
            sum += result;
            ++valid;
        }
    }
    if (valid == 0) return 0;   // the result keeps the last argument's value
    result = sum / static_cast<double>(valid);
    return 1;
}

int zelCompFieldPRODUCT(ZELField** arguments, long count, ZEL_ComputationState state,
                        double& result, long& width, void*&) {
    if (state == ZEL_COMPUTE_OPENED) {
        long sum = 0;
        // A product of whole numbers has at most as many digits as its factors together: 99 * 999
        // = 98901 has 2 + 3 = 5.
        for (long i = 0; i < count; ++i) sum += widthOf(arguments, i);
        width = sum;
        return 1;
    }
    if (state != ZEL_COMPUTE_RECORD) return 1;
    // Without arguments the result is the empty product 1, and valid. An invalid argument sets it
    // back to 0 below.
    result = 1;
    double product = 1;
    for (long i = 0; i < count; ++i) {
        double v = 0;
        if (!realOf(arguments, i, v)) {
            result = 0;
            return 0;
        }
        product *= v;
    }
    result = product;
    return 1;
}

int zelCompFieldIFr(ZELField** arguments, long count, ZEL_ComputationState state, double& result,
                    long& width, void*&) {
    if (count < 3) return 0;
    if (state == ZEL_COMPUTE_OPENED) width = std::max(widthOf(arguments, 1), widthOf(arguments, 2));
    if (state != ZEL_COMPUTE_RECORD) return 0;
    result = 0;
    double condition = 0;
    if (!realOf(arguments, 0, condition)) return 0;
    // Only the chosen branch is read, so an invalid value in the other one does no harm; the
    // chosen branch's validity becomes that of the call.
    return realOf(arguments, condition != 0 ? 1 : 2, result);
}

int zelCompFieldIFVALIDr(ZELField** arguments, long count, ZEL_ComputationState state,
                         double& result, long& width, void*&) {
    if (count < 3) return 0;
    if (state == ZEL_COMPUTE_OPENED) width = std::max(widthOf(arguments, 1), widthOf(arguments, 2));
    if (state != ZEL_COMPUTE_RECORD) return 0;
    result = 0;
    // The first argument's value is not looked at, only whether it has one: a valid 0 still
    // selects the second argument, and a missing argument counts as not valid.
    bool present = arguments[0] && arguments[0]->isValidValue();
    return realOf(arguments, present ? 1 : 2, result);
}

// Argument 0 is the window size, read only at opening; argument 1 is the value to average. The
// window lives in the context between calls, so one context must serve one computed field from
// opening to closing.
int zelCompFieldMOVINGAVERAGE(ZELField** arguments, long count, ZEL_ComputationState state,
                              double& result, long& width, void*& context) {
    if (count < 2) return 1;
    auto* m = static_cast<Mavg*>(context);
    double x = 0;
    switch (state) {
    case ZEL_COMPUTE_OPENED: {
        // Opening again without closing must not leak the earlier window; deleting null is
        // harmless.
        delete m;
        context = nullptr;
        double size = 0;
        long n = 0;
        // A size that is not valid, not representable as long or below 1 falls back to 10. The
        // fraction is cut first, so 0.5 becomes 0 and also gives 10.
        if (!realOf(arguments, 0, size) || !toLong(size, n) || n < 1) n = 10;
        m = new (std::nothrow) Mavg;
        // When memory is short the context stays null, and the record and reject states then
        // return without touching the result.
        if (m) m->n = n;
        context = m;
        width = widthOf(arguments, 1);
        return 1;
    }
    case ZEL_COMPUTE_RECORD:
        if (!m) return 1;
        realOf(arguments, 1, x);   // taken whether valid or not
        result = m->newAverage(x);
        return 1;
    case ZEL_COMPUTE_REJECTED:
        if (!m) return 1;
        // Reads the argument again, so the field must still hold the value of the record being
        // rejected; another value would leave the sum wrong from here on.
        realOf(arguments, 1, x);
        result = m->undo(x);
        return 1;
    case ZEL_COMPUTE_REWOUND:
        if (m) m->reinit();
        return 1;
    case ZEL_COMPUTE_CLOSED:
    // An unknown state is handled like closing: the window is released and the context cleared, so
    // a later record does nothing.
    default:
        delete m;
        context = nullptr;
        return 1;
    }
}

int zelCompFieldSTRINGTOREAL(ZELField** arguments, long count, ZEL_ComputationState state,
                             double& result, long& width, void*&) {
    if (count < 1) return 0;
    if (state == ZEL_COMPUTE_OPENED) width = 10;
    if (state != ZEL_COMPUTE_RECORD) return 0;
    // Set before the text is examined, so a refused text leaves 0 and not the previous record's
    // number.
    result = 0;
    const char* text = nullptr;
    if (!textOf(arguments, 0, text)) return 0;
    // A blank text, infinity and NaN are no number here.
    int ok = 0;
    double v = zelStringToReal(text, ok);
    // The strspn test finds the first character that is not a blank; when that is the NUL, the
    // text is empty or blank and is refused even if the conversion accepted it.
    if (!ok || text[std::strspn(text, " ")] == '\0' || !std::isfinite(v)) return 0;
    result = v;
    return 1;
}

int zelCompFieldSTREQUAL(ZELField** arguments, long count, ZEL_ComputationState state,
                         double& result, long& width, void*&) {
    if (count < 2) return 0;
    if (state == ZEL_COMPUTE_OPENED) width = 3;
    if (state != ZEL_COMPUTE_RECORD) return 0;
    result = 0;
    const char* a = nullptr;
    const char* b = nullptr;
    int validA = textOf(arguments, 0, a);
    int validB = textOf(arguments, 1, b);
    if (!validA || !validB) return 0;
    // Compares the bytes exactly, so case and trailing blanks matter: "ab" and "ab " are
    // different.
    result = std::strcmp(a, b) == 0 ? 1 : 0;
    return 1;
}

// ---- text-valued built-ins -------------------------------------------------------------------

int zelCompFieldTOUPPER(ZELField** arguments, long count, ZEL_ComputationState state,
                        char*& result, long& width, void*& context) {
    return changeCase<true>(arguments, count, state, result, width, context);
}

int zelCompFieldTOLOWER(ZELField** arguments, long count, ZEL_ComputationState state,
                        char*& result, long& width, void*& context) {
    return changeCase<false>(arguments, count, state, result, width, context);
}

int zelCompFieldREALTOSTRING(ZELField** arguments, long count, ZEL_ComputationState state,
                             char*& result, long& width, void*& context) {
    // Matches the ten characters requested from the conversion below; a smaller width would make
    // putText cut the number.
    if (state == ZEL_COMPUTE_OPENED) width = 10;
    return textFunction(count, 1, state, result, context, width, 0, [&](TextBuffer* b) {
        double v = 0;
        if (!realOf(arguments, 0, v)) return 0;   // the buffer stays as it was
        // Ten characters and the NUL.
        char text[11];
        int fits = zelRealToString(v, 10, 10, text);
        // A number that does not fit empties the buffer, so no shortened digits can pass for a
        // value; an invalid argument, by contrast, leaves the earlier text.
        putText(b, 0, fits ? text : "", fits ? static_cast<long>(std::strlen(text)) : 0);
        return fits ? 1 : 0;
    });
}

int zelCompFieldIFs(ZELField** arguments, long count, ZEL_ComputationState state, char*& result,
                    long& width, void*& context) {
    return chooseText(arguments, count, state, result, width, context, [&]() -> long {
        double condition = 0;
        // The negative index tells chooseText to give "" and not valid, since without a valid
        // condition neither branch applies.
        if (!realOf(arguments, 0, condition)) return -1;
        return condition != 0 ? 1 : 2;
    });
}

int zelCompFieldIFVALIDs(ZELField** arguments, long count, ZEL_ComputationState state,
                         char*& result, long& width, void*& context) {
    return chooseText(arguments, count, state, result, width, context, [&]() -> long {
        // Never gives a negative index, so a first argument that is not valid selects the third
        // one and does not fail the call.
        return arguments[0] && arguments[0]->isValidValue() ? 1 : 2;
    });
}

int zelCompFieldCONCAT(ZELField** arguments, long count, ZEL_ComputationState state,
                       char*& result, long& width, void*& context) {
    if (state == ZEL_COMPUTE_OPENED) {
        // Adds the widths to the one passed in, so that the pieces fit one after another; a piece
        // longer than its declared width can still cause the end of the text to be cut.
        for (long i = 0; i < count; ++i) width += widthOf(arguments, i);
    }
    return textFunction(count, 0, state, result, context, width, 1, [&](TextBuffer* b) {
        if (count <= 0) return 1;   // the buffer stays as it was
        long length = 0;
        for (long i = 0; i < count; ++i) {
            const char* text = nullptr;
            if (!textOf(arguments, i, text)) {
                // Earlier pieces may already be in the buffer, so it is emptied to keep a partial
                // text from being returned.
                b->text[0] = '\0';
                return 0;
            }
            // The returned length is where the next piece starts: "ab" and then "cd" go to
            // positions 0 and 2. Once the buffer is full, further pieces add nothing but are still
            // checked for validity.
            length = putText(b, length, text, static_cast<long>(std::strlen(text)));
        }
        return 1;
    });
}

int zelCompFieldSUBSTRING(ZELField** arguments, long count, ZEL_ComputationState state,
                          char*& result, long& width, void*& context) {
    // A part is not longer than the whole, so the text argument's width is enough.
    if (count >= 3 && state == ZEL_COMPUTE_OPENED) width = widthOf(arguments, 0);
    return textFunction(count, 3, state, result, context, width, 1, [&](TextBuffer* b) {
        b->text[0] = '\0';
        double startValue = 0;
        double lengthValue = 0;
        long start = 0;
        long length = 0;
        // A start or length that is not valid or not representable gives "" but still counts as
        // valid, while an invalid text argument below gives not valid. Fractions are cut, so a
        // start of 2.7 means 2.
        if (!realOf(arguments, 1, startValue) || !realOf(arguments, 2, lengthValue) ||
            !toLong(startValue, start) || !toLong(lengthValue, length))
            return 1;
        const char* text = nullptr;
        if (!textOf(arguments, 0, text)) return 0;
        long textLength = static_cast<long>(std::strlen(text));
        // Positions count from 1, and a start beyond the end gives "". An empty text always ends
        // here, as no start can be both at least 1 and at most 0.
        if (start < 1 || start > textLength || length < 0) return 1;
        // Limits the length to what remains, so the copy does not run past the text: "abcdef" with
        // start 3 and length 10 has 6 - 2 = 4 characters left and gives "cdef".
        long available = textLength - (start - 1);
        putText(b, 0, text + start - 1, length < available ? length : available);
        return 1;
    });
}

}  // extern "C"
