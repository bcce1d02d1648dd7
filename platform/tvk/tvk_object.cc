// platform/tvk/tvk_object.cc
#include "platform/tvk/tvk_object.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <locale>
#include <memory>
#include <ostream>
#include <string>

#include "platform/tvk/tvk_backprop.h"
#include "platform/tvk/tvk_kohonen.h"
#include "platform/tvk/tvk_stream.h"

using tvk_detail::Reader;
using tvk_detail::Writer;

namespace {

// Keeps named attributes in objects and objects in agents, and moves them all through one text
// stream. An object writes its attributes in registration order, and its restore expects the same
// kinds and names in that order, so the reading object must have registered the same table
// beforehand. An agent puts a type and a name before each contained object; on reading, these two
// choose and create the object, which then reads its own record. An error is reported where it is
// found, and the 0 returned travels up through the callers.
std::string about(const char* what, const IString& name) {
    return std::string(what) + " " + name.c_str();
}

// The handler is passed in because no object exists yet that could report. The caller owns the
// result. A type missing here cannot be read back by an agent.
TVKObject* newObject(long type, const IString& name, TVKErrorHandler handler) {
    if (type == TVK_TYPE_BACKPROP) return new BackPropNetwork(name);
    if (type == TVK_TYPE_KOHONEN) return new KohonenMapNetwork(name);
    tvk_detail::report(handler, TVK_ERR_UNKNOWN_TYPE, name.c_str(), std::to_string(type).c_str(),
                       "", "", "");
    return nullptr;
}

}   // namespace

// ---- Attributes and parameters ---------------------------------------------------

TVKObjectAttribute::TVKObjectAttribute(const IString& name, long id, int accessMode,
                                       int secondMode)
    : name(name), id(id), accessMode(accessMode), secondMode(secondMode) {}

TVKObjectAttribute::~TVKObjectAttribute() = default;

const char* TVKObjectAttribute::kind() const { return "A"; }

void TVKObjectAttribute::saveData(Writer&) const {}

// Reading nothing counts as success, which matches the empty saveData above.
int TVKObjectAttribute::restoreData(Reader&) { return 1; }

int TVKObjectAttribute::save(std::ostream& out) const {
    Writer w(out);
    saveData(w);
    w.newline();
    // The stream's own state decides the answer.
    return out ? 1 : 0;
}

int TVKObjectAttribute::restore(std::istream& in, const TVKObject* reporter) {
    // Without a reporter, messages carry the attribute's own name.
    Reader r(in, reporter, reporter != nullptr ? reporter->getName().c_str() : name.c_str());
    return restoreData(r) && !r.failed() ? 1 : 0;
}

TVKStringParameter::TVKStringParameter(const IString& name, const IString& value,
                                       int accessMode, long id, int secondMode)
    : TVKObjectAttribute(name, id, accessMode, secondMode), value(value) {}

const char* TVKStringParameter::kind() const { return "S"; }

void TVKStringParameter::saveData(Writer& out) const { out.text(value); }

int TVKStringParameter::restoreData(Reader& in) {
    // Read into a local, so a failed read keeps the old value.
    IString v;
    if (!in.text(v, TVK_MAX_TEXT, about("the value of", getName()).c_str())) return 0;
    value = v;
    return 1;
}

TVKDiscreteParameter::TVKDiscreteParameter(const IString& name, long value, long minimum,
                                           long maximum, int accessMode, long id,
                                           int secondMode)
    : TVKObjectAttribute(name, id, accessMode, secondMode),
      value(value), minimum(minimum), maximum(maximum) {}

int TVKDiscreteParameter::setValue(long v) {
    // Both limits are allowed values.
    if (v < minimum || v > maximum) return 1;
    value = v;
    return 0;
}

const char* TVKDiscreteParameter::kind() const { return "D"; }

void TVKDiscreteParameter::saveData(Writer& out) const { out.integer(value); }

int TVKDiscreteParameter::restoreData(Reader& in) {
    long v = 0;
    // The same limits as in setValue, so a restored value obeys the range too.
    if (!in.integer(v, minimum, maximum, about("the value of", getName()).c_str())) return 0;
    value = v;
    return 1;
}

TVKFloatBuffer::TVKFloatBuffer(const IString& name, long id, int secondMode)
    : TVKObjectAttribute(name, id, 1, secondMode) {}

int TVKFloatBuffer::setSize(long size) {
    if (size < 0 || size > TVK_MAX_BUFFER_CELLS) return 1;
    // Growing from 3 to 5 cells keeps the three values and adds two zeros. The cells may move, so
    // callers must fetch getData again.
    values.resize(static_cast<size_t>(size), 0.0);
    return 0;
}

void TVKFloatBuffer::initialize() {
    for (double& v : values) v = 0.0;
}

const char* TVKFloatBuffer::kind() const { return "F"; }

void TVKFloatBuffer::saveData(Writer& out) const {
    // The size goes first so that restoreData can check it before it allocates.
    out.integer(getSize());
    out.reals(values.data(), values.size());
}

int TVKFloatBuffer::restoreData(Reader& in) {
    long size = 0;
    if (!in.integer(size, 0, TVK_MAX_BUFFER_CELLS, about("the size of", getName()).c_str()))
        return 0;
    std::vector<double> read(static_cast<size_t>(size));
    // Built once, as the loop may run for up to 1000000 cells.
    std::string what = about("a value of", getName());
    for (double& v : read) {
        if (!in.real(v, what.c_str())) return 0;
    }
    // Reached only when all the values were read; until then the old cells stay. The size may
    // change here, also for a buffer that a map is linked to.
    values.swap(read);
    return 1;
}

// ---- TVKObject -------------------------------------------------------------------

TVKObject::TVKObject(const IString& name, long type) : name(name), type(type) {}

TVKObject::~TVKObject() = default;

int TVKObject::isValidName(const char* name) {
    if (name == nullptr) return 0;
    size_t n = std::strlen(name);
    // The same limit as for a word in the stream, since a name is written as one word.
    if (n < 1 || n > static_cast<size_t>(TVK_MAX_WORD)) return 0;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so bytes from 0x80 up count as large values and fall under the second test.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= 0x20 || c >= 0x7f) return 0;
    }
    return std::strstr(name, "]]>") == nullptr ? 1 : 0;
}

void TVKObject::reportError(long number, const char* arg1, const char* arg2, const char* arg3,
                            const char* arg4) const {
    tvk_detail::report(errHandler, number, name.c_str(), arg1, arg2, arg3, arg4);
}

int TVKObject::registerParameter(TVKObjectAttribute* parameter) {
    // Refused without an error report; the caller has to look at the return value.
    if (parameter == nullptr || getParameterCount() >= TVK_MAX_PARAMETERS) return 1;
    // Only the pointer is kept, and its place in the table fixes its place in the record.
    parameters.push_back(parameter);
    return 0;
}

int TVKObject::saveObjectRecord(std::ostream& out) {
    if (!out) {
        reportError(TVK_ERR_OUTPUT_FAILED);
        return 0;
    }
    // All names and text lengths are checked before the first word is written, so a refusal leaves
    // no partial record. The object's own name is checked first, and only the first bad name is
    // reported.
    const char* badName = isValidName(name.c_str()) ? nullptr : name.c_str();
    for (const TVKObjectAttribute* p : parameters) {
        if (badName == nullptr && !isValidName(p->getName().c_str())) badName = p->getName().c_str();
    }
    if (badName != nullptr) {
        reportError(TVK_ERR_BAD_NAME, badName);
        // Marks the stream as failed, so a caller that looks only at the stream notices too.
        out.setstate(std::ios::failbit);
        return 0;
    }
    for (const TVKObjectAttribute* p : parameters) {
        // The cast gives null for other kinds, which have no text length to check.
        const auto* text = dynamic_cast<const TVKStringParameter*>(p);
        // A text of 65536 bytes passes and one of 65537 fails, the same limit that restoreData
        // applies.
        if (text != nullptr && static_cast<long>(text->getValue().length()) > TVK_MAX_TEXT) {
            reportError(TVK_ERR_LONG_TEXT, std::to_string(text->getValue().length()).c_str(),
                        std::to_string(TVK_MAX_TEXT).c_str());
            out.setstate(std::ios::failbit);
            return 0;
        }
    }
    Writer w(out);
    w.word("TVKObject");
    w.integer(getParameterCount());
    w.newline();
    for (const TVKObjectAttribute* p : parameters) {
        // restore matches the kind and the name as fixed keywords before it reads the data.
        w.word(p->kind());
        w.word(p->getName().c_str());
        p->saveData(w);
        w.newline();
    }
    return endRecord(w);
}

int TVKObject::endRecord(Writer& w) const {
    w.word("end");
    w.newline();
    // The one check of the output for a whole record: the writes before it are not tested singly,
    // so derived saves must finish through here as well.
    if (!w.ok()) {
        reportError(TVK_ERR_OUTPUT_FAILED);
        return 0;
    }
    return 1;
}

int TVKObject::save(std::ostream& out) { return saveObjectRecord(out); }

int TVKObject::restore(std::istream& in) {
    Reader r(in, this, name.c_str());
    long count = 0;
    if (!r.keyword("TVKObject") ||
        !r.integer(count, 0, TVK_MAX_PARAMETERS, "the parameter count"))
        return 0;
    // Compared before any parameter is read, so a table of another length changes no value.
    if (count != getParameterCount()) {
        r.fail(TVK_ERR_PARAMETER_TABLE, std::to_string(count).c_str(),
               std::to_string(getParameterCount()).c_str());
        return 0;
    }
    for (TVKObjectAttribute* p : parameters) {
        // A differing kind or name stops the restore here; parameters before it already hold their
        // new values.
        if (!r.keyword(p->kind()) || !r.keyword(p->getName().c_str())) return 0;
        if (!p->restoreData(r) || r.failed()) return 0;
    }
    return r.keyword("end") ? 1 : 0;
}

int TVKObject::saveToFile(const char* path) {
    // Opening empties an existing file, so its old content is gone even when save fails
    // afterwards. A null path is treated as an empty one.
    std::ofstream file(path != nullptr ? path : "", std::ios::binary | std::ios::trunc);
    if (!file) {
        reportError(TVK_ERR_FILE, path != nullptr ? path : "");
        return 0;
    }
    file.imbue(std::locale::classic());
    // save has already reported its error, so none is added here.
    if (!save(file)) return 0;
    // Closing writes out what is still buffered. A full disk may show only now, and the destructor
    // would drop that error.
    file.close();
    if (file.fail()) {
        reportError(TVK_ERR_OUTPUT_FAILED);
        return 0;
    }
    return 1;
}

int TVKObject::restoreFromFile(const char* path) {
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    if (!file) {
        reportError(TVK_ERR_FILE, path != nullptr ? path : "");
        return 0;
    }
    file.imbue(std::locale::classic());
    return restore(file);
}

int TVKObject::beginEpoch() { return 0; }
int TVKObject::process() { return 0; }
int TVKObject::endEpoch() { return 0; }
int TVKObject::reset() { return 0; }

// ---- TVKAgent --------------------------------------------------------------------

TVKAgent::TVKAgent(const IString& name, long type) : TVKObject(name, type) {}

TVKAgent::~TVKAgent() { deleteTVKObjects(); }

void TVKAgent::deleteTVKObjects() {
    while (tvkObjectCount > 0) {
        // The slot leaves the table before the object is deleted, so the table never refers to a
        // destroyed object. The loop ends with a count of 0, ready for new objects.
        --tvkObjectCount;
        TVKObject* object = tvkObjects[tvkObjectCount];
        tvkObjects[tvkObjectCount] = nullptr;
        delete object;
    }
}

int TVKAgent::appendTVKObject(TVKObject* object) {
    // Null is refused without a report, while a full table reports. After either refusal nothing
    // has been taken over.
    if (object == nullptr) return 1;
    if (tvkObjectCount >= TVK_MAX_AGENT_OBJECTS) {
        reportError(TVK_ERR_AGENT_FULL, object->getName().c_str());
        return 1;
    }
    // A handler the object already has is kept. Setting the agent's handler later does not reach
    // objects already appended.
    if (object->getErrHandler() == nullptr) object->setErrHandler(getErrHandler());
    tvkObjects[tvkObjectCount++] = object;
    return 0;
}

TVKObject* TVKAgent::getTVKObject(const IString& objectName, long objectType) const {
    for (int i = 0; i < tvkObjectCount; ++i) {
        TVKObject* o = tvkObjects[i];
        // Appending does not refuse duplicate names, so the earliest match in the table is
        // returned.
        if (o->getName() == objectName && (objectType == 0 || o->getType() == objectType))
            return o;
    }
    return nullptr;
}

int TVKAgent::save(std::ostream& out) {
    // The contained names are checked before the agent's own record, so a bad one is found while
    // nothing has been written.
    for (int i = 0; i < tvkObjectCount; ++i) {
        if (!isValidName(tvkObjects[i]->getName().c_str())) {
            reportError(TVK_ERR_BAD_NAME, tvkObjects[i]->getName().c_str());
            out.setstate(std::ios::failbit);
            return 0;
        }
    }
    if (!TVKObject::save(out)) return 0;
    for (int i = 0; i < tvkObjectCount; ++i) {
        Writer w(out);
        w.integer(tvkObjects[i]->getType());
        w.word(tvkObjects[i]->getName().c_str());
        w.newline();
        if (!tvkObjects[i]->save(out)) {
            // Set here as well, so the stream shows the failure whatever state the object's save
            // left it in.
            out.setstate(std::ios::failbit);
            return 0;
        }
    }
    return 1;
}

int TVKAgent::restore(std::istream& in) {
    if (!TVKObject::restore(in)) return 0;
    Reader r(in, this, getName().c_str());
    // Objects are read until the stream ends, so nothing else may follow an agent in its stream.
    // They go behind the objects already in the table.
    while (!r.atEnd()) {
        long type = 0;
        std::string objectName;
        // Any long is accepted as a number; newObject decides whether the type is known.
        if (!r.integer(type, LONG_MIN, LONG_MAX, "an object type") ||
            !r.word(objectName, "an object name"))
            return 0;
        if (!isValidName(objectName.c_str())) {
            r.fail(TVK_ERR_BAD_WORD, objectName.c_str(), "an object name");
            return 0;
        }
        // Checked before the object is created, so the append below, which takes a released
        // pointer, finds a free slot.
        if (tvkObjectCount >= TVK_MAX_AGENT_OBJECTS) {
            r.fail(TVK_ERR_AGENT_FULL, objectName.c_str());
            return 0;
        }
        // Until the append the pointer owns the object and deletes it when its restore fails.
        // Objects appended earlier stay.
        std::unique_ptr<TVKObject> object(newObject(type, IString(objectName.c_str()),
                                                    getErrHandler()));
        if (!object) return 0;
        // Set before the restore, so that errors in the object's own data reach the agent's
        // handler.
        object->setErrHandler(getErrHandler());
        if (!object->restore(in)) return 0;
        appendTVKObject(object.release());
    }
    return r.failed() ? 0 : 1;
}

// ---- Factory and connection records ---------------------------------------------

TVKObject* NewTVKObject(long type, const IString& name) { return newObject(type, name, nullptr); }

int TVKConnection__restore(std::istream& in) {
    Reader r(in, nullptr, "connection");
    std::string from, to;
    long count = 0;
    if (!r.word(from, "the source of a connection") || !r.word(to, "the target of a connection") ||
        !r.integer(count, 0, TVK_MAX_CONNECTION_VALUES, "the value count of a connection"))
        return 0;
    // The values are dropped but must still be read, so that the stream stands behind the record:
    // after "a b 2 0.5 1.5" the next read starts behind 1.5.
    for (long i = 0; i < count; ++i) {
        double v = 0.0;
        if (!r.real(v, "a value of a connection")) return 0;
    }
    return 1;
}
