/* tests/libs/zel_c_host.c
 * The deliverable libraries loaded by a host written in C, as the databases
 * are: a program that links neither libstdc++ nor any library of ours opens
 * each library with dlopen, uses it (imports a model and scores a row where
 * the library scores), closes it with dlclose, 20 times, and finds after every
 * close that none of our libraries is mapped any longer (/proc/self/maps).
 * Every cycle must give the results of the first.
 *
 * Usage: zel_c_host [library-name ...]; without names every library is run.
 * Exit status 0 when every check holds; each failure is printed. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

/* Control runs from main through runCycles to the function a table entry names. That function
   finds its entry points by name in the open handle, calls them, and leaves one line of text in
   the result buffer. Trouble inside a library is written into the same text, where it breaks the
   comparison with the expected text or with the first cycle. The open, close and mapping checks
   report through fail, whose count decides the exit status. The functions write up to kResultSize
   bytes without being told the buffer's size, so a result buffer must not be smaller. */
enum { kCycles = 20, kResultSize = 8192, kModelSize = 1 << 20 };

/* Our libraries, by the start of their file names. */
static const char* const kOurLibraries[] = {
    "libzelkernel.so", "libtvkcore.so",     "libociext.so",      "libnbxrds.so",     "libnbclassify.so",
    "libnbsegment.so", "libnbpredict.so",   "liboraclassify.so", "liborasegment.so", "liborapredict.so",
    "liboraappdata.so", "libzelstats.so"};

static int failures = 0;

/* Cycles are numbered from 0, so the last of the 20 is printed as cycle 19. Only counts and
   prints; the caller decides whether to go on. */
static void fail(const char* library, int cycle, const char* what) {
    ++failures;
    fprintf(stderr, "FAILED %s, cycle %d: %s\n", library, cycle, what);
}

/* Appends the names of our libraries still mapped to `left` (empty when none). */
static void stillMapped(char* left, size_t size) {
    FILE* maps = fopen("/proc/self/maps", "r");
    char line[4096];
    left[0] = '\0';
    if (maps == NULL) {
        /* The caller takes any text in `left` as a failure, so a mapping list that cannot be read
           fails the check instead of passing it. */
        snprintf(left, size, "/proc/self/maps unreadable");
        return;
    }
    while (fgets(line, sizeof line, maps) != NULL) {
        const char* name = strrchr(line, '/');
        size_t i;
        /* Anonymous mappings and entries such as [heap] have no slash and cannot be a library
           file. */
        if (name == NULL) continue;
        ++name;
        for (i = 0; i < sizeof kOurLibraries / sizeof kOurLibraries[0]; ++i) {
            const char* ours = kOurLibraries[i];
            /* Matching by prefix also catches versioned files: libzelkernel.so.1 counts as
               libzelkernel.so. One library has several mappings, so a name already in `left` is
               skipped. The 2 stands for the space and the closing NUL; a name that no longer fits
               is dropped. */
            if (strncmp(name, ours, strlen(ours)) == 0 && strstr(left, ours) == NULL &&
                strlen(left) + strlen(ours) + 2 < size) {
                strcat(left, " ");
                strcat(left, ours);
            }
        }
    }
    fclose(maps);
}

/* The whole file, NUL-terminated; its length in *length. Null when unreadable. */
static char* fileBytes(const char* path, long* length) {
    FILE* file = fopen(path, "rb");
    char* bytes;
    long n;
    /* `*length` stays untouched on this path, so a caller that reads it regardless must set it
       beforehand. */
    if (file == NULL) return NULL;
    fseek(file, 0, SEEK_END);
    n = ftell(file);
    fseek(file, 0, SEEK_SET);
    bytes = malloc((size_t)n + 1);
    /* A short read counts as unreadable, so a caller gets the whole file or null. */
    if (bytes != NULL && fread(bytes, 1, (size_t)n, file) != (size_t)n) {
        free(bytes);
        bytes = NULL;
    }
    fclose(file);
    if (bytes != NULL) bytes[n] = '\0';
    *length = n;
    return bytes;
}

/* Returns null for a missing name and leaves the message in `result`. When several names are
   missing, the last one looked up is the one reported. Callers return early on null, and the
   message then fails the check for the expected text in runCycles. */
static void* entry(void* library, const char* name, char* result) {
    void* function = dlsym(library, name);
    if (function == NULL) snprintf(result, kResultSize, "missing entry point %s", name);
    return function;
}

/* ---- NBX: the database's records (platform/nbx/nbx_udf.h) ---------------------- */

typedef int16_t sqludf_nullind;
typedef int32_t sqludf_call_type;
/* This record and the ones below are passed to the libraries by pointer, so the order, size and
   alignment of their fields must agree with what the libraries were built with. */
typedef struct {
    int32_t length;
    /* The alignment puts the data at offset 8 instead of 4, so pointers and other 8-byte values
       can be kept in it directly. */
    _Alignas(8) char data[256];
} sqludf_scratchpad;
/* The bytes follow the length in the same allocation, so one free releases both. */
typedef struct {
    int32_t length;
    char data[];
} sqludf_lob;
typedef struct {
    uint16_t dbnamelen;
    char dbname[128];
    uint16_t authidlen;
    char authid[128];
    int32_t sbcs, dbcs, comp;
    char reserved[64];
} sqludf_dbinfo;

/* The order is inputs, outputs, input indicators, output indicator, then SQL state, two names,
   message and database record. An import has neither scratchpad nor call type. */
typedef void (*FileImport)(const char*, sqludf_lob*, const sqludf_nullind*, sqludf_nullind*, char*,
                           const char*, const char*, char*, const sqludf_dbinfo*);
/* Two inputs, the model and the row, mean two input indicators. The scratchpad and the call type
   are what tie the calls of one statement together. */
typedef void (*Apply)(const sqludf_lob*, const sqludf_lob*, char*, const sqludf_nullind*,
                      const sqludf_nullind*, sqludf_nullind*, char*, const char*, const char*, char*,
                      sqludf_scratchpad*, const sqludf_call_type*, const sqludf_dbinfo*);

/* With null `bytes` the result is an empty buffer whose length field gives its capacity; otherwise
   the length is that of the copied data. The allocation is zeroed and 8 bytes larger than needed,
   so the data is followed by NULs even when it is full. The caller frees it. */
static sqludf_lob* newLob(const char* bytes, size_t length) {
    sqludf_lob* lob = calloc(1, sizeof(sqludf_lob) + length + 8);
    if (lob == NULL) return NULL;
    lob->length = (int32_t)length;
    if (bytes != NULL) memcpy(lob->data, bytes, length);
    return lob;
}

/* An NBX statement: the model imported from its file, then one row scored
 * (first, normal and final call of the apply function). */
struct NbxUse {
    const char* import;
    const char* apply;
    const char* modelFile;
    const char* row;
};

static void nbxImportAndScore(void* library, const struct NbxUse* use, char* result) {
    FileImport import = (FileImport)entry(library, use->import, result);
    Apply apply = (Apply)entry(library, use->apply, result);
    sqludf_dbinfo info;
    char sqlstate[6] = "00000", message[71] = "";
    const sqludf_nullind notNull = 0;
    /* Starts as null, so an import that never sets the indicator is taken as failed. */
    sqludf_nullind indicator = -1;
    sqludf_lob *model, *stored = NULL, *row = NULL;
    sqludf_scratchpad pad;
    sqludf_call_type type;
    char* applied = calloc(4001, 1);
    /* Nothing but the output buffer exists yet; `result` already names a missing entry point. */
    if (import == NULL || apply == NULL || applied == NULL) {
        free(applied);
        return;
    }
    memset(&info, 0, sizeof info);
    info.sbcs = info.comp = 1208;
    model = newLob(NULL, kModelSize);
    import(use->modelFile, model, &notNull, &indicator, sqlstate, "IMPORT", "IMPORT", message, &info);
    if (indicator != 0) {
        snprintf(result, kResultSize, "import: %s %s", sqlstate, message);
        goto done;
    }
    /* After the import the length field is read as the size of the model, no longer as the
       capacity. The apply calls get a copy of just that size instead of the 1 MiB buffer. */
    stored = newLob(model->data, (size_t)model->length);
    row = newLob(use->row, strlen(use->row));
    /* Cleared once, before the first call, and then left alone: what the library stores here in
       the first call must still be there in the normal and the final one. */
    memset(&pad, 0, sizeof pad);
    pad.length = 256;
    result[0] = '\0';
    for (type = -1; type <= 1; ++type) { /* first, normal, final call */
        /* State and message are reset before each call, so an error seen below belongs to the call
           just made. */
        strcpy(sqlstate, "00000");
        message[0] = '\0';
        indicator = -1;
        apply(stored, row, applied, &notNull, &notNull, &indicator, sqlstate, "APPLY", "APPLY", message, &pad,
              &type, &info);
        if (strcmp(sqlstate, "00000") != 0) {
            snprintf(result, kResultSize, "apply: %s %s", sqlstate, message);
            goto done;
        }
        /* Only the normal call yields the score. It is copied out at once, because the final call
           receives the same output buffer. An error in the final call still replaces the score
           with its own text. */
        if (type == 0) snprintf(result, kResultSize, "%s", applied);
    }
/* `stored` and `row` are still null when the import failed, which free accepts. */
done:
    free(model);
    free(stored);
    free(row);
    free(applied);
}

/* ---- Oracle: a session of the stand-in (platform/oci/oci_host.h) ---------------- */

typedef void* (*SessionBegin)(const char*);
/* Any value other than 0 is reported by the callers as objects left in the session. */
typedef int (*SessionEnd)(void*);
typedef void* (*MakeLob)(void*, const char*, size_t);
typedef long (*ReadLob)(void*, const void*, char*, size_t);
typedef void* (*CallContext)(void*);
typedef void (*EndCallContext)(void*, void*);
typedef void (*EndStatement)(void*);
typedef int32_t (*DescriptorFree)(void*, uint32_t);
typedef void* (*ImportClob)(void*, void*, int16_t, int16_t*);
/* The length of the returned text comes back through the last parameter, and the caller prints by
   that length, not up to a NUL. */
typedef char* (*ApplyChar)(void*, void*, int16_t, const char*, int, int16_t, int16_t*, int*);
typedef void* (*RowFromText)(void*, const char*, int, int16_t, void*, int16_t, int16_t*);
typedef void (*MemoryFree)(void*);

/* The pointers lead into the library they were looked up in and are void once it is closed. Each
   use therefore fills a fresh record. */
struct OciHost {
    SessionBegin begin;
    SessionEnd end;
    MakeLob makeClob, makeBlob;
    ReadLob readLob;
    CallContext callContext;
    EndCallContext endCallContext;
    EndStatement endStatement;
    DescriptorFree descriptorFree;
};

/* Looks up all the functions even after one is missing, and returns 0 if any is null. The session
   functions come from the library under test itself, not from a separate host library. */
static int ociHost(void* library, struct OciHost* host, char* result) {
    host->begin = (SessionBegin)entry(library, "ociTestSessionBegin", result);
    host->end = (SessionEnd)entry(library, "ociTestSessionEnd", result);
    host->makeClob = (MakeLob)entry(library, "ociTestMakeClob", result);
    host->makeBlob = (MakeLob)entry(library, "ociTestMakeBlob", result);
    host->readLob = (ReadLob)entry(library, "ociTestReadLob", result);
    host->callContext = (CallContext)entry(library, "ociTestCallContext", result);
    host->endCallContext = (EndCallContext)entry(library, "ociTestEndCallContext", result);
    host->endStatement = (EndStatement)entry(library, "ociTestEndStatement", result);
    host->descriptorFree = (DescriptorFree)entry(library, "OCIDescriptorFree", result);
    return host->begin && host->end && host->makeClob && host->makeBlob && host->readLob && host->callContext &&
           host->endCallContext && host->endStatement && host->descriptorFree;
}

/* A scoring library: the model imported from a CLOB into a BLOB, then one
 * text row scored; at the session's end the logoff trigger frees what the
 * session kept (memoryFree of oraappdata, opened and closed with it). */
struct OracleUse {
    const char* import;
    const char* apply;
    const char* modelFile;
    const char* row;
};

static void oracleImportAndScore(void* library, const struct OracleUse* use, char* result) {
    struct OciHost host;
    ImportClob import = (ImportClob)entry(library, use->import, result);
    ApplyChar apply = (ApplyChar)entry(library, use->apply, result);
    /* Opened here and closed before returning on every path, since runCycles also looks for this
       library among the mappings. */
    void* appdata = dlopen(ZEL_ORAAPPDATA_PATH, RTLD_NOW | RTLD_LOCAL);
    MemoryFree memoryFree = appdata != NULL ? (MemoryFree)entry(appdata, "memoryFree", result) : NULL;
    long pmmlLength = 0, storedLength;
    char *pmml, *stored;
    void *session, *context, *blob, *model;
    /* Any start value but 0 serves: an import that leaves the indicator alone is then reported as
       failed. */
    int16_t indicator = 7;
    int length = 0;
    const char* applied;
    if (!ociHost(library, &host, result) || import == NULL || apply == NULL || memoryFree == NULL) {
        if (appdata != NULL) dlclose(appdata);
        return;
    }
    pmml = fileBytes(use->modelFile, &pmmlLength);
    stored = malloc(kModelSize);
    session = host.begin("UTF8");
    /* Some of the three may have succeeded, so each is released on its own before the return. */
    if (pmml == NULL || stored == NULL || session == NULL) {
        snprintf(result, kResultSize, "no model file, memory or session");
        free(pmml);
        free(stored);
        if (session != NULL) host.end(session);
        dlclose(appdata);
        return;
    }
    context = host.callContext(session);
    blob = import(context, host.makeClob(session, pmml, (size_t)pmmlLength), 0, &indicator);
    /* The -1 for a missing BLOB fails the length check below. The bytes are copied to `stored`
       while the call context is still open, so the descriptor can be freed right after. */
    storedLength = blob != NULL ? host.readLob(session, blob, stored, kModelSize) : -1;
    if (blob != NULL) host.descriptorFree(blob, 50 /* OCI_DTYPE_LOB */);
    host.endCallContext(session, context);
    /* A length above kModelSize means that the model did not fit; going on would make makeBlob
       read past the end of `stored`. */
    if (indicator != 0 || storedLength <= 0 || storedLength > kModelSize) {
        snprintf(result, kResultSize, "import: indicator %d, %ld bytes", indicator, storedLength);
    } else {
        model = host.makeBlob(session, stored, (size_t)storedLength);
        /* The apply runs in a call context of its own, with the indicator set back so that the
           import's 0 cannot pass for its success. */
        context = host.callContext(session);
        indicator = 7;
        applied = apply(context, model, 0, use->row, (int)strlen(use->row), 0, &indicator, &length);
        if (indicator != 0 || applied == NULL) {
            snprintf(result, kResultSize, "apply: indicator %d", indicator);
        } else {
            /* Copied before the call context and the statement end, while the returned text is
               still in use. */
            snprintf(result, kResultSize, "%.*s", length, applied);
        }
        host.endCallContext(session, context);
        host.endStatement(session);
    }
    /* Runs after a failed import too. It has to come before the session's end, which reports what
       is still left. */
    context = host.callContext(session);
    memoryFree(context);
    host.endCallContext(session, context);
    /* The note opens with " (", which is the mark runCycles searches for in the first result. The
       bound keeps room for the closing NUL. */
    if (host.end(session) != 0) strncat(result, " (session left objects)", kResultSize - strlen(result) - 1);
    if (dlclose(appdata) != 0) strncat(result, " (oraappdata not closed)", kResultSize - strlen(result) - 1);
    free(pmml);
    free(stored);
}

/* oraappdata: a row string built from a text into a CLOB. */
static void oracleBuildRow(void* library, const struct OracleUse* use, char* result) {
    struct OciHost host;
    RowFromText fromText = (RowFromText)entry(library, "impApplData_1", result);
    MemoryFree memoryFree = (MemoryFree)entry(library, "memoryFree", result);
    void *session, *context, *clob;
    int16_t indicator = 7;
    char bytes[256];
    long length;
    (void)use;
    if (!ociHost(library, &host, result) || fromText == NULL || memoryFree == NULL) return;
    session = host.begin("UTF8");
    if (session == NULL) {
        snprintf(result, kResultSize, "no session");
        return;
    }
    /* The CLOB starts out filled with dots. Dots left in front of the row would break the expected
       text, where the row follows directly after "indicator 0: ". */
    clob = host.makeClob(session, "..........................................................", 58);
    context = host.callContext(session);
    fromText(context, "<row><column name=\"a\">x&lt;y</column></row>", 44, 0, clob, 0, &indicator);
    memoryFree(context);
    host.endCallContext(session, context);
    /* The CLOB was made for the session, so it is read after the call context has ended. */
    length = host.readLob(session, clob, bytes, sizeof bytes);
    /* Only lengths from 1 to 255 are printed. With 0, a negative value or 300 the text ends after
       the colon, so the expected row is not found and the check fails. */
    snprintf(result, kResultSize, "indicator %d: %.*s", indicator, length > 0 && length < 256 ? (int)length : 0,
             bytes);
    if (host.end(session) != 0) strncat(result, " (session left objects)", kResultSize - strlen(result) - 1);
}

/* ---- the others ------------------------------------------------------------------ */

/* zelstats: the statistics model's set-up refuses without a data source. */
static void statisticsSetUp(void* library, const struct OracleUse* use, char* result) {
    typedef short (*Initialize)(void);
    typedef void (*Release)(void);
    /* A C program has no other way to name a C++ member function than its mangled symbol. Both are
       called without an object. */
    Initialize initialize = (Initialize)entry(library, "_ZN18ZELBStatisticModel10initializeEv", result);
    Release release = (Release)entry(library, "_ZN18ZELBStatisticModel7releaseEv", result);
    (void)use;
    if (initialize == NULL || release == NULL) return;
    snprintf(result, kResultSize, "initialize %d", initialize());
    release();
}

/* nbxrds: a locator made, filled, measured and freed. */
static void locatorRoundTrip(void* library, const struct OracleUse* use, char* result) {
    typedef int (*Create)(int, int32_t*);
    typedef int (*Append)(const int32_t*, const unsigned char*, int32_t, int32_t*);
    typedef int (*Length)(const int32_t*, int32_t*);
    typedef int (*Release)(const int32_t*);
    Create create = (Create)entry(library, "sqludf_create_locator", result);
    Append append = (Append)entry(library, "sqludf_append", result);
    Length length = (Length)entry(library, "sqludf_length", result);
    Release release = (Release)entry(library, "sqludf_free_locator", result);
    int32_t locator = -1, written = 0, size = 0;
    int a, b, c, d;
    (void)use;
    if (!create || !append || !length || !release) return;
    /* The four calls share one locator, so making it comes first and freeing it last. The table
       expects 0 from each and 14 bytes, the length of "a large object" without its NUL. */
    a = create(404, &locator);
    b = append(&locator, (const unsigned char*)"a large object", 14, &written);
    c = length(&locator, &size);
    d = release(&locator);
    snprintf(result, kResultSize, "%d %d %d %d, %d bytes", a, b, c, d, (int)size);
}

/* The kernel: a number read from text. */
static void kernelNumber(void* library, const struct OracleUse* use, char* result) {
    typedef double (*ToReal)(const char*, int*);
    /* The mangled name ends in a reference to int, which is passed as a pointer, hence `int*` in
       the type above. "2.5e1" gives 25 and sets `ok` to 1, printed as "25 ok 1". */
    ToReal toReal = (ToReal)entry(library, "_Z16zelStringToRealCPKcRi", result);
    int ok = 0;
    double value;
    (void)use;
    if (toReal == NULL) return;
    value = toReal("2.5e1", &ok);
    snprintf(result, kResultSize, "%g ok %d", value, ok);
}

/* A library that is only opened and closed. */
static void nothing(void* library, const struct OracleUse* use, char* result) {
    (void)library;
    (void)use;
    /* The text is fixed, so for these libraries only opening, closing and unmapping can fail. */
    snprintf(result, kResultSize, "loaded");
}

/* ---- the cycles ------------------------------------------------------------------- */

#define IRIS_ROW                                                                                   \
    "<column name=\"sepal_length\">5.1</column><column name=\"sepal_width\">3.5</column>"         \
    "<column name=\"petal_length\">1.4</column><column name=\"petal_width\">0.2</column>"         \
    "<column name=\"species\">Iris-setosa</column>"

/* Just one of `useNbx` and `use` is set in an entry, and the record belonging to the other is
   zero. runCycles calls `use` whenever `useNbx` is null, so an entry with neither would crash. */
struct Library {
    const char* name;
    const char* path;
    void (*useNbx)(void*, const struct NbxUse*, char*);
    struct NbxUse nbx;
    void (*use)(void*, const struct OracleUse*, char*);
    struct OracleUse oracle;
    const char* expected; /* a text the result holds */
};

/* The NBX rows are wrapped in a row element, while the Oracle rows are bare columns. Some expected
   texts are just a tag, others pin the value, as the predicted number of orapredict does. An
   expected text must not contain " (", which marks a failed clean-up. */
static const struct Library kLibraries[] = {
    {"nbclassify", ZEL_NBCLASSIFY_PATH, nbxImportAndScore,
     {"udf_impClassifFileF", "udf_applyClassifMdlF", ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml", "<row>" IRIS_ROW "</row>"},
     NULL, {0}, "Iris-setosa"},
    {"nbsegment", ZEL_NBSEGMENT_PATH, nbxImportAndScore,
     {"udf_impClusterFileF", "udf_applyClusterMdlF", ZEL_EXAMPLES_DIR "/iris/iris_demographic.pmml",
      "<row>" IRIS_ROW "</row>"},
     NULL, {0}, "<ClusID1>"},
    {"nbpredict", ZEL_NBPREDICT_PATH, nbxImportAndScore,
     {"udf_impRegressFileF", "udf_applyRegressMdlF", ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml",
      "<row>" IRIS_ROW "</row>"},
     NULL, {0}, "<predVal>"},
    {"oraclassify", ZEL_ORACLASSIFY_PATH, NULL, {0}, oracleImportAndScore,
     {"impClasModel", "applyClasModelAppAsChar", ZEL_EXAMPLES_DIR "/iris/iris_tree.pmml", IRIS_ROW}, "Iris-setosa"},
    {"orasegment", ZEL_ORASEGMENT_PATH, NULL, {0}, oracleImportAndScore,
     {"impClusModel", "applyClusModelAppAsChar", ZEL_EXAMPLES_DIR "/iris/iris_kohonen.pmml", IRIS_ROW}, "<ClusID1>"},
    {"orapredict", ZEL_ORAPREDICT_PATH, NULL, {0}, oracleImportAndScore,
     {"impRegModel", "applyRegModelAppAsChar", ZEL_EXAMPLES_DIR "/iris/iris_regression.pmml", IRIS_ROW},
     "<predVal>0.2396860931318309</predVal>"},
    {"oraappdata", ZEL_ORAAPPDATA_PATH, NULL, {0}, oracleBuildRow, {0},
     "indicator 0: <column name=\"a\">x&lt;y</column>"},
    {"zelstats", ZEL_ZELSTATS_PATH, NULL, {0}, statisticsSetUp, {0}, "initialize -2"},
    {"zelkernel", ZEL_ZELKERNEL_PATH, NULL, {0}, kernelNumber, {0}, "25 ok 1"},
    {"tvkcore", ZEL_TVKCORE_PATH, NULL, {0}, nothing, {0}, "loaded"},
    {"ociext", ZEL_OCIEXT_PATH, NULL, {0}, nothing, {0}, "loaded"},
    {"nbxrds", ZEL_NBXRDS_PATH, NULL, {0}, locatorRoundTrip, {0}, "0 0 0 0, 14 bytes"},
};

static void runCycles(const struct Library* library) {
    /* The buffers are static and shared by all libraries. Cycle 0 overwrites `first`, so nothing
       of one library's result reaches the comparison of the next. */
    static char first[kResultSize], result[kResultSize], left[1024], what[kResultSize + 64];
    int cycle;
    for (cycle = 0; cycle < kCycles; ++cycle) {
        /* RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL
           keeps the library's symbols from being used to resolve those of libraries opened later. */
        void* handle = dlopen(library->path, RTLD_NOW | RTLD_LOCAL);
        if (handle == NULL) {
            fail(library->name, cycle, dlerror());
            return;
        }
        /* Without this, a use that writes nothing would leave the previous cycle's text and pass
           as equal to the first. */
        result[0] = '\0';
        if (library->useNbx != NULL) {
            library->useNbx(handle, &library->nbx, result);
        } else {
            library->use(handle, &library->oracle, result);
        }
        if (dlclose(handle) != 0) fail(library->name, cycle, dlerror());
        if (cycle == 0) {
            memcpy(first, result, sizeof first);
            printf("%s: %s\n", library->name, first);
            /* Only the first result is held against the table; later ones need only equal it. A
               wrong but steady result is thus reported once, not 20 times. */
            if (strstr(first, library->expected) == NULL || strstr(first, " (") != NULL) {
                snprintf(what, sizeof what, "result \"%s\" lacks \"%s\"", first, library->expected);
                fail(library->name, cycle, what);
            }
        } else if (strcmp(first, result) != 0) {
            snprintf(what, sizeof what, "result \"%s\" differs from the first", result);
            fail(library->name, cycle, what);
        }
        /* Has to follow dlclose. The use function has closed by now whatever it opened itself, so
           none of our libraries should be left. */
        stillMapped(left, sizeof left);
        if (left[0] != '\0') {
            snprintf(what, sizeof what, "still mapped after dlclose:%s", left);
            fail(library->name, cycle, what);
            /* A library that stays mapped would keep its state into the next opening, so further
               cycles would no longer start afresh. */
            return;
        }
    }
}

int main(int argc, char** argv) {
    size_t i;
    int a;
#if defined(__SANITIZE_ADDRESS__)
    /* What a library keeps for the process turns unreachable once it is
     * unmapped, which LeakSanitizer cannot tell from a leak. */
    __lsan_disable();
#endif
    for (i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
        /* Without arguments every entry is wanted. Otherwise the names only select: the order is
           that of the table, and a name given twice still runs its library once. */
        int wanted = argc < 2;
        for (a = 1; a < argc; ++a) wanted |= strcmp(argv[a], kLibraries[i].name) == 0;
        if (wanted) runCycles(&kLibraries[i]);
    }
    printf("%s\n", failures == 0 ? "every library unloaded" : "FAILED");
    return failures == 0 ? 0 : 1;
}
