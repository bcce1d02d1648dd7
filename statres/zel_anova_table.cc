// statres/zel_anova_table.cc
#include "statres/zel_anova_table.h"

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "statres/zel_pmml_extension.h"

namespace {

// Holds a regression's variance table in a matrix it owns and moves it to and from XML. The row
// getters and setters go through cell() and setCell(), which read 0.0 and drop writes when there
// is no matrix. writePMML and readPMML walk the same kRowForms, so element names, attribute order
// and cell counts match in both directions.
constexpr long kRows = 3;
constexpr long kColumns = 5;

// Attribute names per row, in column order.
const char* const kRegression[] = {"x-degreeOfFreedom", "x-sumOfSquares", "x-meanSquares",
                                   "x-fValue", "x-fProbability"};
struct RowForm {
    const char* element;
    int cells;
};
// The cell count selects a prefix of kRegression: the residual row uses the first three names, the
// total row the first two. A row therefore cannot skip a column.
const RowForm kRowForms[kRows] = {{"X-regression", 5}, {"X-residual", 3}, {"X-total", 2}};

}  // namespace

ZELAnovaTable::ZELAnovaTable() : matrix(nullptr) {
    long status = 0;
    matrix = new ZELMatrix0<double>(status, kRows, kColumns, 0.0, 0);
    // A matrix that reports an error is dropped, leaving the null state that the cell access
    // allows for.
    if (status != 0) {
        delete matrix;
        matrix = nullptr;
    }
}

ZELAnovaTable::ZELAnovaTable(const ZELAnovaTable& other)
    : matrix(other.matrix ? new ZELMatrix0<double>(*other.matrix) : nullptr) {}

ZELAnovaTable::~ZELAnovaTable() {
    delete matrix;
}

void ZELAnovaTable::adoptMatrix(ZELMatrix0<double>* m) {
    // Adopting the matrix already held must stop here, or the delete below would leave a dangling
    // pointer. Otherwise pointers obtained earlier from getMatrix() become invalid.
    if (m == matrix) return;
    delete matrix;
    matrix = m;
}

double ZELAnovaTable::cell(long row, long column) const {
    return matrix ? matrix->getValue(row, column) : 0.0;
}

void ZELAnovaTable::setCell(long row, long column, double value) {
    if (matrix) (void)matrix->setValue(row, column, value);
}

void ZELAnovaTable::getRegression(double& df, double& ss, double& ms, double& f, double& p) const {
    df = cell(0, 0);
    ss = cell(0, 1);
    ms = cell(0, 2);
    f = cell(0, 3);
    p = cell(0, 4);
}

void ZELAnovaTable::getResidual(double& df, double& ss, double& ms) const {
    df = cell(1, 0);
    ss = cell(1, 1);
    ms = cell(1, 2);
}

void ZELAnovaTable::getTotal(double& df, double& ss) const {
    df = cell(2, 0);
    ss = cell(2, 1);
}

void ZELAnovaTable::setRegression(double df, double ss, double ms, double f, double p) {
    setCell(0, 0, df);
    setCell(0, 1, ss);
    setCell(0, 2, ms);
    setCell(0, 3, f);
    setCell(0, 4, p);
}

void ZELAnovaTable::setResidual(double df, double ss, double ms) {
    setCell(1, 0, df);
    setCell(1, 1, ss);
    setCell(1, 2, ms);
}

void ZELAnovaTable::setTotal(double df, double ss) {
    setCell(2, 0, df);
    setCell(2, 1, ss);
}

void ZELAnovaTable::writePMML(ZELUXMLostream& out) const {
    out.startElem("X-anovaTable");
    for (long row = 0; row < kRows; ++row) {
        const RowForm& form = kRowForms[row];
        out.startElem(form.element);
        for (int c = 0; c < form.cells; ++c) out.writeAttr(kRegression[c], cell(row, c));
        out.endElem(form.element);
    }
    out.endElem("X-anovaTable");
}

short ZELAnovaTable::readPMML(const ZELDOMDocument& document, DOM_Node parent) {
    for (long row = 0; row < kRows; ++row) {
        // Clears just the ten cells used in PMML, before any lookup, so a missing table leaves
        // them at zero while the other five keep their values.
        for (int c = 0; c < kRowForms[row].cells; ++c) setCell(row, c, 0.0);
    }
    DOM_Node table;
    if (document.getFirstElementChildWithName(parent, "X-anovaTable", table) != 0) {
        return zelPMMLExtensionMissing("X-anovaTable");
    }
    for (long row = 0; row < kRows; ++row) {
        const RowForm& form = kRowForms[row];
        DOM_Node element;
        if (document.getFirstElementChildWithName(table, form.element, element) != 0) {
            return zelPMMLExtensionMissing(form.element);
        }
        // The row is collected here and stored only once all its attributes have parsed. If the
        // residual mean square is bad, the regression row is already stored, and the residual and
        // total rows stay zero.
        double values[kColumns] = {};
        for (int c = 0; c < form.cells; ++c) {
            short status = zelPMMLExtensionReal(document, element, kRegression[c], values[c]);
            if (status != 0) return status;
        }
        for (int c = 0; c < form.cells; ++c) setCell(row, c, values[c]);
    }
    return 0;
}
