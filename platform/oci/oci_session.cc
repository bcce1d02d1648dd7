// platform/oci/oci_session.cc
// Sessions, calls and the statement driver of the OCI stand-in.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/oci/oci_host.h"
#include "platform/oci/oci_state.h"

using oci_detail::Session;

namespace {

// Number of guard bytes expected behind the usable bytes of each block. The allocator must reserve
// size + kGuard bytes and fill this tail with kGuardByte, or guardIntact reports an overrun that
// never happened.
constexpr std::size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;

// Appends to the faults found so far, so one call can report several: "a" followed by "b" becomes
// "a; b".
void note(std::string& fault, const std::string& what) {
    if (!fault.empty()) fault += "; ";
    fault += what;
}

// Reads the kGuard bytes from start[size] on. One changed byte is enough to show that a procedure
// wrote past the size it asked for.
bool guardIntact(const OCIExtProcContext::Block& block) {
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (block.start[block.size + i] != kGuardByte) return false;
    }
    return true;
}

// The arena block that holds [p, p + n), or null.
const OCIExtProcContext::Block* blockOf(const OCIExtProcContext& context, const void* p,
                                        std::size_t n) {
    auto* at = static_cast<const unsigned char*>(p);
    for (const auto& b : context.blocks) {
        // The position is tested first so that the subtraction cannot wrap below zero. With a
        // 10-byte block and p at offset 8, n = 2 fits and n = 3 does not.
        if (at >= b.start && at <= b.start + b.size && n <= b.size - (at - b.start)) return &b;
    }
    return nullptr;
}

// Checks a procedure's result against the call's memory and copies it into the record. It must run
// while the context's blocks still exist, because text and number results have to lie inside them.
void checkResult(const OCIExtProcContext& context, Session& s, const OCIProcedureResult& result,
                 OCICallRecord& record) {
    record.indicator = result.indicator;
    record.returnedNull = result.pointer == nullptr;
    // A null result is no fault here. The record keeps the indicator and returnedNull, and its
    // value fields stay untouched.
    if (result.pointer == nullptr) return;
    switch (result.kind) {
        case OCIProcedureResult::Kind::none:
            break;
        case OCIProcedureResult::Kind::text: {
            // Asking for one byte rules out a pointer just past the block's end, so room below is
            // at least 1.
            const auto* block = blockOf(context, result.pointer, 1);
            if (block == nullptr) {
                note(record.fault, "text result outside the call's memory");
                return;
            }
            auto* text = static_cast<const char*>(result.pointer);
            // Bytes from the text to the end of its block, guard excluded. Text at offset 4 of a
            // 20-byte block has room 16, so it can hold at most 15 characters and the terminator.
            std::size_t room = block->size - static_cast<std::size_t>(
                                                  reinterpret_cast<const unsigned char*>(text) -
                                                  block->start);
            std::size_t n = strnlen(text, room);
            // strnlen returns its limit when it meets no zero byte, so equality means the text
            // runs to the block's end unterminated.
            if (n == room) {
                note(record.fault, "text result without terminator in its block");
                return;
            }
            record.text.assign(text, n);
            // The text is already stored, so a wrong length adds a fault but does not lose the
            // value: "abc" returned with length 4 records "abc" and the mismatch with 3.
            if (result.length < 0 || static_cast<std::size_t>(result.length) != n) {
                note(record.fault, "returned length " + std::to_string(result.length) +
                                       " is not the text's " + std::to_string(n));
            }
            break;
        }
        case OCIProcedureResult::Kind::number: {
            // The whole OCINumber must fit in one block before ociNumberValue reads it.
            if (blockOf(context, result.pointer, sizeof(OCINumber)) == nullptr) {
                note(record.fault, "number result outside the call's memory");
                return;
            }
            record.number = ociNumberValue(static_cast<const OCINumber*>(result.pointer));
            break;
        }
        case OCIProcedureResult::Kind::locator: {
            auto* locator =
                static_cast<OCILobLocator*>(const_cast<void*>(result.pointer));
            bool procedures;
            bool host;
            {
                // The pointer is looked up by address only. Nothing may be read through it before
                // it is known to be live, since a procedure could return a locator that is already
                // freed.
                std::lock_guard<std::mutex> lock(s.mutex);
                procedures = s.descriptors.count(locator) != 0;
                host = s.hostLocators.count(locator) != 0;
            }
            if (!procedures && !host) {
                note(record.fault, "locator result that is no live descriptor");
                return;
            }
            // The bytes are copied before the locator is deleted below. A locator without a lob
            // leaves lobBytes empty.
            if (locator->lob) {
                record.lobBytes.assign(locator->lob->bytes.begin(), locator->lob->bytes.end());
            }
            // A descriptor a procedure returns passes to the agent, which frees it.
            if (procedures) {
                // Removing it from the set before the delete keeps end() from counting it as a
                // leak and deleting it again. Host locators skip this step and stay with the
                // session until end().
                std::lock_guard<std::mutex> lock(s.mutex);
                s.descriptors.erase(locator);
                delete locator;
            }
            break;
        }
    }
}

// Gathers all that outlives the call: the checked result, one fault for each block with a damaged
// guard, and the raised state. Call it before freeContext, which destroys the memory it reads.
OCICallRecord finishCall(OCIExtProcContext* context, Session& s,
                         const OCIProcedureResult& result) {
    OCICallRecord record;
    checkResult(*context, s, result, record);
    for (const auto& b : context->blocks) {
        if (!guardIntact(b)) note(record.fault, "write past a block of ociepacm memory");
    }
    record.raised = context->raised;
    return record;
}

void freeContext(OCIExtProcContext* context) {
    for (const auto& b : context->blocks) delete[] b.start;
    delete context;
}

}  // namespace

OCITestSession::OCITestSession(OCISessionSettings settings)
    : session(std::make_unique<Session>(std::move(settings))) {}

// The report is dropped here. Call end() beforehand to see it; this second call then returns at
// once.
OCITestSession::~OCITestSession() { end(); }

// The session owns the returned locator and deletes it in end(), so the caller must neither delete
// it nor use it afterwards.
OCILobLocator* OCITestSession::makeBlob(std::string_view bytes) {
    auto* locator = new OCILobLocator(session.get(), true);
    locator->lob = std::make_shared<oci_detail::Lob>();
    locator->lob->bytes.assign(bytes.begin(), bytes.end());
    std::lock_guard<std::mutex> lock(session->mutex);
    session->hostLocators.insert(locator);
    return locator;
}

// Stores the bytes just as makeBlob does, without conversion; only the character flag differs.
OCILobLocator* OCITestSession::makeClob(std::string_view text) {
    OCILobLocator* locator = makeBlob(text);
    locator->lob->character = true;
    return locator;
}

OCILobLocator* OCITestSession::copyLocator(const OCILobLocator* locator) {
    auto* copy = new OCILobLocator(session.get(), true);
    // Both locators share one Lob, so a change to its bytes through one is seen through the other.
    copy->lob = locator->lob;
    std::lock_guard<std::mutex> lock(session->mutex);
    session->hostLocators.insert(copy);
    return copy;
}

// Gives false, with bytes left as they were, for a locator the session does not know or one
// without a lob. An empty lob gives true and empty bytes.
bool OCITestSession::readLob(const OCILobLocator* locator, std::string& bytes) const {
    std::lock_guard<std::mutex> lock(session->mutex);
    auto* l = const_cast<OCILobLocator*>(locator);
    if (session->hostLocators.count(l) == 0 && session->descriptors.count(l) == 0) return false;
    if (!locator->lob) return false;
    bytes.assign(locator->lob->bytes.begin(), locator->lob->bytes.end());
    return true;
}

// The session keeps ownership. The object sits on the heap behind a unique_ptr, so the pointer
// stays valid when the vector grows.
OCIString* OCITestSession::makeString(std::string_view text) {
    session->strings.push_back(std::make_unique<OCIString>(session.get(), std::string(text)));
    return session->strings.back().get();
}

OCIColl* OCITestSession::makeCollection(std::vector<std::pair<void*, void*>> elements) {
    auto collection = std::make_unique<OCIColl>(session.get());
    collection->elements = std::move(elements);
    session->collections.push_back(std::move(collection));
    return session->collections.back().get();
}

// Closes a statement still open, so that its statement-duration values do not reach the new one.
// The flag is set last because endStatement clears it. Do not hold the mutex here: endStatement
// locks it, and it is not recursive.
void OCITestSession::beginStatement() {
    if (session->inStatement) endStatement();
    session->inStatement = true;
}

// Removes only values of statement duration; values of other durations remain for later
// statements.
void OCITestSession::endStatement() {
    std::lock_guard<std::mutex> lock(session->mutex);
    for (auto it = session->values.begin(); it != session->values.end();) {
        if (it->second.duration == OCI_DURATION_STATEMENT) {
            it = session->values.erase(it);
        } else {
            ++it;
        }
    }
    session->inStatement = false;
}

OCIExtProcContext* OCITestSession::newCallContext() {
    return new OCIExtProcContext(session.get());
}

void OCITestSession::endCallContext(OCIExtProcContext* context) { freeContext(context); }

OCICallRecord OCITestSession::call(const OCIProcedureCall& procedure, int index) {
    // A call made outside a statement opens one, and it stays open after the return. Later single
    // calls therefore share its values until endStatement, beginStatement or end() closes it.
    if (!session->inStatement) beginStatement();
    OCIExtProcContext* context = newCallContext();
    OCIProcedureResult result = procedure(context, index);
    OCICallRecord record = finishCall(context, *session, result);
    freeContext(context);
    return record;
}

// Calls the procedure with indexes 0 to calls - 1, each in a fresh context but within one
// statement, so statement-duration values carry over from call to call. Zero calls give an empty
// vector.
std::vector<OCICallRecord> OCITestSession::runStatement(int calls,
                                                        const OCIProcedureCall& procedure) {
    beginStatement();
    std::vector<OCICallRecord> records;
    for (int i = 0; i < calls; ++i) records.push_back(call(procedure, i));
    endStatement();
    return records;
}

OCICallRecord OCITestSession::runOneCall(const OCIProcedureCall& procedure) {
    return runStatement(1, procedure).front();
}

void OCITestSession::setErrorRecord(int32_t code, std::string_view text) {
    session->err.hasRecord = true;
    session->err.code = code;
    session->err.text.assign(text);
}

// Only stores the action. It runs in end(), and only if the settings have logoffTriggers above 0.
void OCITestSession::setLogoffAction(std::function<void(OCIExtProcContext*)> action) {
    session->logoffAction = std::move(action);
}

// Closes the session and returns what was left behind, empty if nothing was. One value k and two
// descriptors give "context value k still set; 2 descriptor(s) not freed". Later calls return an
// empty string.
std::string OCITestSession::end() {
    Session& s = *session;
    if (s.ended) return "";
    // Done before the leftovers are counted, so values of the open statement are not reported as
    // still set.
    if (s.inStatement) endStatement();
    // Runs before the checks below, so the action can still release values and descriptors. The
    // mutex is not held yet, which lets the action call functions that lock it.
    if (s.settings.logoffTriggers > 0 && s.logoffAction) {
        OCIExtProcContext* context = newCallContext();
        s.logoffAction(context);
        for (const auto& b : context->blocks) {
            if (!guardIntact(b)) s.note("logoff action wrote past a block of ociepacm memory");
        }
        freeContext(context);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string report = s.fault;
    for (const auto& [key, value] : s.values) {
        note(report, "context value " + key + " still set");
    }
    if (!s.descriptors.empty()) {
        note(report, std::to_string(s.descriptors.size()) + " descriptor(s) not freed");
    }
    if (!s.statements.empty()) {
        note(report, std::to_string(s.statements.size()) + " statement handle(s) not freed");
    }
    s.values.clear();
    for (OCILobLocator* l : s.descriptors) delete l;
    // Host locators are freed without a report entry, since the session owns them and procedures
    // are not expected to free them.
    for (OCILobLocator* l : s.hostLocators) delete l;
    for (OCIStmt* st : s.statements) delete st;
    s.descriptors.clear();
    s.hostLocators.clear();
    s.statements.clear();
    s.temporaries.clear();
    s.ended = true;
    return report;
}

long OCITestSession::executions(std::string_view text) const {
    std::lock_guard<std::mutex> lock(session->mutex);
    auto it = session->executions.find(text);
    return it == session->executions.end() ? 0 : it->second;
}

long OCITestSession::liveDescriptors() const {
    std::lock_guard<std::mutex> lock(session->mutex);
    return static_cast<long>(session->descriptors.size());
}

long OCITestSession::liveStatementHandles() const {
    std::lock_guard<std::mutex> lock(session->mutex);
    return static_cast<long>(session->statements.size());
}

// Counts the entries with more than one owner: use counts of 1, 2 and 3 give 2.
long OCITestSession::liveTemporaries() const {
    std::lock_guard<std::mutex> lock(session->mutex);
    long n = 0;
    // A temporary lives while the session or a locator holds it.
    for (const auto& t : session->temporaries) n += t.use_count() > 1 ? 1 : 0;
    return n;
}

// Null means either that the key is missing or that its stored value is null; the two look alike
// to the caller.
void* OCITestSession::contextValue(std::string_view key) const {
    std::lock_guard<std::mutex> lock(session->mutex);
    auto it = session->values.find(std::string(key));
    return it == session->values.end() ? nullptr : it->second.value;
}

// ---- The host side for a program written in C -------------------------------------
// No exception leaves these functions: a failure gives null (or -1).

OCITestSession* ociTestSessionBegin(const char* characterSet) {
    try {
        OCISessionSettings settings;
        // A null name keeps the default character set of the settings.
        if (characterSet != nullptr) settings.characterSet = characterSet;
        return new OCITestSession(std::move(settings));
    } catch (...) {
        return nullptr;
    }
}

int ociTestSessionEnd(OCITestSession* session) {
    if (session == nullptr) return 0;
    // Starts at 1 so that an exception from end() counts as something left behind. The result is 0
    // only for a null session or an empty report.
    int left = 1;
    try {
        left = session->end().empty() ? 0 : 1;
    } catch (...) {
    }
    delete session;
    return left;
}

namespace {
OCILobLocator* makeLob(OCITestSession* session, const char* bytes, size_t length,
                       OCILobLocator* (OCITestSession::*make)(std::string_view)) {
    // Null bytes are accepted only with length 0, which makes an empty lob.
    if (session == nullptr || (bytes == nullptr && length > 0)) return nullptr;
    try {
        return (session->*make)(std::string_view(bytes, length));
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

OCILobLocator* ociTestMakeClob(OCITestSession* session, const char* text, size_t length) {
    return makeLob(session, text, length, &OCITestSession::makeClob);
}

OCILobLocator* ociTestMakeBlob(OCITestSession* session, const char* bytes, size_t length) {
    return makeLob(session, bytes, length, &OCITestSession::makeBlob);
}

// Returns the full size of the lob, not the number of bytes copied: 10 bytes read into a capacity
// of 4 copy 4 and return 10, so the caller can detect truncation. No terminator is added.
long ociTestReadLob(OCITestSession* session, const OCILobLocator* locator, char* buffer, size_t capacity) {
    if (session == nullptr || (buffer == nullptr && capacity > 0)) return -1;
    try {
        std::string bytes;
        if (!session->readLob(locator, bytes)) return -1;
        std::memcpy(buffer, bytes.data(), std::min(capacity, bytes.size()));
        return static_cast<long>(bytes.size());
    } catch (...) {
        return -1;
    }
}

// Unlike call(), this opens no statement. The caller must release the context with
// ociTestEndCallContext.
OCIExtProcContext* ociTestCallContext(OCITestSession* session) {
    if (session == nullptr) return nullptr;
    try {
        return session->newCallContext();
    } catch (...) {
        return nullptr;
    }
}

void ociTestEndStatement(OCITestSession* session) {
    if (session == nullptr) return;
    try {
        session->endStatement();
    } catch (...) {
    }
}

// Frees the context and its blocks without checking guards or making a record, so results that
// point into the blocks must be read before this.
void ociTestEndCallContext(OCITestSession* session, OCIExtProcContext* context) {
    if (session != nullptr && context != nullptr) session->endCallContext(context);
}
