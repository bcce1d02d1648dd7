// platform/nbx/nbx_driver.cc
// Statement driver and large-object values of the stand-in.
#include <cstring>
#include <string>

#include "platform/nbx/nbx_driver.h"
#include "platform/nbx/nbx_host.h"

namespace {

constexpr std::size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;
constexpr unsigned char kResultFill = '#';
// A value starts with its length as an int32_t; the data follows directly, so this is the offset
// of the first data byte.
constexpr std::size_t kLobHeader = sizeof(int32_t);

// Reads exactly kGuard bytes, so the pointer has to be the first byte after a buffer that was laid
// out with a guard.
bool intact(const unsigned char* guard) {
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (guard[i] != kGuardByte) return false;
    }
    return true;
}

// Lays out consecutive buffers, each followed by a guard, 8-byte aligned.
std::size_t roundUp(std::size_t n) { return (n + 7) / 8 * 8; }

// Joins the faults of one call with "; ", with no separator before the first, so an empty string
// still means that nothing was found.
void note(std::string& fault, const char* what) {
    if (!fault.empty()) fault += "; ";
    fault += what;
}

}  // namespace

// ---- large-object values -----------------------------------------------------------

NBXLobValue::NBXLobValue(std::string_view bytes) : NBXLobValue(bytes, bytes.size()) {}

// The capacity is raised to hold the bytes: 10 bytes with capacity 4 give cap 10. The block is
// header, cap data bytes, then the guard. The size of the block depends on cap, so the class has
// to declare cap before storage.
NBXLobValue::NBXLobValue(std::string_view bytes, std::size_t capacity)
    : cap(capacity < bytes.size() ? bytes.size() : capacity),
      storage(new unsigned char[kLobHeader + cap + kGuard]) {
    std::memset(storage.get() + kLobHeader, 0, cap);
    std::memset(storage.get() + kLobHeader + cap, kGuardByte, kGuard);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(storage.get() + kLobHeader, bytes.data(), bytes.size());
    get()->length = static_cast<int32_t>(bytes.size());
}

NBXLobValue NBXLobValue::result(std::size_t capacity) {
    NBXLobValue value(std::string_view(), capacity);
    value.prepareAsResult();
    return value;
}

std::string NBXLobValue::bytes() const {
    int32_t length;
    std::memcpy(&length, storage.get(), sizeof length);
    // The length is whatever the called function left in the header, so it is limited before use:
    // with cap 8, both -1 and 9 give 8 bytes, and the guard is never read as data.
    std::size_t n = length < 0 || static_cast<std::size_t>(length) > cap
                        ? cap
                        : static_cast<std::size_t>(length);
    return std::string(reinterpret_cast<const char*>(storage.get() + kLobHeader), n);
}

// The length tells the function how much room it has, and the function replaces it with what it
// wrote. If it writes nothing, bytes() returns cap fill characters.
void NBXLobValue::prepareAsResult() {
    std::memset(storage.get() + kLobHeader, kResultFill, cap);
    get()->length = static_cast<int32_t>(cap);
}

bool NBXLobValue::guardIntact() const { return intact(storage.get() + kLobHeader + cap); }

// ---- call frame --------------------------------------------------------------------

NBXCallFrame::NBXCallFrame(std::size_t resultSize, std::size_t scratchpadLength)
    : textResultSize(resultSize),
      padLength(scratchpadLength > NBX_SCRATCHPAD_CAPACITY ? NBX_SCRATCHPAD_CAPACITY
                                                           : scratchpadLength),
      valueResult(NBXLobValue::result(resultSize)),
      info() {
    // Each offset is the end of the previous buffer and its guard, rounded up to 8. With
    // resultSize 100 the SQLSTATE starts at 120, because 100 + 16 = 116 is rounded up.
    std::size_t textAt = 0;
    std::size_t sqlstateAt = roundUp(textAt + resultSize + kGuard);
    std::size_t messageAt = roundUp(sqlstateAt + NBX_SQLSTATE_SIZE + kGuard);
    std::size_t padAt = roundUp(messageAt + NBX_MESSAGE_TEXT_SIZE + kGuard);
    std::size_t total = padAt + sizeof(sqludf_scratchpad) + kGuard;
    storage.reset(new unsigned char[total]);   // aligned for any fundamental type
    // Filling the whole block sets every guard at once. It has to come before the buffers are
    // prepared, which then overwrite only their own bytes.
    std::memset(storage.get(), kGuardByte, total);
    textResult = reinterpret_cast<char*>(storage.get() + textAt);
    sqlstateBuffer = reinterpret_cast<char*>(storage.get() + sqlstateAt);
    messageBuffer = reinterpret_cast<char*>(storage.get() + messageAt);
    // Built inside the block, so it is released with the storage and must not be deleted on its
    // own.
    pad = new (storage.get() + padAt) sqludf_scratchpad;
    setCodePages(1208, 0, 1208);
    // nbxRunOneCall does not zero the scratchpad, so a frame used only for single calls relies on
    // this to pass the scratchpad test in check().
    zeroScratchpad();
    prepareCall();
}

NBXCallFrame::~NBXCallFrame() = default;

void NBXCallFrame::setCodePages(int32_t sbcs, int32_t dbcs, int32_t comp) {
    info.codepg.sbcs = sbcs;
    info.codepg.dbcs = dbcs;
    info.codepg.comp = comp;
}

// With a declared length of 40, bytes 0 to 39 become zero and the rest of the area gets the guard
// byte; at full capacity the second fill covers nothing.
void NBXCallFrame::zeroScratchpad() {
    pad->length = static_cast<int32_t>(padLength);
    std::memset(pad->data, 0, padLength);
    // The rest of the area, past the declared size, is a guard.
    std::memset(pad->data + padLength, kGuardByte, NBX_SCRATCHPAD_CAPACITY - padLength);
}

// Leaves the scratchpad alone, since a function keeps its state there between the calls of a
// statement. The guards after the buffers are not restored either, so an overwritten one is
// reported again for later calls on the same frame.
void NBXCallFrame::prepareCall() {
    std::memset(textResult, kResultFill, textResultSize);
    std::memcpy(sqlstateBuffer, "00000", NBX_SQLSTATE_SIZE);
    std::memset(messageBuffer, 0, NBX_MESSAGE_TEXT_SIZE);
    valueResult.prepareAsResult();
    resultIndicator = -2;
}

std::string NBXCallFrame::check() const {
    std::string fault;
    auto* text = reinterpret_cast<const unsigned char*>(textResult);
    if (!intact(text + textResultSize)) note(fault, "text result written past its end");
    if (!valueResult.guardIntact()) note(fault, "value result written past its capacity");
    auto* state = reinterpret_cast<const unsigned char*>(sqlstateBuffer);
    if (!intact(state + NBX_SQLSTATE_SIZE)) note(fault, "SQLSTATE written past its end");
    // Tests only the shape: a zero among the first five bytes means the state is too short, and a
    // sixth byte other than zero means it is too long.
    if (std::memchr(sqlstateBuffer, 0, NBX_SQLSTATE_LEN) != nullptr ||
        sqlstateBuffer[NBX_SQLSTATE_LEN] != '\0') {
        note(fault, "SQLSTATE not five characters and a terminator");
    }
    auto* msg = reinterpret_cast<const unsigned char*>(messageBuffer);
    if (!intact(msg + NBX_MESSAGE_TEXT_SIZE)) note(fault, "message text written past its end");
    if (std::memchr(messageBuffer, 0, NBX_MESSAGE_TEXT_SIZE) == nullptr) {
        note(fault, "message text without terminator");
    }
    auto* area = reinterpret_cast<const unsigned char*>(pad->data);
    // The guard after the full area is tested first, then the unused bytes between the declared
    // length and the capacity; the loop stops at the first difference.
    bool padIntact = intact(area + NBX_SCRATCHPAD_CAPACITY);
    for (std::size_t i = padLength; i < NBX_SCRATCHPAD_CAPACITY && padIntact; ++i) {
        padIntact = area[i] == kGuardByte;
    }
    // The length field belongs to the caller, so a function that changes it is reported under the
    // same fault.
    if (!padIntact || pad->length != static_cast<int32_t>(padLength)) {
        note(fault, "scratchpad written past its declared size");
    }
    return fault;
}

// ---- driver ------------------------------------------------------------------------

namespace {

// The frame is reused for the next call, so everything the function wrote is copied into the
// record here.
NBXCallRecord callOnce(NBXCallFrame& frame, const std::vector<sqludf_nullind>& indicators,
                       sqludf_call_type type, int callIndex, const NBXStatementCall& call) {
    frame.prepareCall();
    call(frame, indicators.data(), type, callIndex);
    NBXCallRecord record;
    record.callType = type;
    record.fault = frame.check();
    record.sqlstate.assign(frame.sqlstate(), strnlen(frame.sqlstate(), NBX_SQLSTATE_LEN));
    record.message.assign(frame.message(), strnlen(frame.message(), NBX_MESSAGE_TEXT_SIZE));
    record.resultIndicator = frame.resultIndicator;
    // The search for the terminator ends at the buffer size; a function that never touches the
    // text result yields resultSize '#' characters.
    record.result.assign(frame.result(), strnlen(frame.result(), frame.resultSize()));
    return record;
}

}  // namespace

std::vector<NBXCallRecord> nbxRunStatement(NBXCallFrame& frame, const NBXStatementPlan& plan,
                                           const NBXStatementCall& call) {
    std::vector<NBXCallRecord> records;
    frame.zeroScratchpad();
    // Index 0 is the first call and this index the final one: with normalCalls 2 the loop runs
    // from 0 to 3 and returns four records, with 0 it returns two.
    int last = plan.normalCalls + 1;
    for (int i = 0; i <= last; ++i) {
        // Built anew for each call, so nulls do not carry over. A short row leaves the remaining
        // arguments not null and surplus entries are ignored: with two arguments, {-1} becomes
        // {-1, 0}.
        std::vector<sqludf_nullind> indicators(plan.argumentCount, NBX_NOT_NULL);
        if (static_cast<std::size_t>(i) < plan.nullIndicators.size()) {
            const auto& given = plan.nullIndicators[static_cast<std::size_t>(i)];
            for (std::size_t a = 0; a < given.size() && a < indicators.size(); ++a) {
                indicators[a] = given[a];
            }
        }
        sqludf_call_type type = i == 0 ? NBX_FIRST_CALL : i == last ? NBX_FINAL_CALL
                                                                    : NBX_NORMAL_CALL;
        records.push_back(callOnce(frame, indicators, type, i, call));
    }
    return records;
}

NBXCallRecord nbxRunOneCall(NBXCallFrame& frame,
                            const std::vector<sqludf_nullind>& argumentIndicators,
                            const NBXStatementCall& call) {
    // The indicators are passed on as given, so the caller has to supply one for each argument the
    // function reads.
    return callOnce(frame, argumentIndicators, NBX_NORMAL_CALL, 0, call);
}
