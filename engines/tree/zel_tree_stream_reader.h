// engines/tree/zel_tree_stream_reader.h
// The quick road of opening a tree model: one streaming parse keeps only the
// elements and attributes that the model reader looks at (data and mining
// fields, the Application, the TreeModel's Nodes with their distributions
// and predicates), and the model reader (zel_tree_model_reader.h) reads the
// classifier from them, in the same steps as from the DOM.
//
// The quick road reports nothing. It takes only documents that it reads
// exactly as the DOM road reads them: a document whose DOCTYPE has an
// internal subset or names an external DTD (a bare <!DOCTYPE PMML> declares
// nothing, and the stream reads it as the DOM does), one with an entity
// reference, one with any parse error, one in generic predicate mode whose
// attributes repeat a name, and one that the reader refuses, is declined;
// the caller then opens the document through the DOM, which gives its
// results and messages. In generic predicate mode the predicates are
// compiled into the classifier's program as the nodes are read.
#ifndef ZEL_TREE_STREAM_READER_H
#define ZEL_TREE_STREAM_READER_H

#include <cstdint>
#include <memory>

#include "engines/tree/zel_tree_classifier.h"
#include "kernel/foundation/zel_dom_document.h"

class TreeStreamDocument;

// The kept elements of one document; built by parse, used by read, then
// dropped.
class TreeStreamModel {
public:
    TreeStreamModel();
    ~TreeStreamModel();
    TreeStreamModel(const TreeStreamModel&) = delete;
    TreeStreamModel& operator=(const TreeStreamModel&) = delete;

    // Parses the block without reports: true when the document parsed
    // without any error and holds nothing that the quick road declines.
    bool parse(const ZELDMemData& data, const ZELLangContext& context);
    // Reads the model into a fresh classifier: true when read, then exactly
    // as readPMML would read it (predicates compiled, prepareScoring done,
    // confidenceFlag cleared when a Node lacks a distribution). False:
    // declined, with no message; the classifier is then to be dropped.
    bool read(TreeClassifier& classifier, int32_t* confidenceFlag);

    // Kept elements (tests).
    long elementCount() const;

private:
    std::unique_ptr<TreeStreamDocument> document;
};

#endif
