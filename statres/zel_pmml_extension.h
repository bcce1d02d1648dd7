// statres/zel_pmml_extension.h
// Reading helpers of the statistics PMML extensions (X-anovaTable,
// X-StatTable). Failures report 7500 (error, component Kernel) with the
// missing element's or attribute's name and return -2.
#ifndef ZEL_PMML_EXTENSION_H
#define ZEL_PMML_EXTENSION_H

#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_string.h"

class ZELDOMDocument;

// Reports 7500 with the name; returns its status.
short zelPMMLExtensionMissing(const char* name);

// The attribute as a real in the C convention; 7500 with the attribute's
// name when it is absent or not a number (value unchanged then).
short zelPMMLExtensionReal(const ZELDOMDocument& document, const DOM_Node& element,
                           const char* name, double& value);

// The text of the element's first child when that is a text node, else the
// empty text; leading and trailing blanks removed.
ZELString zelPMMLExtensionCellText(const ZELDOMDocument& document, const DOM_Node& element);

#endif
