// A demographic clustering run from a parameter file in a scratch directory:
// the file is made of settings a test changes, over a flat data file of line
// records (a small colour/size/count file, or the Iris data), with the run's
// messages, status and temporary files in the directory.
#ifndef ZEL_DEMO_TRAINING_RUN_H
#define ZEL_DEMO_TRAINING_RUN_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "tests/kernel/params/zel_param_file_test.h"

namespace demotraining {

// The whole file as bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    // Binary mode keeps line ends as they are in the file. If the open fails, inserting the stream
    // buffer puts nothing into the text, so the result is the same empty string as for an empty
    // file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Numbers such as accuracy and maxClusters are held as text and copied into the parameter file
// unchanged, so a test can choose their exact spelling, for instance "1.0", or a line of two
// numbers such as "1 4" for weightingFlags. The default fields and recordLength describe the
// records of smallData(); a test with another layout has to change them together.
struct DemoSettings {
    std::string useMode = "training";
    std::string options;            // one line of the options text, or none
    bool workingDirectory = false;  // a working directory (lookaside buffer)
    std::string accuracy = "2";
    std::string threshold = "0.5";
    std::string maxClusters = "3";
    std::string maxPasses = "3";
    std::string outlier = "as-valid-values";
    std::string inputResult;        // input-result-file, or none
    std::vector<std::string> active = {"colour", "size", "count"};
    std::vector<std::string> supplementary;
    // Written one per line after their count, in the order of the active fields. An empty string
    // still takes its line, which keeps the entries after it lined up with their fields.
    std::vector<std::string> vmps;  // one line per active field ("" none)
    std::string weightingFlags = "0";
    std::string distanceUnits = "0";
    std::string widthUnits = "0";
    // The name goes on one line of the parameter file and the kind with the columns on the next.
    // Columns count from 1 and include both ends: in "red   1.0 1" the size 1.0 stands in columns
    // 7 to 9.
    struct Field {
        std::string name, kind;
        int from, to;
    };
    std::vector<Field> fields = {{"colour", "cat", 1, 5}, {"size", "cont", 7, 9}, {"count", "discr-num", 11, 11}};
    // Eleven data columns plus the newline, which counts as part of the record.
    int recordLength = 12;
};

// Four records of the small layout.
inline const char* smallData() { return "red   1.0 1\nblue  2.0 2\ngreen 3.0 3\nred   1.5 1\n"; }

// The Iris layout of tests/data/tree/iris.dat.
inline DemoSettings irisSettings() {
    // Settings not assigned here keep the defaults of the small layout, such as 3 clusters and 3
    // passes. Species is supplementary and so left out of the active list, which has to name
    // fields of this layout because the default names do not occur in it.
    DemoSettings s;
    s.fields = {{"sepal_length", "cont", 1, 3},
                {"sepal_width", "cont", 5, 7},
                {"petal_length", "cont", 9, 11},
                {"petal_width", "cont", 13, 15},
                {"species", "cat", 17, 31}};
    s.active = {"sepal_length", "sepal_width", "petal_length", "petal_width"};
    s.supplementary = {"species"};
    s.recordLength = 40;
    return s;
}

// Holds what belongs to the network; record length, fields, active and supplementary names come
// from the DemoSettings passed beside it. The default map of 1 row and 3 columns has 3 nodes, the
// same number as maxClusters.
struct KohonenSettings {
    std::string useMode = "training";
    std::string options;
    std::string maxClusters = "3";
    std::string maxPasses = "20";
    std::string rows = "1";
    std::string columns = "3";
    std::string normalize = "1";
    std::string inputResult;
    int traceLevel = 1;
    bool output = false;   // an output section (out.dat) with the first active field
};

// Put the data in place with writeData() or useIris(), then call write() or writeKohonen(), then
// read(). The log, trace and status readers look at files whose names those parameter files give,
// so they belong after the run.
class DemoRun {
public:
    DemoRun() { std::filesystem::create_directory(file("tmp")); }
    // The body runs before the members are destroyed, so the message system is shut down while the
    // scratch directory object still exists. The trace level is static and would otherwise carry
    // over into the next test of the process.
    ~DemoRun() {
        ZELMsg::exit();
        ZELMsg::cvTraceLevel.store(0);
    }
    // args holds a pointer into path's own buffer; a copied object would keep pointing into the
    // object it was copied from.
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    std::string file(const std::string& name) const { return scratch.file(name); }
    std::string dataFile() const { return file("data.dat"); }
    void writeData(const std::string& lines) const { scratch.write("data.dat", lines); }
    // The directory macro has to be a string literal, since it is joined to the file name at
    // compile time. Overwriting lets this replace data written earlier, where copy_file would
    // otherwise throw.
    void useIris() const {
        std::filesystem::copy_file(ZEL_TEST_DATA_DIR "/tree/iris.dat", dataFile(),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void write(const DemoSettings& s) {
        std::ostringstream p;
        p << "Version 6.0\nsettings-name demo run\nalgorithm demo-clustering\n"
          << "message-file " << file("msg.txt") << "\nlast-message-file " << file("last.txt")
          << "\ntrace-file " << file("trace.txt") << "\ntrace-level 2\nstatus-file " << file("status.txt")
          << "\ntemp-directory " << file("tmp") << "\n";
        // Shares the temporary directory that the constructor has created, so no second directory
        // is needed.
        if (s.workingDirectory) p << "working-directory " << file("tmp") << "\n";
        if (!s.options.empty()) p << "options\n0\n" << s.options << "\n";
        p << "result-type 10\n";
        p << "data-source\nsource\ndatatype TZXFILE datafiles 1\n" << dataFile() << "\nrecllen "
          << s.recordLength << " datafields " << s.fields.size() << "\n";
        // Gives two lines per field, for example "size" and then "cont single 1 7 9". The
        // datafields count just before comes from the same vector and so agrees with these lines.
        for (const auto& f : s.fields) p << f.name << "\n" << f.kind << " single 1 " << f.from << " " << f.to << "\n";
        p << "computed-fields 0\nrecord-filter-disjunctions 0\n";
        p << "use-mode " << s.useMode << "\nactive-fields " << s.active.size() << "\n";
        for (const auto& a : s.active) p << a << "\n";
        p << "supplementary-fields " << s.supplementary.size() << "\n";
        for (const auto& a : s.supplementary) p << a << "\n";
        p << "output-fields 0\ncluster-output-field cluster\nscore-output-field score\n"
          << "max-number-of-clusters " << s.maxClusters << "\nmax-number-of-passes " << s.maxPasses
          << "\noutlier-treatment " << s.outlier << "\nresult-file " << file("run.res") << "\n";
        if (!s.inputResult.empty()) p << "input-result-file " << s.inputResult << "\n";
        p << "accuracy " << s.accuracy << "\nsimilarity-threshold " << s.threshold << "\nweighting-flags "
          << s.weightingFlags << "\ndistance-units " << s.distanceUnits << "\nwidth-units " << s.widthUnits
          << "\nsimilarity-matrix-vmps " << s.vmps.size() << "\n";
        for (const auto& v : s.vmps) p << v << "\n";
        p << "similarity-functions 0\n";
        scratch.write("run.par", p.str());
        path = file("run.par");
        // Built after path has its new value, because assigning to the string may move its buffer
        // and leave an older pointer dangling. The closing nullptr follows the convention of argv.
        args = {const_cast<char*>("prog"), path.data(), nullptr};
    }
    // A "neural-clustering" file over a layout (the Iris one by default);
    // the layout's supplementary fields are used as they are.
    void writeKohonen(const KohonenSettings& k, const DemoSettings& s = irisSettings()) {
        // From the layout s this takes the record length, the fields and the active and
        // supplementary names. Its cluster, pass and outlier settings are ignored in favour of k
        // or fixed text.
        std::ostringstream p;
        p << "Version 6.0\nsettings-name kohonen run\nalgorithm neural-clustering\n"
          << "message-file " << file("msg.txt") << "\nlast-message-file " << file("last.txt")
          << "\ntrace-file " << file("trace.txt") << "\ntrace-level " << k.traceLevel << "\nstatus-file "
          << file("status.txt") << "\ntemp-directory " << file("tmp") << "\n";
        if (!k.options.empty()) p << "options\n0\n" << k.options << "\n";
        p << "result-type 13\n";
        p << "data-source\nsource\ndatatype TZXFILE datafiles 1\n" << dataFile() << "\nrecllen "
          << s.recordLength << " datafields " << s.fields.size() << "\n";
        for (const auto& f : s.fields) p << f.name << "\n" << f.kind << " single 1 " << f.from << " " << f.to << "\n";
        p << "computed-fields 0\nrecord-filter-disjunctions 0\n";
        // The same flag decides the output-fields count and the field name further down, so that
        // section, count and name appear together or not at all.
        if (k.output) {
            p << "output\nscored\ndatatype TZXFILE\noutput-parameter-file " << file("out.par") << "\n"
              << file("out.dat") << "\n";
        }
        p << "use-mode " << k.useMode << "\nactive-fields " << s.active.size() << "\n";
        for (const auto& a : s.active) p << a << "\n";
        p << "supplementary-fields " << s.supplementary.size() << "\n";
        for (const auto& a : s.supplementary) p << a << "\n";
        p << "output-fields " << (k.output ? 1 : 0) << "\n";
        // Needs a layout with at least one active field, since front() of an empty vector is
        // undefined.
        if (k.output) p << s.active.front() << "\n";
        p << "cluster-output-field cluster\nscore-output-field score\nconfidence-field confidence\n"
          << "second-cluster-field second\nsecond-score-field score2\n"
          << "max-number-of-clusters " << k.maxClusters << "\nmax-number-of-passes " << k.maxPasses
          << "\noutlier-treatment as-valid-values\nresult-file " << file("kmap.res") << "\n";
        if (!k.inputResult.empty()) p << "input-result-file " << k.inputResult << "\n";
        p << "normalize-data " << k.normalize << "\nnetwork-model kohonen-map\nnb-network-rows " << k.rows
          << "\nnb-network-columns " << k.columns << "\n";
        scratch.write("run.par", p.str());
        path = file("run.par");
        args = {const_cast<char*>("prog"), path.data(), nullptr};
    }
    // Counts the program name and the path, not the nullptr that ends args.
    long argc() const { return 2; }
    char** argv() { return args.data(); }
    // Serves both kinds of file, as the algorithm line stands in the file itself. Before write()
    // or writeKohonen() args is empty, and argv() would not match the count of 2.
    short read() { return ZELDemoClusteringParameters::readParameterFile(argc(), argv(), nullptr); }

    std::vector<long> messages() const { return logNumbers(file("msg.txt")); }
    std::string trace() const { return readFile(file("trace.txt")); }
    std::string status() const { return readFile(file("status.txt")); }

private:
    ScratchDir scratch;
    std::string path;
    std::vector<char*> args;
};

}  // namespace demotraining

#endif
