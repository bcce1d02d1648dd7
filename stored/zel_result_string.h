// stored/zel_result_string.h
// Result strings: one element per set value of a result record
// (kernel/results/zel_result_records.h), in a fixed order, with no separator, no
// enclosing element and no declaration. Unset values are left out; a record
// with no set value gives the empty string.
//   class:   <ClassID>label</ClassID><Confidence>n</Confidence>
//   cluster: <ClusID1>i</ClusID1><Score1>n</Score1><ClusID2>i</ClusID2>
//            <Score2>n</Score2><Conf>n</Conf>
//   value:   <predVal>n</predVal><loQLabel>n</loQLabel><hiQLabel>n</hiQLabel>
//            <RegionID>i</RegionID>
// The class label is written unchanged, without escaping (a null label as
// ""); i is a decimal integer; n a double as zelRealToStringC writes it with
// precision 16 and width 32 (stored/zel_real_text.h; C locale, whatever the
// process's locale).
// The class tag is a parameter: the NBX build writes "ClassID", other builds
// pass their own.
//
// Also here: the two scanners that find an element in such a string. They
// are no XML parser: they look for tags by name, and stop at the given length
// or at the first zero byte, whichever comes first; nothing past either is
// ever read.
//
// Threads: no shared state.
#ifndef ZEL_RESULT_STRING_H
#define ZEL_RESULT_STRING_H

#include <cstddef>
#include <cstdint>

#include "kernel/results/zel_result_records.h"

inline constexpr const char* ZEL_CLASS_TAG = "ClassID";

// A new[] zero-terminated string that the caller frees with delete[]; a null
// record gives "". Memory exhaustion throws (std::bad_alloc or
// ZELMemoryException).
char* zelModelPredictedClassSerialize(const ZELModelPredictedClass* record,
                                      const char* classTag = ZEL_CLASS_TAG);
char* zelModelAssignedClusterSerialize(const ZELModelAssignedCluster* record);
char* zelModelPredictedValueSerialize(const ZELModelPredictedValue* record);

// Writes the record's string with its terminator into buffer, which holds
// capacity bytes, from its start; returns buffer. A null buffer or record, or
// a record with no set value, leaves the buffer unchanged and returns it. A
// string that does not fit (with its terminator) leaves the buffer unchanged
// and returns null. Memory exhaustion throws.
char* zelModelPredictedClassSerializeInto(char* buffer, size_t capacity,
                                          const ZELModelPredictedClass* record,
                                          const char* classTag = ZEL_CLASS_TAG);
char* zelModelAssignedClusterSerializeInto(char* buffer, size_t capacity,
                                           const ZELModelAssignedCluster* record);
char* zelModelPredictedValueSerializeInto(char* buffer, size_t capacity,
                                          const ZELModelPredictedValue* record);

// The start tag of the first element named name in text[0, length): a "<"
// followed by the name and then a blank, "/", ">" or the end of the text.
// Returns its "<", with tagLength the bytes up to and including the first
// ">" after it (or up to the end of the text); null when there is none (or
// text or name is null, or name is empty).
const char* zelXmlFindElem(const char* text, size_t length, const char* name,
                           size_t& tagLength);
// The content of that element: from after its start tag up to the "</name"
// (prefix comparison) that closes it, counting nested "<name" starts, or to
// the end of the text when none does. Null when there is no start tag or it
// is an empty element ("<Conf/>").
const char* zelXmlFindContent(const char* text, size_t length, const char* name,
                              size_t& contentLength);

// The element's content as an integer: its leading decimal integer as atoi
// reads it (blanks, a sign, digits; 0 without digits), clamped to the
// 32-bit range. found is false (and the result 0) when there is no content.
int32_t zelResultElemInt(const char* text, size_t length, const char* name, bool& found);
// The element's content as a real when the whole of it is a C-locale number
// (zelStringToRealC); false when it is absent, empty or not a number.
// Memory exhaustion throws.
bool zelResultElemReal(const char* text, size_t length, const char* name, double& value);

#endif
