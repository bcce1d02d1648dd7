// Helpers of the tvkcore tests: an error handler that records the library's
// errors on the calling thread, and an agent whose table a test can fill.
#ifndef TVK_TEST_UTIL_H
#define TVK_TEST_UTIL_H

#include <string>
#include <vector>

#include "platform/tvk/tvk_object.h"

struct TVKRecordedError {
    long number;
    std::string object;   // first text: the reporting object
    std::string arg1;     // second text
};

// Errors reported through recordError on this thread since the last take.
inline std::vector<TVKRecordedError>& recordedErrors() {
    thread_local std::vector<TVKRecordedError> errors;
    return errors;
}

inline void recordError(long number, char* t1, char* t2, char* t3, char* t4, char* t5) {
    recordedErrors().push_back({number, t1, t2});
    delete[] t1;
    delete[] t2;
    delete[] t3;
    delete[] t4;
    delete[] t5;
}

inline std::vector<long> takeErrorNumbers() {
    std::vector<long> numbers;
    for (const TVKRecordedError& e : recordedErrors()) numbers.push_back(e.number);
    recordedErrors().clear();
    return numbers;
}

class TestAgent : public TVKAgent {
public:
    explicit TestAgent(const char* name = "Agent") : TVKAgent(IString(name), 1122) {
        setErrHandler(recordError);
    }
    int append(TVKObject* o) { return appendTVKObject(o); }
};

#endif
