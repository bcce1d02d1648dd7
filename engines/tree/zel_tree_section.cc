// engines/tree/zel_tree_section.cc
#include "engines/tree/zel_tree_section.h"

#include <memory>
#include <string>

#include "engines/tree/zel_tree_files.h"
#include "engines/tree/zel_tree_text.h"
#include "kernel/foundation/zel_text_lines.h"

namespace {

// Writes a tree as text: a header, the attributes the tree refers to, then the nodes from the root
// down. An attribute with a value dictionary lists its names in code order, so a name's position
// gives its code; the others give their range and mean.
void writeAttributeBlock(const TreeAttribute& attribute, std::ostream& out) {
    out << attribute.name.c_str() << zelEndLine << attribute.featureType << ' ';
    if (const ValueDictionary* values = valueDictionaryOf(&attribute)) {
        out << values->entryCount() << zelEndLine;
        std::unique_ptr<std::string[]> names = values->namesByIndex();
        for (int code = 0; code < values->entryCount(); ++code) out << names[code] << zelEndLine;
        return;
    }
    double mean = attribute.count > 0 ? attribute.sum / attribute.count : 0.0;
    out << attribute.maximum << ' ' << attribute.minimum << ' ' << mean << zelEndLine;
}

}  // namespace

void writeTreeSection(TreeClassifier& classifier, int argc, const char* const* argv, const char* title,
                      std::ostream& out) {
    // This must come before the first number is written and live until the root has been written,
    // so that the whole section uses one number format.
    ClassicLocaleScope classic(out);
    int mode = classifier.state().useMode;
    int features = classifier.featureCount + 1;
    out << zelEndLine << (title != nullptr ? title : "") << zelEndLine;
    writeRunBanner(argc, argv, out);
    out << "mode " << mode << zelEndLine;
    out << "classes " << classifier.classCount << " features " << features << zelEndLine;
    // Null attributes get no block, though the feature count in the header still includes them.
    for (int i = 0; i < features && i < classifier.attributes.size(); ++i)
        if (classifier.attributes[i] != nullptr) writeAttributeBlock(*classifier.attributes[i], out);
    out << zelEndLine;
    if (classifier.root) classifier.root->writeTree(classifier.attributes, mode, out);
}
