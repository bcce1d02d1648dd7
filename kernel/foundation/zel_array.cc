#include "kernel/foundation/zel_array.h"

#include <istream>
#include <ostream>

namespace {
// Slots reserved before the elements of a stored array arrive; more come as
// they are read, so the stored count alone never sizes an allocation.
constexpr long kMaxReservedSlots = 1024;
}  // namespace

void ZELArrayIO<double>::saveNumeric(std::ostream& out, const ZELArray<double>* a) {
    if (a == nullptr) {
        out << "-1\n";
        return;
    }
    out << a->count << ' ' << a->defaultValue;
    for (long i = 0; i < a->count; ++i) out << ' ' << a->items[i];
    out << '\n';
}

ZELArray<double>* ZELArrayIO<double>::loadNumeric(std::istream& in) {
    long n = 0;
    if (!(in >> n) || n < 0) return nullptr;
    double def = 0.0;
    if (!(in >> def)) return nullptr;
    auto* a = new ZELArray<double>(def, std::min(n, kMaxReservedSlots));
    for (long i = 0; i < n; ++i) {
        double v = 0.0;
        if (!(in >> v)) {
            delete a;
            return nullptr;
        }
        a->addAsLast(v);
    }
    return a;
}
