// engines/neural/zel_neural_stream.cc
#include "engines/neural/zel_neural_stream.h"

#include <climits>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <string>

#include "engines/neural/zel_neural_buffer_link.h"
#include "engines/neural/zel_neural_import.h"
#include "platform/tvk/tvk_stream.h"

namespace {

// Rebuilds network objects from their serialised text. zelNeuralRestoreObjects loops to the end of
// the stream, and each pass of zelNeuralRestoreObject consumes one item: a header, a connection or
// an object. Only an object gives a non-null pointer, so null alone does not mean an error; the
// stream's fail state, set through this helper, tells the two apart.
TVKObject* failed(std::istream& in) {
    in.setstate(std::ios::failbit);
    return nullptr;
}

// True when only white space is left; the white space is consumed. Reads
// through the buffer, so a stream at its end does not become failed.
bool atStreamEnd(std::istream& in) {
    // A failed stream is not reported as ended, so the restore loop cannot mistake an error for a
    // normal finish.
    if (in.fail()) return false;
    if (in.eof()) return true;
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) return false;
    using Traits = std::char_traits<char>;
    for (int c = buffer->sgetc();; c = buffer->snextc()) {
        if (c == Traits::eof()) {
            in.setstate(std::ios::eofbit);
            return true;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') return false;
    }
}

// Drops the rest of the current line and then 2 x n lines, whatever their
// length; stops at the end of the stream.
void dropHeaderLines(std::istream& in, long n) {
    constexpr auto kWhole = std::numeric_limits<std::streamsize>::max();
    in.ignore(kWhole, '\n');
    for (long i = 0; i < n && in.good(); ++i) {
        in.ignore(kWhole, '\n');
        // Another ignore on a stream already at its end would set the fail state, hence the check
        // between the two lines of a pair. A count of 3 drops the current line and six more; 0 or
        // less drops only the current one.
        if (in.good()) in.ignore(kWhole, '\n');
    }
}

TVKObject* newOwnObject(long type, const IString& name) {
    switch (type) {
        case ZEL_NEURAL_TYPE_IMPORT: return new Import(name);
        case ZEL_NEURAL_TYPE_NULL_FILTER: return new ZELNeuralNullFilter(name);
        case ZEL_NEURAL_TYPE_BUFFER_LINK: return new ZELNeuralBufferLink(name);
        default: return nullptr;
    }
}

}  // namespace

TVKObject* zelNeuralRestoreObject(std::istream& in, const TVKObject* reporter) {
    if (atStreamEnd(in)) return nullptr;
    tvk_detail::Reader reader(in, reporter, "network stream");
    long type = 0;
    std::string name;
    if (!reader.integer(type, LONG_MIN, LONG_MAX, "an object type") ||
        !reader.word(name, "an object name")) {
        return failed(in);
    }
    if (type == 0) {
        // Type 0 and a name with nothing behind them are accepted as a plain end, not as a broken
        // header.
        if (atStreamEnd(in)) return nullptr;
        std::string tag;
        long count = 0;
        if (!reader.word(tag, "the version tag of the stream header") ||
            !reader.integer(count, LONG_MIN, LONG_MAX, "the line count of the stream header")) {
            return failed(in);
        }
        if (tag == ZEL_NEURAL_STREAM_TAG) dropHeaderLines(in, count);
        return nullptr;
    }
    // A connection creates no object for the caller, so success is null with the stream still
    // good.
    if (type == ZEL_NEURAL_TYPE_CONNECTION) {
        return TVKConnection__restore(in) ? nullptr : failed(in);
    }
    if (!TVKObject::isValidName(name.c_str())) {
        reader.fail(TVK_ERR_BAD_WORD, name.c_str(), "an object name");
        return failed(in);
    }
    const IString objectName(name.c_str());
    std::unique_ptr<TVKObject> object(newOwnObject(type, objectName));
    if (!object) {
        // The factory reports a type it does not know.
        object.reset(NewTVKObject(type, objectName));
        if (!object) return failed(in);
    }
    // Set before restore, so that errors during the restore already go to the reporter's handler.
    if (reporter != nullptr) object->setErrHandler(reporter->getErrHandler());
    if (!object->restore(in)) return failed(in);
    return object.release();
}

int zelNeuralRestoreObjects(std::istream& in, const std::function<int(TVKObject*)>& keep,
                            const TVKObject* reporter) {
    // Numbers must be read with a decimal point whatever locale the stream carries; the destructor
    // puts the earlier locale back on every return path.
    struct ClassicLocale {
        std::istream& in;
        std::locale before;
        ~ClassicLocale() { in.imbue(before); }
    } classic{in, in.imbue(std::locale::classic())};

    for (;;) {
        if (atStreamEnd(in)) return 1;
        TVKObject* object = zelNeuralRestoreObject(in, reporter);
        if (in.fail()) return 0;
        // Ownership passes to keep only when it answers 0. A refused object is deleted here and
        // ends the loop, while objects accepted before stay with keep's side.
        if (object != nullptr && keep(object) != 0) {
            delete object;
            return 0;
        }
    }
}
