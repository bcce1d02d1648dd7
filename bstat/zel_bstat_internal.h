// bstat/zel_bstat_internal.h
// State of the basic statistics model that stays inside the library: the
// extreme-value switch and the record of what the model created, so that it
// frees exactly that (never a member that a caller set from outside).
#ifndef ZEL_BSTAT_INTERNAL_H
#define ZEL_BSTAT_INTERNAL_H

#include "kernel/foundation/zel_array.h"

class ZELDataInput;
class ZELDDataSample;
class ZELDPartition;
class ZELField;
class ZELNumericField;

namespace zel_bstat_detail {

// 1 while the extreme values of a run are collected: set by initialize,
// cleared by doPrepass when it returns, so that they come from one pass.
extern int collectExtremeValues;

// What the model created and owns; null when it holds nothing of a kind.
struct Owned {
    ZELArray<ZELDataInput*>* filters = nullptr;   // bottom first
    ZELArray<char*>* nameLists[4] = {nullptr, nullptr, nullptr, nullptr};   // with their texts
    ZELArray<ZELField*>* discFields = nullptr;
    ZELArray<ZELNumericField*>* contFields = nullptr;
    ZELArray<ZELField*>* outputFields = nullptr;
    ZELArray<ZELField*>* sampleFields = nullptr;
    ZELArray<ZELNumericField*>* quantFields = nullptr;
    ZELArray<long>* contInd = nullptr;
    ZELArray<long>* discInd = nullptr;
    ZELArray<ZELDPartition*>* segments = nullptr;   // the array only
    ZELArray<ZELArray<double>*>* highValues = nullptr;
    ZELArray<ZELArray<double>*>* lowValues = nullptr;
    ZELArray<int>* validValues = nullptr;
    ZELDDataSample* sample = nullptr;
};
Owned& owned();

// Removes every later duplicate (byte for byte) of each name, freeing it;
// the first occurrence stays and the others keep their order.
void eliminateDuplicateFields(ZELArray<char*>* names);

}  // namespace zel_bstat_detail

#endif
