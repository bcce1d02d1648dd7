// clusterconv InputFile OutputFile
//
// Converts an old demographic clustering result file into a PMML
// ClusteringModel file that the clustering libraries import. The output is
// written whole or not at all (the engine's import replaces the file only
// after the model is complete); a model that the engine would not open (a
// text or number of the old file that the document cannot carry) is
// refused with the message that names the file and line, and no file stays
// at the output path.
//
// Exit status: 0 when the conversion succeeded or only warned (an old result
// version, for instance); 2 for a wrong number of arguments (the usage line
// goes to standard error and no file is touched) or a conversion that
// failed. The engine's numbered messages go to standard error.
#include <cstdio>

#include "engines/cluster/zel_demo_clustering_engine.h"
#include "kernel/foundation/zel_msg.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "clusterconv";
        std::fprintf(stderr, "Usage: %s InputFile OutputFile\n", program);
        return 2;
    }
    // Default bundle, messages to standard error, no trace. A failure here
    // has been reported and messaging still works, so the conversion runs.
    (void)ZELMsg::init(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    const short status = zelDemoClusteringImportResultFile(argv[1], argv[2]);
    return status == 0 || status == 1 ? 0 : 2;
}
