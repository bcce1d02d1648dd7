// kernel/data/zel_record_filter.cc
#include "kernel/data/zel_record_filter.h"

#include <cstring>
#include <vector>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_status.h"

namespace {

// Reads a token that must be a count (a non-negative integer).
bool readCount(std::istream& in, long& count) {
    char* token = nullptr;
    ZELBuffer::readToken(in, token);
    int ok = 0;
    // count is written even when the result is false, so a caller may use it only after true.
    count = ZELDataSourceInput::stringToInteger(token, ok);
    delete[] token;
    return ok && count >= 0;
}

}  // namespace

// ---- ZELLiteral ------------------------------------------------------------------------

ZELLiteral::ZELLiteral() : positive(1), function(nullptr), arguments(nullptr), nbArguments(0) {}

// A negative count is stored as 0, and null fields with a positive count leave that many null
// arguments, because the array is value-initialized.
ZELLiteral::ZELLiteral(int sign, ZELPredicateFunction predicate, ZELField** fields, long count)
    : positive(sign), function(predicate), arguments(nullptr), nbArguments(count > 0 ? count : 0) {
    arguments = new ZELField*[nbArguments > 0 ? nbArguments : 1]();
    for (long i = 0; i < nbArguments && fields; ++i) arguments[i] = fields[i];
}

// Delegating to the default constructor first gives every early return an object with no function
// and no arguments, which the destructor can handle and for which holds() gives 0.
ZELLiteral::ZELLiteral(short& status, std::istream& in, ZELDataInput* input,
                       ZELArray<ZELField*>*& constants)
    : ZELLiteral() {
    status = 0;
    const char* signs[] = {"-", "+"};
    // values runs parallel to signs, so "-" gives 0 and "+" gives 1, the two values that positive
    // takes.
    long values[] = {0, 1};
    long sign = 1;
    if (!ZELBuffer::checkTokens(in, 2, const_cast<char**>(signs), values, sign, -2)) {
        status = -2;
        return;
    }
    positive = static_cast<int>(sign);

    char* predicateName = nullptr;
    ZELBuffer::readToken(in, predicateName);
    ZELPredicate* predicate = ZELPredicate::get(predicateName);
    if (!predicate) {
        // The report comes before the delete because the message uses the name.
        status = zelDataReport(-2, 2066,
                                                  predicateName ? predicateName : "");
        delete[] predicateName;
        return;
    }
    delete[] predicateName;
    function = predicate->function;

    long count = 0;
    if (!readCount(in, count)) {
        status = -2;
        return;
    }
    // Arguments are gathered here first, so a count in the text never sizes an allocation: a count
    // of 1000000 followed by two lines fails at the third argument with only two pointers stored.
    std::vector<ZELField*> fields;
    for (long i = 0; i < count; ++i) {
        char* line = nullptr;
        short lineStatus = ZELBuffer::getLine(in, line, 1, 1);
        ZELField* field = nullptr;
        if (lineStatus != 0 || !zelGetArgumentField(input, line, constants, field)) {
            // The message leaves out the leading mark, so "Fa" is reported as "a"; a null or empty
            // line is reported as an empty name.
            const char* unmarked = line && *line ? line + 1 : "";
            const char* inputName = zelDataInputName(input);
            status = zelDataReport(-2, 2009, inputName ? inputName : "", unmarked);
            delete[] line;
            return;
        }
        delete[] line;
        fields.push_back(field);
    }
    // The members are filled before the signature check, which reads them. If it fails, the array
    // still belongs to the literal and goes with it.
    nbArguments = count;
    arguments = new ZELField*[count > 0 ? count : 1]();
    for (long i = 0; i < count; ++i) arguments[i] = fields[i];
    status = ZELExtendedFieldType::checkSignature(predicate->name, arguments, nbArguments,
                                                  predicate->signature, predicate->nbArguments);
}

ZELLiteral::~ZELLiteral() { delete[] arguments; }

int ZELLiteral::holds() const {
    // A literal without a function never holds, even when negated; the sign is applied only to a
    // real predicate result.
    if (!function) return 0;
    bool result = function(arguments, nbArguments) != 0;
    return positive ? result : !result;
}

// ---- ZELDisjunctiveNF ---------------------------------------------------------------------

ZELDisjunctiveNF::ZELDisjunctiveNF() : conjunctions(nullptr), nbLiterals(nullptr), nbConjunctions(0) {}

ZELDisjunctiveNF::ZELDisjunctiveNF(short& status, long n, std::istream& in, ZELDataInput* input,
                                   ZELArray<ZELField*>*& constants)
    : ZELDisjunctiveNF() {
    status = 0;
    // Returning before keep() leaves both arrays null and the count 0, so eval() gives 0 and the
    // destructor's loop does nothing.
    if (n <= 0) {
        status = -2;
        return;
    }
    // Conjunctions are collected as they are read, so that counts in the text
    // never decide an allocation before their literals exist.
    std::vector<std::vector<ZELLiteral*>> read;
    // Hands the collected literals over to the members the destructor frees. It also runs after a
    // failure: if the second conjunction fails at its third literal, nbConjunctions is 2 and
    // nbLiterals[1] is 2, so every literal read so far is still deleted.
    auto keep = [this, &read] {
        nbConjunctions = static_cast<long>(read.size());
        conjunctions = new ZELLiteral**[nbConjunctions > 0 ? nbConjunctions : 1]();
        nbLiterals = new long[nbConjunctions > 0 ? nbConjunctions : 1]();
        for (long i = 0; i < nbConjunctions; ++i) {
            long m = static_cast<long>(read[i].size());
            nbLiterals[i] = m;
            conjunctions[i] = new ZELLiteral*[m > 0 ? m : 1]();
            for (long j = 0; j < m; ++j) conjunctions[i][j] = read[i][j];
        }
    };
    // The status test ends this loop after a literal fails, since the inner break leaves only the
    // loop over literals.
    for (long i = 0; i < n && status >= 0; ++i) {
        long m = 0;
        if (!ZELBuffer::checkToken(in, "conjunctions", -2) || !readCount(in, m)) {
            status = -2;
            break;
        }
        // Added before its literals are read, so a count of 0 leaves an empty conjunction, which
        // eval() treats as true.
        read.emplace_back();
        for (long j = 0; j < m; ++j) {
            short literalStatus = 0;
            auto* literal = new ZELLiteral(literalStatus, in, input, constants);
            if (literalStatus < 0) {
                // The failed literal has not been added to read, so nothing else would delete it.
                delete literal;
                status = literalStatus;
                break;
            }
            read.back().push_back(literal);
            // A status that is not negative lets reading go on and is merged into the result for
            // the whole form.
            status = zelWorseStatus(status, literalStatus);
        }
    }
    keep();
}

ZELDisjunctiveNF::~ZELDisjunctiveNF() {
    for (long i = 0; i < nbConjunctions; ++i) {
        for (long j = 0; j < nbLiterals[i]; ++j) delete conjunctions[i][j];
        delete[] conjunctions[i];
    }
    delete[] conjunctions;
    delete[] nbLiterals;
}

// Evaluation stops at the first false literal of a conjunction and at the first conjunction that
// holds, so later predicates may not be called.
int ZELDisjunctiveNF::eval() const {
    for (long i = 0; i < nbConjunctions; ++i) {
        bool all = true;
        for (long j = 0; j < nbLiterals[i] && all; ++j)
            all = conjunctions[i][j] && conjunctions[i][j]->holds();
        if (all) return 1;
    }
    return 0;
}

// ---- ZELRecordFilter --------------------------------------------------------------------

ZELRecordFilter::ZELRecordFilter() : constants(nullptr), dnf(nullptr) {}

ZELRecordFilter::ZELRecordFilter(short& status, long n, std::istream& in, ZELDataInput* input)
    : ZELRecordFilter() {
    status = 0;
    // constants is passed by reference down to each literal, which may append to it before a later
    // one fails; the failure branch therefore frees the constants as well as the form.
    dnf = new ZELDisjunctiveNF(status, n, in, input, constants);
    if (status < 0) {
        delete dnf;
        dnf = nullptr;
        freeConstants();
    }
}

ZELRecordFilter::~ZELRecordFilter() {
    // The form goes first, as its literals may point to the constants freed next.
    delete dnf;
    freeConstants();
}

void ZELRecordFilter::freeConstants() {
    if (constants) {
        long n = constants->size();
        for (long i = 0; i < n; ++i) delete constants->get(i);
        delete constants;
    }
    // Resetting the pointer makes a second call harmless: after a failed read the constructor has
    // already called this, and the destructor calls it again.
    constants = nullptr;
}
