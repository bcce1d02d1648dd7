// platform/nbx/nbx_driver.h
// Runs NBX functions as the database would, all on the calling thread, and
// checks what they write.
//
// A frame holds the buffers of one function's calls: the text result, the
// value result, the SQLSTATE, the message text and the scratchpad, each
// followed by guard bytes, and the database information record. Before every
// call the driver writes "00000" into the SQLSTATE, empties the message text,
// fills the text result with a non-zero pattern, prepares the value result
// (length = capacity) and sets the result's null indicator to -2 (neither
// null nor not null), so that a function that leaves it unset is seen.
// After every call it records what the function wrote and names, in `fault`,
// every guard that was overwritten, an SQLSTATE that is not five characters
// and a terminator, and a message text without its terminator.
#ifndef NBX_DRIVER_H
#define NBX_DRIVER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/nbx/nbx_host.h"
#include "platform/nbx/nbx_udf.h"

class NBX_RDS_EXPORT NBXCallFrame {
public:
    // resultSize: bytes of the text result, the terminator included (for
    // example NBX_APPLY_RESULT_SIZE); also the capacity of the value result.
    // scratchpadLength: the declared size of the scratchpad's data area.
    explicit NBXCallFrame(std::size_t resultSize = NBX_APPLY_RESULT_SIZE,
                          std::size_t scratchpadLength = NBX_SCRATCHPAD_CAPACITY);
    NBXCallFrame(const NBXCallFrame&) = delete;
    NBXCallFrame& operator=(const NBXCallFrame&) = delete;
    ~NBXCallFrame();

    char* result() { return textResult; }
    std::size_t resultSize() const { return textResultSize; }
    sqludf_lob* lobResult() { return valueResult.get(); }
    NBXLobValue& lobResultValue() { return valueResult; }
    char* sqlstate() { return sqlstateBuffer; }
    char* message() { return messageBuffer; }
    sqludf_scratchpad* scratchpad() { return pad; }
    sqludf_dbinfo* dbinfo() { return &info; }
    sqludf_nullind resultIndicator = 0;
    // Writes the function's and the specific name's buffers too.
    const char* functionName = "NBXTEST.FUNCTION";
    const char* specificName = "NBXTEST.SPECIFIC";

    // Sets the database's code pages (the record starts with 1208, 0, 1208).
    void setCodePages(int32_t sbcs, int32_t dbcs, int32_t comp);
    // Zero-fills the scratchpad's data area (the driver does it once per
    // statement) and sets its declared length.
    void zeroScratchpad();
    // The buffers as the database hands them to a call.
    void prepareCall();
    // Overwritten guards and malformed buffers, or empty.
    std::string check() const;

private:
    std::size_t textResultSize;
    std::size_t padLength;
    std::unique_ptr<unsigned char[]> storage;   // every buffer with its guards
    char* textResult;
    char* sqlstateBuffer;
    char* messageBuffer;
    sqludf_scratchpad* pad;
    NBXLobValue valueResult;
    sqludf_dbinfo info;
};

// What one call wrote.
struct NBXCallRecord {
    sqludf_call_type callType = NBX_NORMAL_CALL;
    std::string sqlstate;
    std::string message;
    sqludf_nullind resultIndicator = 0;
    std::string result;   // the text result up to its terminator
    std::string fault;    // NBXCallFrame::check after the call
};

// A function call: the frame, the null indicators of the SQL arguments for
// this call, the call type and the call's index (0 first, 1..N normal calls,
// N + 1 final).
using NBXStatementCall =
    std::function<void(NBXCallFrame& frame, const sqludf_nullind* argumentIndicators,
                       sqludf_call_type callType, int callIndex)>;

struct NBXStatementPlan {
    int normalCalls = 0;
    std::size_t argumentCount = 2;
    // Null indicators per call index; a call without an entry gets all 0.
    std::vector<std::vector<sqludf_nullind>> nullIndicators;
};

// Runs a statement: zero-fills the scratchpad once, then the first call, the
// normal calls and the final call with the same scratchpad. One record per
// call, in order.
NBX_RDS_EXPORT std::vector<NBXCallRecord> nbxRunStatement(NBXCallFrame& frame,
                                                          const NBXStatementPlan& plan,
                                                          const NBXStatementCall& call);

// Runs a function without scratchpad (getter, import, name, type) once, with
// the same preparation and checks; the call type passed is NBX_NORMAL_CALL.
NBX_RDS_EXPORT NBXCallRecord nbxRunOneCall(NBXCallFrame& frame,
                                           const std::vector<sqludf_nullind>& argumentIndicators,
                                           const NBXStatementCall& call);

#endif
