// statres/zel_anova_table.h
// ZELAnovaTable: the analysis-of-variance table of a regression, a 3 x 5
// matrix of doubles.
//   rows:    0 regression, 1 residual, 2 total
//   columns: 0 degrees of freedom, 1 sum of squares, 2 mean squares,
//            3 F value, 4 F probability
// PMML uses ten cells (regression 0-4, residual 0-2, total 0-1); the other
// five travel only in old result files.
//
// PMML form (inside X-additionalVisualizerInformation), every value a double
// in the stream's precision:
//   <X-anovaTable>
//   <X-regression x-degreeOfFreedom x-sumOfSquares x-meanSquares x-fValue x-fProbability/>
//   <X-residual x-degreeOfFreedom x-sumOfSquares x-meanSquares/>
//   <X-total x-degreeOfFreedom x-sumOfSquares/>
//   </X-anovaTable>
// readPMML takes the first of each element; extra attributes and children
// are ignored. A missing element or attribute, or an attribute that is not a
// number, reports 7500 (error, component Kernel, the name) and returns -2;
// the rows read before keep their values.
//
// One thread at a time; nothing process-wide is kept.
#ifndef ZEL_ANOVA_TABLE_H
#define ZEL_ANOVA_TABLE_H

#include "kernel/foundation/zel_dom.h"
#include "kernel/results/zel_matrix.h"

class ZELDOMDocument;
class ZELUXMLostream;

class ZELAnovaTable {
public:
    ZELAnovaTable();                        // the 3 x 5 zeros (no matrix when that fails)
    ZELAnovaTable(const ZELAnovaTable& other);
    ZELAnovaTable& operator=(const ZELAnovaTable&) = delete;
    ~ZELAnovaTable();

    void getRegression(double& df, double& sumOfSquares, double& meanSquares, double& fValue,
                       double& fProbability) const;
    void getResidual(double& df, double& sumOfSquares, double& meanSquares) const;
    void getTotal(double& df, double& sumOfSquares) const;
    void setRegression(double df, double sumOfSquares, double meanSquares, double fValue,
                       double fProbability);
    void setResidual(double df, double sumOfSquares, double meanSquares);
    void setTotal(double df, double sumOfSquares);

    // The matrix (null when it could not be allocated).
    const ZELMatrix0<double>* getMatrix() const { return matrix; }
    // Takes ownership of m (null allowed), replacing the matrix.
    void adoptMatrix(ZELMatrix0<double>* m);

    void writePMML(ZELUXMLostream& out) const;
    [[nodiscard]] short readPMML(const ZELDOMDocument& document, DOM_Node parent);

private:
    double cell(long row, long column) const;
    void setCell(long row, long column, double value);

    ZELMatrix0<double>* matrix;
};

#endif
