// statres/zel_regression_variables.cc
#include "statres/zel_regression_variables.h"

#include <algorithm>

namespace {

// Keeps the variables of a regression as parallel containers, where index i means the same
// variable in each list and in the five-column matrix. initialise drops the old contents and
// prepares the containers for a known number of rows, after which the setters fill them row by
// row. Apart from setStatistic, the setters create a missing list themselves, so they also work on
// an object that was never initialised. Whether the type list exists decides how a variable is
// described when read. A new container has to be added to both constructors, clear and initialise.
constexpr long kColumns = 5;

// Null stays null, so a copy still tells a missing list from an empty one; for the type list that
// difference changes what numericVariable returns.
template <class T>
ZELArray<T>* copyOf(const ZELArray<T>* a) {
    if (a == nullptr) return nullptr;
    ZELArray<T>* copy = new ZELArray<T>(a->defaultValue, a->size());
    for (long i = 0; i < a->size(); ++i) copy->addAsLast((*a)[i]);
    return copy;
}

// Returns a reference to the pointer itself, so that a list created here is stored in the member.
// The default value matters only on creation.
template <class T>
ZELArray<T>*& made(ZELArray<T>*& a, T def) {
    if (a == nullptr) a = new ZELArray<T>(def, 2);
    return a;
}

// The text belongs to the list, so use or copy it before the list changes.
const char* textAt(const ZELArray<IString>* a, long i) {
    return a ? (*a)[i].c_str() : "";
}

}  // namespace

// Null members let clear run on a fresh object and let made see what it has to create.
ZELRegressionVariables::ZELRegressionVariables()
    : matrixNames(nullptr), matrix(nullptr), constantsArray(nullptr), means(nullptr),
      fieldNames(nullptr), memberNames(nullptr), types(nullptr), exponents(nullptr) {}

// Each object deletes its own containers, so sharing a pointer here would free it twice.
ZELRegressionVariables::ZELRegressionVariables(const ZELRegressionVariables& other)
    : matrixNames(copyOf(other.matrixNames)),
      matrix(other.matrix ? new ZELMatrix0<double>(*other.matrix) : nullptr),
      constantsArray(copyOf(other.constantsArray)), means(copyOf(other.means)),
      fieldNames(copyOf(other.fieldNames)), memberNames(copyOf(other.memberNames)),
      types(copyOf(other.types)), exponents(copyOf(other.exponents)) {}

ZELRegressionVariables::~ZELRegressionVariables() {
    clear();
}

// The pointers are reset because the object lives on after initialise calls this, and the
// accessors test for null.
void ZELRegressionVariables::clear() {
    delete matrixNames;
    delete matrix;
    delete constantsArray;
    delete means;
    delete fieldNames;
    delete memberNames;
    delete types;
    delete exponents;
    matrixNames = nullptr;
    matrix = nullptr;
    constantsArray = nullptr;
    means = nullptr;
    fieldNames = nullptr;
    memberNames = nullptr;
    types = nullptr;
    exponents = nullptr;
}

void ZELRegressionVariables::initialise(long n) {
    clear();
    // A negative count is treated as 0, which gives a default-constructed matrix and empty lists.
    n = std::max(n, 0L);
    long status = 0;
    matrix = n > 0 ? new ZELMatrix0<double>(status, n, kColumns, 0.0, 0) : new ZELMatrix0<double>();
    constantsArray = new ZELArray<double>(0.0, 2);
    matrixNames = new ZELArray<IString>(IString(), n);
    means = new ZELArray<double>(0.0, n);
    fieldNames = new ZELArray<IString>(IString(), n);
    memberNames = new ZELArray<IString>(IString(), n);
    types = new ZELArray<int>(0, n);
    exponents = new ZELArray<int>(0, n);
}

// Counts stored names, not matrix rows: after initialise(1) with no name set, the matrix has one
// row and this gives 0.
long ZELRegressionVariables::variableCount() const {
    return matrixNames ? matrixNames->size() : 0;
}

const char* ZELRegressionVariables::matrixName(long i) const {
    return textAt(matrixNames, i);
}

double ZELRegressionVariables::statistic(long i, int column) const {
    return matrix ? matrix->getValue(i, column) : 0.0;
}

// Without a matrix the value is dropped, so initialise must come first with enough rows. The
// outcome of setValue is not passed on to the caller.
void ZELRegressionVariables::setStatistic(long i, int column, double value) {
    if (matrix) (void)matrix->setValue(i, column, value);
}

double ZELRegressionVariables::mean(long i) const {
    return means ? means->get(i) : 0.0;
}

void ZELRegressionVariables::setMean(long i, double value) {
    made(means, 0.0)->replaceAtPosition(i, value);
}

void ZELRegressionVariables::constants(double& constant, double& second) const {
    constant = constantsArray ? constantsArray->get(0) : 0.0;
    second = constantsArray ? constantsArray->get(1) : 0.0;
}

void ZELRegressionVariables::setConstants(double constant, double second) {
    // This call makes sure that the array exists, which lets the next line use the pointer
    // directly.
    made(constantsArray, 0.0)->replaceAtPosition(0, constant);
    constantsArray->replaceAtPosition(1, second);
}

// Only type 0 is numeric and only type 1 categorical; for another value both tests give 0.
int ZELRegressionVariables::isNumeric(long i) const {
    return types == nullptr || types->get(i) == 0;
}

int ZELRegressionVariables::isCategorical(long i) const {
    return types != nullptr && types->get(i) == 1;
}

// Without a type list the whole matrix name is returned with exponent 1, even if its text ends in
// a suffix such as " **2".
void ZELRegressionVariables::numericVariable(long i, ZELString& name, int& exponent) const {
    if (types != nullptr) {
        name = textAt(fieldNames, i);
        exponent = exponents ? exponents->get(i) : 0;
    } else {
        name = textAt(matrixNames, i);
        exponent = 1;
    }
}

// The type is not checked; a row written by setNumericVariable gives its field and an empty
// member.
void ZELRegressionVariables::categoricalVariable(long i, ZELString& field, ZELString& member) const {
    field = textAt(fieldNames, i);
    member = textAt(memberNames, i);
}

// All four lists are written, so an earlier categorical description of the row leaves no member
// behind.
void ZELRegressionVariables::setNumericVariable(long i, const char* field, int exponent) {
    made(types, 0)->replaceAtPosition(i, 0);
    made(fieldNames, IString())->replaceAtPosition(i, IString(field));
    made(memberNames, IString())->replaceAtPosition(i, IString());
    made(exponents, 0)->replaceAtPosition(i, exponent);
}

void ZELRegressionVariables::setCategoricalVariable(long i, const char* field, const char* member) {
    made(types, 0)->replaceAtPosition(i, 1);
    made(fieldNames, IString())->replaceAtPosition(i, IString(field));
    made(memberNames, IString())->replaceAtPosition(i, IString(member));
    made(exponents, 0)->replaceAtPosition(i, 0);
}

// These names determine variableCount, so a row without one may go uncounted.
void ZELRegressionVariables::setMatrixName(long i, const char* name) {
    made(matrixNames, IString())->replaceAtPosition(i, IString(name));
}
