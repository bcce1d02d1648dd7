// kernel/results/zel_pmml_texts.h
// Model readers take names and categories from a PMML document into the
// code page of the document's language context (the thread's default code
// page when it names none). A text that has no form there would become
// substitution characters: two categories could merge, and one model would
// give different value indexes on threads of different code pages. Readers
// therefore check the document first and refuse what cannot be read
// without loss.
#ifndef ZEL_PMML_TEXTS_H
#define ZEL_PMML_TEXTS_H

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_export.h"

// Checks every text a model reader takes: the name of DataField,
// MiningField, Cluster and Partition elements, the value of Value, the
// field of UnivariateStats, PartitionFieldStats and ClusteringField, the
// modelName of ClusteringModel and RBFModel, and the name and parentName of
// Region. 0, or -2 after message 2517
// (error, component 0; arguments: the element, the attribute, the code page)
// for the first one that does not convert without substitution.
// The converter's callbacks are restored; it stays the calling thread's.
ZEL_EXPORT short zelCheckPMMLTexts(const ZELDOMDocument& doc);

// The same check for the text content of an element (the items of a string
// Array); the message names the element given and "content".
ZEL_EXPORT short zelCheckPMMLContent(const ZELDOMDocument& doc, const DOM_Node& node, const char* element);

#endif
