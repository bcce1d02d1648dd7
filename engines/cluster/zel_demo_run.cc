// engines/cluster/zel_demo_run.cc
// The demographic clustering training run (see the header).
#include "engines/cluster/zel_demo_run.h"

#include <memory>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "engines/zel_engine_guard.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/params/zel_clustering_parameters.h"

namespace {

// Runs one training from parameter file to PMML result, under the engine guard. The exported entry
// calls runOnce, which builds the kernel and hands it to runPasses; that calls the pass function
// until the kernel reports convergence or the limit is reached. The kernel is the state these
// functions share: passNumber, the current input and the cluster lists. Step statuses are merged
// with zelWorseStatus, so a warning lets the run go on while a negative status ends it.
const char* const kBuildStamp = "zel demographic clustering 2026-12-18 00:00";

short runPasses(ZELDemoClusteringKernel& kernel) {
    short status = 0;
    long pass = 0;
    while (pass < kernel.maxNumberOfPasses) {
        ++pass;
        // Has to be set before the pass: the pass function and scoreClusters branch on it, and a
        // value of 0 would switch placement off.
        kernel.passNumber = pass;
        kernel.statusPhase = 3050;
        ZELMsg::updateStatusPhase(kernel.statusPhase, pass, 0.0);
        const short step = zelDemoClusteringPass(kernel);
        status = zelWorseStatus(status, step);
        if (step < 0) return status;
        double sumA = 0.0, sumB = 0.0, ratio = 0.0;
        kernel.computeGlobalQuality(sumA, sumB, ratio);
        kernel.statusQuality = kernel.globalCondorcetValue;
        ZELMsg::updateStatusIteration(pass, static_cast<double>(pass) / static_cast<double>(kernel.maxNumberOfPasses));
        ZELMsg::updateStatusQuality(kernel.statusQualityMeasure, kernel.statusQuality);
        if (kernel.hasConverged()) break;
    }
    // The PMML names the passes run (passNumber - 1).
    kernel.passNumber = pass + 1;
    return status;
}

short runOnce(int argc, const char* const* argv) {
    short status = ZELDemoClusteringParameters::readParameterFile(argc, const_cast<char**>(argv), kBuildStamp);
    if (status < 0) return status;
    zelEngineFaultPoint("run");
    short step = 0;
    auto kernel = std::make_unique<ZELDemoClusteringKernel>(step);
    status = zelWorseStatus(status, step);
    // The constructor reports through step, so a kernel object exists even after a failed set-up
    // and must not be used before this test.
    if (step < 0) return status;
    if (kernel->mode == 0) {
        step = runPasses(*kernel);
        status = zelWorseStatus(status, step);
        if (step < 0) return status;
        kernel->resultType = ZELMiningParameters::getResultType();
        kernel->resultName = const_cast<char*>(ZELMiningParameters::getSettingsName());
        kernel->computeClusterSimilarities();
        status = zelWorseStatus(status, kernel->writePMMLFile(ZELClusteringParameters::pcvResultFile));
    }
    if (kernel->currentInput != nullptr) kernel->currentInput->close();
    return status;
}

}  // namespace

short zelDemoClusteringPass(ZELDemoClusteringKernel& kernel) {
    ZELDataInput* input = kernel.currentInput;
    if (input == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3103);
    const bool fresh = kernel.mode == 0 && kernel.scoringVariant != 2;
    if (fresh) {
        // A pass that returned early may have left its unfinished list here.
        zeldemo::deleteEach(kernel.newClusters);
        // One empty cluster per existing one, at the same position, so that an index found by
        // scoring against clusters also addresses its successor in newClusters.
        kernel.newClusters = new ZELArray<ZELDemoCluster*>(nullptr, kernel.clusters->size());
        for (long i = 0; i < kernel.clusters->size(); ++i) {
            short status = 0;
            auto cluster = std::make_unique<ZELDemoCluster>(
                status, kernel.continuousFields, kernel.discreteNumericFields, kernel.categoricalFields,
                kernel.suppContinuousFields, kernel.suppDiscreteNumericFields, kernel.suppCategoricalFields,
                kernel.continuousDistanceUnits, kernel.discreteDistanceUnits, &kernel);
            if (status < 0) return status;
            kernel.newClusters->addAsLast(cluster.release());
        }
    }
    for (long i = 0; i < kernel.clusters->size(); ++i) kernel.clusters->get(i)->startPass();
    short status = 0;
    if (kernel.passNumber <= 1) {
        // A buffer registered after the statistics passes starts writing
        // at the next rewind: the first pass starts with one.
        status = input->rewind();
        if (status < 0) return status;
    }
    while (input->getNextRecord() == 1) {
        int newCluster = 0;
        // A result of 1 means that the record found no cluster; the pass goes on with the next
        // record.
        const short placed = kernel.scoreClusters(1, &newCluster);
        if (placed < 0) return placed;
    }
    // The loop also ends on a read error, so the state tells that from the end of the data.
    if (input->getState() == ZEL_STATE_ERROR) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3102);
    status = zelWorseStatus(status, input->rewind());
    if (fresh) {
        // The clusters of this pass replace those it was scored against.
        zeldemo::deleteEach(kernel.clusters);
        kernel.clusters = kernel.newClusters;
        // Ownership has moved to clusters; a pointer left here would have the next pass delete the
        // live clusters.
        kernel.newClusters = nullptr;
    }
    // A warning from the rewind is dropped: 1 becomes 0.
    return status < 0 ? status : short(0);
}

extern "C" short zelDemoClusteringRun(int argc, const char* const* argv) {
    static constexpr ZELEngineEntry kRun{"zelDemoClusteringRun", ZEL_KERNEL, nullptr};
    return zelEngineGuard(kRun, [&] { return runOnce(argc, argv); });
}
