// engines/cluster/kohonen/zel_segmentation_agent.cc
#include "engines/cluster/kohonen/zel_segmentation_agent.h"

// Registers normalizeData with the base agent on construction; on destruction it releases filters,
// model and supplementary list before the contained objects.
SegmentationAgent::SegmentationAgent(const IString& name)
    : ZELNeuralAgent(name), normalizeData(IString("normalizeData"), 1, 0, 1, 0, 0, 0) {
    (void)registerParameter(&normalizeData);
}

SegmentationAgent::~SegmentationAgent() {
    deleteFilters();
    delete model;
    model = nullptr;
    delete supplementaryFields;
    supplementaryFields = nullptr;
    stringBuffer = IString();
    // Runs after the filters and model are gone.
    deleteTVKObjects();
}
