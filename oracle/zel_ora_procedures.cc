// oracle/zel_ora_procedures.cc
// The procedures of the Oracle scoring libraries over their workers.
#include "oracle/zel_ora_procedures.h"

#include "oracle/zel_ora_apply.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_header.h"
#include "oracle/zel_ora_import.h"
#include "platform/oci/oci_procedures.h"

namespace {

// Runs a worker at the layer's boundary (zelOraBoundary); after an
// exception the result is NULL.
template <class Result, class Body>
Result guarded(OCIExtProcContext* context, const char* sqlFunctionName, OCIInd* returnInd,
               int* returnLength, Body&& body) noexcept {
    // Result has to be a pointer type, since null is both the starting value and the answer after
    // an exception. The lambda stores the worker's value here, and it is returned only when
    // zelOraBoundary gives true.
    Result result = nullptr;
    if (zelOraBoundary(context, sqlFunctionName, [&] { result = body(); })) return result;
    // The worker may have set the indicator to "not null" before it threw, so it is overwritten
    // here; -1 is OCI's null indicator. The pointer itself is null for `apply`, which has no
    // indicator parameter.
    if (returnInd != nullptr) *returnInd = -1;
    // Only the procedures that return text have a length to reset; the import procedures, the
    // number getters and `apply` pass null here.
    if (returnLength != nullptr) *returnLength = 0;
    return nullptr;
}

}  // namespace

extern "C" {

// The parameter names used in the body (context, fileName, returnInd and so on) come from
// ZEL_ORA_IMPORT_FILE in the header, so renaming one there breaks this macro. #name is joined to
// the literal before it: impClusFileE gives "DM_impClusFileE", used both for the boundary and for
// the worker. The family is fixed per procedure and is not taken from the input.
#define ZEL_IMPORT_FILE_BODY(name, family)                                                     \
    ZEL_ORA_IMPORT_FILE(name) {                                                                \
        return guarded<OCILobLocator*>(context, "DM_" #name, returnInd, nullptr, [&] {         \
            return zelOracleImportModelFromFile(context, family, "DM_" #name, fileName,        \
                                                fileNameLength, fileNameInd, encoding,         \
                                                encodingLength, encodingInd, returnInd);       \
        });                                                                                    \
    }
// Each line defines one exported function, so its name has to match the declaration in the header.
// The three lines differ in the family alone; a new import procedure needs a line here, a
// declaration there and a signature check at the end.
ZEL_IMPORT_FILE_BODY(impClusFileE, ZEL_ORA_FAMILY_CLUSTERING)
ZEL_IMPORT_FILE_BODY(impClasFileE, ZEL_ORA_FAMILY_CLASSIFICATION)
ZEL_IMPORT_FILE_BODY(impRegFileE, ZEL_ORA_FAMILY_PREDICTION)

#define ZEL_IMPORT_CLOB_BODY(name, family)                                                     \
    ZEL_ORA_IMPORT_CLOB(name) {                                                                \
        return guarded<OCILobLocator*>(context, "DM_" #name, returnInd, nullptr, [&] {         \
            return zelOracleImportModelFromClob(context, family, "DM_" #name, pmml, pmmlInd,   \
                                                returnInd);                                    \
        });                                                                                    \
    }
ZEL_IMPORT_CLOB_BODY(impClusModel, ZEL_ORA_FAMILY_CLUSTERING)
ZEL_IMPORT_CLOB_BODY(impClasModel, ZEL_ORA_FAMILY_CLASSIFICATION)
ZEL_IMPORT_CLOB_BODY(impRegModel, ZEL_ORA_FAMILY_PREDICTION)

#define ZEL_ATTRIBUTE_BODY(name, family, attribute)                                            \
    ZEL_ORA_ATTRIBUTE(name) {                                                                  \
        return guarded<char*>(context, "DM_" #name, returnInd, returnLength, [&] {             \
            return zelOracleGetModelAttribute(context, model, modelInd, returnInd,             \
                                              returnLength, "DM_" #name, family, attribute);   \
        });                                                                                    \
    }
ZEL_ATTRIBUTE_BODY(getClusMdlName, ZEL_ORA_FAMILY_CLUSTERING, ZEL_ORA_MODEL_NAME)
ZEL_ATTRIBUTE_BODY(getClasMdlName, ZEL_ORA_FAMILY_CLASSIFICATION, ZEL_ORA_MODEL_NAME)
ZEL_ATTRIBUTE_BODY(getRegMdlName, ZEL_ORA_FAMILY_PREDICTION, ZEL_ORA_MODEL_NAME)
ZEL_ATTRIBUTE_BODY(getClusterModelType, ZEL_ORA_FAMILY_CLUSTERING, ZEL_ORA_CLUSTERING_MODEL_TYPE)

#define ZEL_APPLY_BODY(name)                                                                   \
    ZEL_ORA_APPLY(name) {                                                                      \
        return guarded<char*>(context, "DM_" #name, returnInd, returnLength, [&] {             \
            return zelApplyAnyModel(context, model, modelInd, row, nullptr, 0, rowInd,         \
                                    returnInd, returnLength, "DM_" #name);                     \
        });                                                                                    \
    }                                                                                          \
    ZEL_ORA_APPLY_CHAR(name##AppAsChar) {                                                      \
        return guarded<char*>(context, "DM_" #name, returnInd, returnLength, [&] {             \
            return zelApplyAnyModel(context, model, modelInd, nullptr, row, rowLength, rowInd, \
                                    returnInd, returnLength, "DM_" #name);                     \
        });                                                                                    \
    }
ZEL_APPLY_BODY(applyClusModel)
ZEL_APPLY_BODY(applyClasModel)
ZEL_APPLY_BODY(applyRegModel)

#define ZEL_NUMBER_GETTER_BODY(name, worker, element)                                          \
    ZEL_ORA_NUMBER_GETTER(name) {                                                              \
        return guarded<OCINumber*>(context, #name, returnInd, nullptr, [&] {                   \
            return worker(element, context, result, resultLength, resultInd, returnInd);       \
        });                                                                                    \
    }
ZEL_NUMBER_GETTER_BODY(getClusterID, zelGetIntResult, "ClusID1")
ZEL_NUMBER_GETTER_BODY(getClusterID2, zelGetIntResult, "ClusID2")
ZEL_NUMBER_GETTER_BODY(getRBFRegionID, zelGetIntResult, "RegionID")
ZEL_NUMBER_GETTER_BODY(getClusScore, zelGetDoubleResult, "Score1")
ZEL_NUMBER_GETTER_BODY(getClusScore2, zelGetDoubleResult, "Score2")
ZEL_NUMBER_GETTER_BODY(getClusConf, zelGetDoubleResult, "Conf")
ZEL_NUMBER_GETTER_BODY(getConfidence, zelGetDoubleResult, "Confidence")
ZEL_NUMBER_GETTER_BODY(getPredValue, zelGetDoubleResult, "predVal")
ZEL_NUMBER_GETTER_BODY(getUpperQuant, zelGetDoubleResult, "hiQLabel")
ZEL_NUMBER_GETTER_BODY(getLowerQuant, zelGetDoubleResult, "loQLabel")

char* getPredClass(OCIExtProcContext* context, const char* result, int resultLength,
                   OCIInd resultInd, OCIInd* returnInd, int* returnLength) {
    // Written out because it is the only getter that returns text: it has a returnLength, which
    // the number getters' macro does not provide for. Like them it reports errors under its plain
    // name, without the DM_ prefix.
    return guarded<char*>(context, "getPredClass", returnInd, returnLength, [&] {
        // The element name comes first and selects what the worker reads from the result text; the
        // procedure's own arguments follow in their declared order.
        return zelGetStringResult("ClassId", context, result, resultLength, resultInd, returnInd,
                                  returnLength);
    });
}

// Takes nothing but the context, so a caller can tell a failure only by the null pointer and the
// error raised.
OCINumber* apply(OCIExtProcContext* context) {
    // With both output pointers null, guarded skips its two resets and just returns null after an
    // exception.
    return guarded<OCINumber*>(context, "apply", nullptr, nullptr,
                               [&] { return zelOraApplyConstant(context); });
}

}  // extern "C"

// These functions have C linkage, so their symbols carry no parameter types and a wrong signature
// would not show up when linking. Each line therefore pairs a procedure with the signature type it
// has to match. For a file import that is the context, then value, length and indicator for the
// file name and again for the encoding, then the return indicator.
ZEL_ORA_CHECK_PROCEDURE(impClusFileE, ZELOraImportFileProc);
ZEL_ORA_CHECK_PROCEDURE(impClasFileE, ZELOraImportFileProc);
ZEL_ORA_CHECK_PROCEDURE(impRegFileE, ZELOraImportFileProc);
// The document arrives as a locator, which needs an indicator but no length, so this signature has
// four parameters where the file form has eight.
ZEL_ORA_CHECK_PROCEDURE(impClusModel, ZELOraImportClobProc);
ZEL_ORA_CHECK_PROCEDURE(impClasModel, ZELOraImportClobProc);
ZEL_ORA_CHECK_PROCEDURE(impRegModel, ZELOraImportClobProc);
// The three name procedures and the cluster model type share one signature and one worker; they
// differ in the family and attribute constants that their macro lines pass.
ZEL_ORA_CHECK_PROCEDURE(getClusMdlName, ZELOraModelAttributeProc);
ZEL_ORA_CHECK_PROCEDURE(getClasMdlName, ZELOraModelAttributeProc);
ZEL_ORA_CHECK_PROCEDURE(getRegMdlName, ZELOraModelAttributeProc);
ZEL_ORA_CHECK_PROCEDURE(getClusterModelType, ZELOraModelAttributeProc);
// The row comes as a locator here. The body hands it to zelApplyAnyModel and passes null and 0 for
// the row text and its length.
ZEL_ORA_CHECK_PROCEDURE(applyClusModel, ZELOraApplyProc);
ZEL_ORA_CHECK_PROCEDURE(applyClasModel, ZELOraApplyProc);
ZEL_ORA_CHECK_PROCEDURE(applyRegModel, ZELOraApplyProc);
// The names come from pasting AppAsChar onto the name given to ZEL_APPLY_BODY, so one macro line
// defines both forms. This form passes a null row locator and the text with its length instead,
// and reports errors under the name without the suffix.
ZEL_ORA_CHECK_PROCEDURE(applyClusModelAppAsChar, ZELOraApplyCharProc);
ZEL_ORA_CHECK_PROCEDURE(applyClasModelAppAsChar, ZELOraApplyCharProc);
ZEL_ORA_CHECK_PROCEDURE(applyRegModelAppAsChar, ZELOraApplyCharProc);
// One getter of the integer worker and, below, one of the double worker. The other number getters
// expand from the same declaration macro and so have the same parameter list.
ZEL_ORA_CHECK_PROCEDURE(getClusterID, ZELOraNumberGetterProc);
ZEL_ORA_CHECK_PROCEDURE(getPredValue, ZELOraNumberGetterProc);
// Differs from the number getters in its char* result and the additional returnLength at the end.
ZEL_ORA_CHECK_PROCEDURE(getPredClass, ZELOraTextGetterProc);
ZEL_ORA_CHECK_PROCEDURE(apply, ZELOraConstantProc);
