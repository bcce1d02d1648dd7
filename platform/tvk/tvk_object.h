// platform/tvk/tvk_object.h
// tvkcore, the neural-network library of the scoring libraries: objects,
// parameters, attributes, float buffers, filters and agents, with their text
// stream. The back-propagation network is in platform/tvk/tvk_backprop.h,
// the Kohonen map in platform/tvk/tvk_kohonen.h.
//
// Objects. Every library object (TVKObject) has a name, a type number, an
// object state that its user sets (the neural layer uses 1, 2 and 3), an error
// handler, and a table of registered parameters and attributes. The table only
// refers to them: the object that registers a parameter owns it and must keep
// it alive as long as the object. save and restore carry the registered
// parameters in registration order.
//
// Errors. The library reports every failure through the object's error
// handler: error number (4600 to 4649, texts in the message bundle,
// component 2) and five texts, each a new[] copy that the handler frees
// (never null; an unused text is ""). Without a handler of its own, an object
// reports through tvkDefaultErrorHandler: a message of severity -2 on the
// calling thread's message object. A failing operation reports one error and
// returns its failure (0 from save and restore, non-zero from the others).
//
// Stream format. save writes, and restore reads, ASCII text made of words
// separated by white space (blank or line end):
//   - integers in decimal; reals with 17 significant digits (std::to_chars),
//     so doubles come back bit for bit; neither depends on any locale, so the
//     text is the same whatever the process, thread or stream locale;
//   - a text: its length in bytes, one blank, then each byte as itself when
//     it is printable ASCII other than blank, "%", "]" and ">", else as "%XX"
//     (upper-case hex); an empty text is "0 " and the text is one word;
//   - names: one word of 1 to 127 printable ASCII characters without "]]>";
//     save fails for any other name.
// The text never holds "]]>", so it can go raw into a CDATA section.
// Records:
//   object record:     "TVKObject" <n> then n parameter records, then "end"
//   parameter record:  <kind> <name> <data>; kinds and their data:
//                        "A" attribute: nothing
//                        "S" string parameter: its text
//                        "D" discrete parameter: its value
//                        "F" float buffer: <size> and <size> reals
//   agent:             its object record, then per contained object, in table
//                      order: <type> <name> and the object's own save
//   connection record: <from name> <to name> <n> and n reals (read and
//                      dropped by TVKConnection__restore; never written)
// Each object's data is self-delimiting: restore reads exactly what save
// wrote and stops after it, so records follow one another in one stream.
//
// Restore is bounded: every word is read with at most 127 characters, every
// count and size is checked against the limits below before anything is
// allocated, and a record whose parameter kinds or names differ from the
// object's registered ones fails. A failed restore reports one library error
// and returns 0; the object may then hold part of the stream's values.
//
// Threads: the library keeps no process-wide mutable state. An object and
// the objects it contains or refers to are used by one thread at a time;
// different objects work on different threads at once.
//
// Exceptions: nothing is thrown across the library's interface except the
// kernel's memory exception (or std::bad_alloc) when memory runs out.
#ifndef TVK_OBJECT_H
#define TVK_OBJECT_H

#include <iosfwd>
#include <vector>

#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_string.h"

// Limits of the library; restore refuses anything beyond them.
constexpr int TVK_MAX_AGENT_OBJECTS = 10;       // contained objects of an agent
constexpr int TVK_MAX_WORD = 127;               // characters of a word or name
constexpr long TVK_MAX_TEXT = 65536;            // bytes of a text
constexpr long TVK_MAX_BUFFER_CELLS = 1000000;  // cells of a float buffer
constexpr long TVK_MAX_PARAMETERS = 1000;       // registered parameters of an object
constexpr long TVK_MAX_CONNECTION_VALUES = 1000000;

// Type number of the library's back-propagation network. The numbers 0,
// 1005 and 1120 to 1123 belong to the stream's users.
constexpr long TVK_TYPE_BACKPROP = 1010;

// Error numbers of the library (component 2). Arguments: {0} is always the
// name of the reporting object (or attribute).
enum TVK_Error : long {
    TVK_ERR_BAD_NAME = 4600,        // {1} the name: not a word that save can write
    TVK_ERR_STREAM_END = 4601,      // {1} what was expected: stream ended or failed
    TVK_ERR_BAD_WORD = 4602,        // {1} the word read, {2} what was expected
    TVK_ERR_OUT_OF_RANGE = 4603,    // {1} the value, {2} what, {3} lowest, {4} highest
    TVK_ERR_LONG_WORD = 4604,       // {1} its first characters, {2} what was expected
    TVK_ERR_UNKNOWN_TYPE = 4605,    // {1} the type number
    TVK_ERR_AGENT_FULL = 4606,      // {1} the refused object
    TVK_ERR_OUTPUT_FAILED = 4607,   // the output stream failed
    TVK_ERR_LONG_TEXT = 4608,       // {1} the length, {2} the limit
    TVK_ERR_PARAMETER_TABLE = 4609, // {1} the count read, {2} the count registered
    TVK_ERR_ARCHITECTURE = 4610,    // {1} the layer, {2} its size, {3} lowest, {4} highest
    TVK_ERR_WEIGHT_COUNT = 4611,    // {1} the count, {2} the limit
    TVK_ERR_INPUT_BUFFER = 4612,    // {1} the buffer, {2} its cells, {3} the inputs
    TVK_ERR_NOT_READY = 4613,       // {1} what is missing
    TVK_ERR_INDEX = 4614,           // {1} the index, {2} what, {3} the count
    TVK_ERR_BAD_TEXT = 4615,        // {1} what was expected: a malformed text
    TVK_ERR_FILE = 4616,            // {1} the path: the file cannot be opened
};

// Receives the error number and five texts; frees each text with delete[].
typedef void (*TVKErrorHandler)(long number, char* text1, char* text2, char* text3,
                                char* text4, char* text5);

// Reports through the calling thread's message object (severity -2,
// component 2) and frees the texts.
ZEL_EXPORT void tvkDefaultErrorHandler(long number, char* text1, char* text2, char* text3,
                                       char* text4, char* text5);

class TVKObject;
namespace tvk_detail {
class Reader;
class Writer;
}

// A named item of an object's parameter table. The base carries no data.
class ZEL_EXPORT TVKObjectAttribute {
public:
    TVKObjectAttribute(const IString& name, long id, int accessMode, int secondMode = 0);
    virtual ~TVKObjectAttribute();
    TVKObjectAttribute(const TVKObjectAttribute&) = delete;
    TVKObjectAttribute& operator=(const TVKObjectAttribute&) = delete;

    const IString& getName() const { return name; }
    long getId() const { return id; }
    int getAccessMode() const { return accessMode; }
    int getSecondMode() const { return secondMode; }

    // The kind word of the parameter record ("A", "S", "D", "F").
    virtual const char* kind() const;
    // Writes or reads the attribute's data alone (no kind, no name); errors
    // are reported through reporter's handler, or the default one when null.
    // 1 on success, 0 on failure.
    int save(std::ostream& out) const;
    int restore(std::istream& in, const TVKObject* reporter = nullptr);

    virtual void saveData(tvk_detail::Writer& out) const;
    virtual int restoreData(tvk_detail::Reader& in);

private:
    IString name;
    long id;
    int accessMode;
    int secondMode;
};

// A text parameter.
class ZEL_EXPORT TVKStringParameter : public TVKObjectAttribute {
public:
    TVKStringParameter(const IString& name, const IString& value, int accessMode, long id,
                       int secondMode);
    const IString& getValue() const { return value; }
    void setValue(const IString& v) { value = v; }

    const char* kind() const override;
    void saveData(tvk_detail::Writer& out) const override;
    int restoreData(tvk_detail::Reader& in) override;

private:
    IString value;
};

// An integer parameter with a range; restore fails for a value outside it.
class ZEL_EXPORT TVKDiscreteParameter : public TVKObjectAttribute {
public:
    TVKDiscreteParameter(const IString& name, long value, long minimum, long maximum,
                         int accessMode, long id, int secondMode);
    long getValue() const { return value; }
    long getMinimum() const { return minimum; }
    long getMaximum() const { return maximum; }
    // 0, or non-zero (and no change) for a value outside the range.
    int setValue(long v);

    const char* kind() const override;
    void saveData(tvk_detail::Writer& out) const override;
    int restoreData(tvk_detail::Reader& in) override;

private:
    long value;
    long minimum;
    long maximum;
};

// A vector of doubles. getData stays valid until the next setSize or restore
// (null while the size is 0).
class ZEL_EXPORT TVKFloatBuffer : public TVKObjectAttribute {
public:
    explicit TVKFloatBuffer(const IString& name, long id = 0, int secondMode = 1);

    long getSize() const { return static_cast<long>(values.size()); }
    double* getData() { return values.empty() ? nullptr : values.data(); }
    const double* getData() const { return values.empty() ? nullptr : values.data(); }
    // New cells are 0, kept cells keep their values. 0, or non-zero (and no
    // change) for a size below 0 or above TVK_MAX_BUFFER_CELLS.
    int setSize(long size);
    void initialize();   // every cell 0

    const char* kind() const override;
    void saveData(tvk_detail::Writer& out) const override;
    int restoreData(tvk_detail::Reader& in) override;

private:
    std::vector<double> values;
};

// Base of all library objects. Virtual operations, in this order: destructor,
// save, restore, beginEpoch, process, endEpoch, reset. The epoch operations
// of the base do nothing and return 0.
class ZEL_EXPORT TVKObject {
public:
    TVKObject(const IString& name, long type);
    virtual ~TVKObject();
    TVKObject(const TVKObject&) = delete;
    TVKObject& operator=(const TVKObject&) = delete;

    // The object record (see the top). 1 on success; 0 after reporting an
    // error, with the output stream set to failed.
    virtual int save(std::ostream& out);
    // Reads the object record. Non-zero on success; 0 after reporting an
    // error (also for a stream that has failed already).
    virtual int restore(std::istream& in);
    virtual int beginEpoch();
    virtual int process();
    virtual int endEpoch();
    virtual int reset();

    // save into the file at path (created, or emptied when it exists), with
    // the classic locale on the file's stream. 1; 0 after reporting an error
    // when the file cannot be opened or not be written completely.
    int saveToFile(const char* path);
    // restore from the file at path: restore's answer; 0 after reporting an
    // error when the file cannot be opened.
    int restoreFromFile(const char* path);

    const IString& getName() const { return name; }
    long getType() const { return type; }
    int getObjectState() const { return objectState; }
    void setObjectState(int state) { objectState = state; }

    void setErrHandler(TVKErrorHandler handler) { errHandler = handler; }
    TVKErrorHandler getErrHandler() const { return errHandler; }

    // Appends a parameter or attribute to the table; the caller keeps
    // ownership. 0, or non-zero past TVK_MAX_PARAMETERS.
    int registerParameter(TVKObjectAttribute* parameter);
    long getParameterCount() const { return static_cast<long>(parameters.size()); }
    TVKObjectAttribute* getParameter(long i) const { return parameters[i]; }

    // Reports an error through the handler; {0} is the object's name.
    void reportError(long number, const char* arg1 = "", const char* arg2 = "",
                     const char* arg3 = "", const char* arg4 = "") const;

    // 1 when save can write the name (see the top).
    static int isValidName(const char* name);

protected:
    // The object record of the base, for derived saves and restores.
    int saveObjectRecord(std::ostream& out);
    // Ends a record with "end"; 1, or 0 and an error when the output failed.
    int endRecord(tvk_detail::Writer& w) const;

private:
    IString name;
    long type;
    int objectState = 0;
    TVKErrorHandler errHandler = nullptr;
    std::vector<TVKObjectAttribute*> parameters;
};

// A filter object; no data of its own.
class ZEL_EXPORT TVKFilter : public TVKObject {
public:
    TVKFilter(const IString& name, long type) : TVKObject(name, type) {}
};

// An object that contains up to TVK_MAX_AGENT_OBJECTS objects and owns them;
// the destructor deletes them last first. Derived classes fill the table
// through appendTVKObject. save writes the agent's object record, then each
// contained object's type, name and own save. The epoch operations do
// nothing and return 0.
class ZEL_EXPORT TVKAgent : public TVKObject {
public:
    TVKAgent(const IString& name, long type);
    ~TVKAgent() override;

    int save(std::ostream& out) override;
    // Reads what save wrote, creating the contained objects through
    // NewTVKObject (the library's own types only), until the end of the
    // stream. 1 on success; 0 after an error, with the objects read so far
    // kept in the table.
    int restore(std::istream& in) override;

    // The contained object of that name whose type is the given one (any
    // type when 0), or null.
    TVKObject* getTVKObject(const IString& objectName, long objectType) const;
    int getTVKObjectCount() const { return tvkObjectCount; }
    TVKObject* getTVKObjectAt(int i) const { return tvkObjects[i]; }

    IString stringBuffer;   // working text of the agent's user; not saved

protected:
    // Takes ownership and returns 0; refuses an object when the table is full
    // (reports an error, returns non-zero, the caller keeps the object). An
    // object without error handler gets the agent's.
    int appendTVKObject(TVKObject* object);
    // Deletes the contained objects, last first, clearing each slot.
    void deleteTVKObjects();

    TVKObject* tvkObjects[TVK_MAX_AGENT_OBJECTS] = {};
    int tvkObjectCount = 0;
};

// Creates a library object by type number: TVK_TYPE_BACKPROP gives a
// BackPropNetwork, TVK_TYPE_KOHONEN (platform/tvk/tvk_kohonen.h) a
// KohonenMapNetwork. Null (after reporting an error) for any other type.
ZEL_EXPORT TVKObject* NewTVKObject(long type, const IString& name);

// Reads one connection record (see the top) and drops it. 1 on success; 0
// after reporting an error through the default handler.
ZEL_EXPORT int TVKConnection__restore(std::istream& in);

#endif
