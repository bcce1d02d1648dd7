// oracle/zel_ora_lob.cc
// Large-object access of the Oracle layer.
#include "oracle/zel_ora_lob.h"

#include <limits>
#include <memory>
#include <new>

#include "kernel/data/zel_row_string.h"
#include "stored/zel_stored_model.h"

namespace {

// Reads, creates and writes OCI large objects, and checks or trims the bytes and text that come
// out of them. OCI_SUCCESS_WITH_INFO counts as success in failed. zelGetLob and zelCreateLob hand
// out their buffer or locator only once all steps have succeeded, and it stays null before that.
// zelCreateLob comes before zelWriteLob, which returns the plain OCI status for its caller to
// judge.
bool failed(OCIStatus status) { return status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO; }

}  // namespace

OCIStatus zelGetLob(const ocictx& handles, OCILobLocator* locator, char*& buffer,
                    uint64_t& length, int mode) {
    buffer = nullptr;
    const uint64_t cap = length;
    OCILen total = 0;
    OCIStatus status = OCILobGetLength(handles.svc, handles.err, locator, &total);
    if (failed(status)) {
        length = 0;
        return status;
    }
    uint64_t units = total;
    // The incoming length limits the read: with 100 and a LOB of 250 units, 100 are read; with 0,
    // all 250.
    if (cap != 0 && units >= cap) units = cap;
    // OCI counts a CLOB in characters, so each gets four bytes: 10 characters make room for 40.
    const uint64_t room = mode == ZEL_LOB_CHARACTER ? 4 * units : units;
    if (room > std::numeric_limits<size_t>::max() - 2) throw std::bad_alloc();
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(room) + 2]);
    OCILen amount = 0;
    if (units != 0) {
        amount = static_cast<OCILen>(units);
        const OCILen bufferLength = room > std::numeric_limits<OCILen>::max()
                                        ? std::numeric_limits<OCILen>::max()
                                        : static_cast<OCILen>(room);
        status = OCILobRead(handles.svc, handles.err, locator, &amount, 1, bytes.get(),
                            bufferLength, nullptr, nullptr, 0, OCI_CS_IMPLICIT);
        if (failed(status)) {
            // The caller gets the amount OCI reported but no buffer; bytes frees itself.
            length = amount;
            return status;
        }
        if (amount > room) amount = static_cast<OCILen>(room);   // never past the buffer
    }
    // Two zeros end UTF-16 text as well as single-byte text. An empty LOB gives a buffer of just
    // these two.
    bytes[amount] = '\0';
    bytes[amount + 1] = '\0';
    buffer = bytes.release();
    length = amount;
    return OCI_SUCCESS;
}

OCIStatus zelCreateLob(const ocictx& handles, OCILobLocator*& locator, uint8_t kind) {
    locator = nullptr;
    void* descriptor = nullptr;
    OCIStatus status = OCIDescriptorAlloc(handles.env, &descriptor, OCI_DTYPE_LOB, 0, nullptr);
    if (failed(status)) return status;
    auto* made = static_cast<OCILobLocator*>(descriptor);
    // The session duration lets the temporary LOB outlive the call that returns it.
    status = OCILobCreateTemporary(handles.svc, handles.err, made, 0, OCI_CS_IMPLICIT, kind, true,
                                   OCI_DURATION_SESSION);
    if (failed(status)) {
        OCIDescriptorFree(made, OCI_DTYPE_LOB);
        return status;
    }
    locator = made;
    return OCI_SUCCESS;
}

OCIStatus zelWriteLob(const ocictx& handles, OCILobLocator* locator, const char* buffer,
                      uint32_t length) {
    OCILen amount = length;
    // OCI offsets start at 1, so this writes from the beginning, in one piece.
    return OCILobWrite(handles.svc, handles.err, locator, &amount, 1, buffer, length,
                       OCI_ONE_PIECE, nullptr, nullptr, 0, OCI_CS_IMPLICIT);
}

bool modelHeaderIsOk(const unsigned char* model, size_t length) {
    ZELStoredModelView view;
    return zelReadStoredModel(model, length, view) == 0;
}

void zelRemoveRowTag(char*& text, long& length) {
    long inner = 0;
    char* pruned = zelRecordPruneRowTags(text, &inner);
    // With no pruned text, or an empty one, text and length stay as they were.
    if (pruned != nullptr && inner > 0) {
        text = pruned;
        length = inner;
    }
}
