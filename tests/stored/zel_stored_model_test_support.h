// tests/stored/zel_stored_model_test_support.h
// The data dictionary that the stored-model tests build their documents on:
// a continuous field "a", a categorical "c" and a categorical "n" marked as
// numeric.
#ifndef ZEL_STORED_MODEL_TEST_SUPPORT_H
#define ZEL_STORED_MODEL_TEST_SUPPORT_H

namespace storedmodeltest {

inline const char* const kDictionary =
    "<DataDictionary numberOfFields=\"3\">"
    "<DataField name=\"a\" optype=\"continuous\"/>"
    "<DataField name=\"c\" optype=\"categorical\"/>"
    "<DataField name=\"n\" optype=\"categorical\" x-isNumeric=\"1\"/>"
    "</DataDictionary>";

}  // namespace storedmodeltest

#endif
