// engines/cluster/zel_demo_lists.h
// Small helpers of the clustering code for the lists it owns.
#ifndef ZEL_DEMO_LISTS_H
#define ZEL_DEMO_LISTS_H

#include "kernel/foundation/zel_array.h"

namespace zeldemo {

// Deletes the elements, then the list; the pointer becomes null.
template <class T>
void deleteEach(ZELArray<T*>*& list) {
    if (list == nullptr) return;
    for (long i = 0; i < list->size(); ++i) delete list->get(i);
    delete list;
    list = nullptr;
}

// The same for elements made with new[].
template <class T>
void deleteEachArray(ZELArray<T*>*& list) {
    if (list == nullptr) return;
    for (long i = 0; i < list->size(); ++i) delete[] list->get(i);
    delete list;
    list = nullptr;
}

template <class T>
long sizeOf(const ZELArray<T>* list) {
    return list != nullptr ? list->size() : 0;
}

}  // namespace zeldemo

#endif
