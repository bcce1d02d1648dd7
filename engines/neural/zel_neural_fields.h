// engines/neural/zel_neural_fields.h
// Field operations shared by the neural code: class labels, class indexes,
// category counts, value setters and field copies.
//
// Kinds of ZEL_FieldType used here: categorical kinds are types 0 and 5;
// discrete kinds types 0, 2, 4 and 5; continuous is type 1. The general type
// 3 falls under "any other type" everywhere.
//
// Ownership: functions returning arrays or fields return new objects that the
// caller deletes (label arrays hold new[] texts, deleted by the caller too).
// Threads: a field is used by one thread at a time; the labels of continuous
// fields follow the calling thread's default locale (ZELLocale).
#ifndef ZEL_NEURAL_FIELDS_H
#define ZEL_NEURAL_FIELDS_H

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_array.h"

// Class labels of a target. Continuous fields: the n + 1 bucket limits of
// the field's continuous statistics (n buckets): label i is entry i of the
// statistics' explicit limit list when the list has it, else lowest limit +
// i x bucket width; each formatted with 15 significant digits and the
// thread's decimal separator. No statistics: no labels. Other types: copies
// of the field's string values (none without a dictionary).
ZELArray<char*>* zelNeuralTargetLabels(const ZELField* field);

// zelNeuralTargetLabels with "?" appended, the label of no decision (a list
// of "?" alone when the field has no labels or is null).
ZELArray<char*>* zelNeuralLabelsWithUnknown(const ZELField* field);
// Deletes a label list with its texts; null does nothing.
void zelNeuralDeleteLabels(ZELArray<char*>* labels);

// Class index of the current value. Discrete kinds: the value index (-2
// missing). Others: -2 without continuous statistics or a valid value, else
// the histogram bucket of the value.
long zelNeuralClassIndex(const ZELField* field);

// Continuous: the number of histogram buckets of the statistics (0 without);
// types 2 and 4: the number of real values; others: the number of string
// values (0 without a dictionary).
long zelNeuralCategoryCount(const ZELField* field);

// Sets the field's value from a text and returns the value index.
// Categorical kinds: the text; types 2 and 4: the number the text holds in
// the C convention, made valid (a text that is not a number gives -2 and
// leaves the field without a valid value); other types: -2, no change.
long zelNeuralSetFieldValue(ZELField* field, const char* text);

// Sets the value by index. Categorical kinds and types 2 and 4: the value of
// that index, or missing when hasValue is 0; other types: the index as a
// real number, valid.
void zelNeuralSetFieldValueByIndex(ZELField* field, int hasValue, long index);

// A new field of the same kind under another name, whose values may be
// missing (allValuesValid 0). Types 1, 2, 4: a numeric field of the type
// with the field's output width (10 when it is 2 or less); types 2 and 4
// also take the value range. Others: a categorical field (type 5 stays 5,
// every other type becomes 0) with the field's width raised to one more than
// the longest category label, 10 when that is 2 or less, and the field's
// string values as value range.
ZELField* zelNeuralCopyFieldAs(const ZELField* field, const char* name);

// The greatest length among the texts that are not null; 0 for null.
long zelNeuralMaxLabelLength(const ZELArray<char*>* labels);

#endif
