// engines/cluster/zel_demo_clustering_engine.cc
#include "engines/cluster/zel_demo_clustering_engine.h"

#include <climits>
#include <memory>

#include "engines/cluster/zel_demo_kernel.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/results/zel_old_result_import.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/results/zel_clustering_result.h"
#include "engines/zel_engine_guard.h"

namespace {

// Scores single rows against a stored demographic clustering model through C entry points, and
// converts an old result file into a new model document. Opening loads the model text into a
// kernel, binds a record feeder to the kernel's compared fields and packs both, with the loaded
// result and one reusable assignment record, into a handle. Each fetch puts a row into those
// fields through the feeder and lets the kernel score them; free ends the handle's life. Feeder
// and kernel share the same field objects, so one handle cannot serve two fetches at once.
constexpr ZELEngineEntry kOpen{"zelDemoClusteringModelOpen", ZEL_KERNEL, nullptr};
constexpr ZELEngineEntry kFetch{"zelDemoClusteringModelFetch", ZEL_KERNEL, nullptr};
constexpr ZELEngineEntry kFree{"zelDemoClusteringModelFree", ZEL_KERNEL, nullptr};

// Owns the pieces while open is still building, so an early return frees whatever exists. Members
// die in reverse order of declaration, which would take the result before the feeder and the
// kernel; the explicit resets in the destructor prevent that.
struct HandleParts {
    std::unique_ptr<ZELDemoClusteringKernel> kernel;
    std::unique_ptr<ZELDSingleRecordFeeder> feeder;
    std::unique_ptr<ZELDClusteringResult> result;
    std::unique_ptr<ZELModelAssignedCluster> record;
    ~HandleParts() {
        // The kernel and the feeder refer to the result's fields.
        feeder.reset();
        kernel.reset();
        result.reset();
    }
};

short open(const void* modelText, long byteLength, ZELLangContext* context, ZELDemoClusteringHandle** out) {
    zelEngineFaultPoint("open");
    HandleParts parts;
    short status = 0;
    parts.kernel = std::make_unique<ZELDemoClusteringKernel>(status, 2);
    // The length is narrowed to unsigned int below. With a 64-bit long and a 32-bit int,
    // 4294967297 would otherwise wrap to 1 and only one byte would be read as the model.
    if (modelText == nullptr || byteLength <= 0 || byteLength > static_cast<long>(UINT_MAX)) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3112);
    }
    ZELDMemData text{static_cast<const char*>(modelText), static_cast<unsigned int>(byteLength), nullptr};
    ZELDClusteringResult* loaded = nullptr;
    status = zelWorseStatus(status, parts.kernel->loadModel(text, context, loaded, 0));
    // Ownership is taken before the status test, so a result handed out along with a negative code
    // is still freed.
    parts.result.reset(loaded);
    if (status < 0) return status;

    const ZELDemoClusteringKernel& kernel = *parts.kernel;
    // A null list counts as 0, which also keeps the loops below from dereferencing it.
    auto size = [](const auto* list) { return list != nullptr ? list->size() : 0L; };
    // The order is categorical, discrete numeric, continuous. With 2 categorical fields, no
    // discrete numeric list and 3 continuous fields, the capacity is 5 and the continuous fields
    // take positions 2 to 4.
    ZELArray<ZELField*> fields(nullptr, size(kernel.categoricalFields) + size(kernel.discreteNumericFields) +
                                            size(kernel.continuousFields));
    for (long i = 0; i < size(kernel.categoricalFields); ++i) fields.addAsLast(kernel.categoricalFields->get(i));
    for (long i = 0; i < size(kernel.discreteNumericFields); ++i) fields.addAsLast(kernel.discreteNumericFields->get(i));
    for (long i = 0; i < size(kernel.continuousFields); ++i) fields.addAsLast(kernel.continuousFields->get(i));
    parts.feeder = std::make_unique<ZELDSingleRecordFeeder>();
    status = zelWorseStatus(status, parts.feeder->setFields(&fields));
    parts.feeder->allValuesAreValid(0);
    if (status < 0) return status;

    parts.record = std::make_unique<ZELModelAssignedCluster>();
    *out = new ZELDemoClusteringHandle{parts.kernel.release(), parts.feeder.release(), parts.result.release(),
                                       parts.record.release()};
    // Only negative codes stop the opening, so a positive one reaches the caller together with a
    // filled handle.
    return status;
}

}  // namespace

extern "C" short zelDemoClusteringModelOpen(const void* modelText, long byteLength, int, const char*,
                                            ZELLangContext* context, ZELDemoClusteringHandle** handle) {
    return zelEngineGuard(kOpen, [&]() -> short {
        if (handle == nullptr) return -2;
        *handle = nullptr;
        return open(modelText, byteLength, context, handle);
    });
}

extern "C" short zelDemoClusteringModelFetch(ZELDemoClusteringHandle* handle, const char* rowString,
                                             ZELModelAssignedCluster** result) {
    // Cleared ahead of the checks, so a null handle or a rejected row leaves no pointer from an
    // earlier fetch behind.
    if (result != nullptr) *result = nullptr;
    return zelEngineGuard(kFetch, [&]() -> short {
        if (handle == nullptr) return -2;
        zelEngineFaultPoint("fetch");
        short status = handle->feeder->setRecordValues(rowString);
        if (status < 0) return status;
        status = zelWorseStatus(status, handle->kernel->scoreRecord(*handle->lastAssignment));
        // The record stays the handle's: the next fetch scores into the same object, and free
        // deletes it. It is handed out whatever code scoring gave, so the caller must look at the
        // status first.
        if (result != nullptr) *result = handle->lastAssignment;
        return status;
    });
}

// The handle holds plain pointers, so the order kept by HandleParts is repeated here by hand; a
// new member that refers to the result's fields has to go before the result in both places.
extern "C" short zelDemoClusteringModelFree(ZELDemoClusteringHandle* handle) {
    return zelEngineGuard(kFree, [&]() -> short {
        if (handle == nullptr) return -2;
        // The kernel and the feeder hold the result's fields: it goes last.
        delete handle->lastAssignment;
        delete handle->kernel;
        delete handle->feeder;
        delete handle->result;
        delete handle;
        return 0;
    });
}

extern "C" short zelDemoClusteringImportResultFile(const char* resultFile, const char* outputPath) {
    constexpr ZELEngineEntry kImport{"zelDemoClusteringImportResultFile", ZEL_KERNEL, nullptr};
    return zelEngineGuard(kImport, [&]() -> short {
        short status = 0;
        auto kernel = std::make_unique<ZELDemoClusteringKernel>(status, 2);
        if (status < 0) return status;
        ZELDClusteringResult* loaded = nullptr;
        status = zelWorseStatus(status, kernel->loadResultFile(resultFile, loaded, 1));
        std::unique_ptr<ZELDClusteringResult> owned(loaded);
        zelEngineFaultPoint("convert");
        // After a failed load the conversion is skipped and the negative code is returned as it
        // is.
        if (status >= 0) {
            status = zelWorseStatus(
                status, zelConvertOldResult(
                            resultFile, outputPath, [&](const char* path) { return kernel->writePMMLFile(path); },
                            [](const std::string& document) {
                                // Reopens the converted text through the public open and free
                                // functions, with a kernel of its own, not the one that wrote the
                                // document.
                                return zelOpenConvertedDocument<ZELDemoClusteringHandle>(
                                    document, zelDemoClusteringModelOpen, zelDemoClusteringModelFree);
                            }));
        }
        // The kernel refers to the loaded result's fields: it goes first.
        kernel.reset();
        return status;
    });
}
