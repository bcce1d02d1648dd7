// A classification engine of the tests, for driving the NBX layer and its
// binding without a real engine (zelClassifEngines() of udf_tests; defined in
// zel_fake_engines_test.cc).
//
// Open takes any UTF-16BE text; a text holding "fail-open" fails (8660,
// -2) after handing out its handle. Fetch scores a row string:
//   the label is the row string itself and the confidence its length / 100;
//   a row "warn" raises warning 8651 (status 1), "fail" error 8651 (-2),
//   "throw" throws std::runtime_error("the test engine threw");
//   a row "long:<n>" gives a label of n characters "x".
// The tree slot holds this engine; the neural slot is empty (not in this
// build). The tree converter writes kFakeConvertedPMML to its output, or fails
// (-2 with message 8402) when the input holds "cannot convert".
#ifndef ZEL_FAKE_ENGINES_H
#define ZEL_FAKE_ENGINES_H

#include <atomic>
#include <string>

// Handles open now, and calls of the converter.
extern std::atomic<int> gFakeOpenHandles;
extern std::atomic<int> gFakeConversions;
// The model text (in UTF-8) of the last open.
std::string fakeLastOpenedText();
// The name of the thread's default converter during the last conversion.
std::string fakeConverterDuringConversion();

extern const char* const kFakeConvertedPMML;

#endif
