// Helpers of the tvkcore tests: an error handler that records the library's
// errors on the calling thread, and an agent whose table a test can fill.
#ifndef TVK_TEST_UTIL_H
#define TVK_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Restores every prefix of full, the stream of a TestAgent holding two
// Network objects: a prefix that ends a record (or its line end) restores
// that many objects without an error; any other fails with one error.
template <class Network>
void expectCutsFailUnlessRecordsAreWhole(const std::string& full) {
    std::vector<size_t> ends;   // ends of the agent's and the objects' records
    {
        std::istringstream in(full);
        TestAgent probe;
        probe.TVKObject::restore(in);
        ends.push_back(static_cast<size_t>(in.tellg()));
        for (int i = 0; i < 2; ++i) {
            long type;
            std::string name;
            in >> type >> name;
            Network n(IString("n"));
            ASSERT_EQ(1, n.restore(in));
            ends.push_back(static_cast<size_t>(in.tellg()));
        }
    }
    for (size_t cut = 0; cut < full.size(); ++cut) {
        int whole = -1;   // objects in the prefix when it ends a record
        for (size_t e = 0; e < ends.size(); ++e) {
            if (cut == ends[e] || cut == ends[e] + 1) whole = static_cast<int>(e);
        }
        std::istringstream in(full.substr(0, cut));
        TestAgent agent;
        const int ok = agent.restore(in);
        const std::vector<long> errors = takeErrorNumbers();
        if (whole >= 0) {
            EXPECT_EQ(1, ok) << cut;
            EXPECT_EQ(whole, agent.getTVKObjectCount()) << cut;
            EXPECT_TRUE(errors.empty()) << cut;
        } else {
            EXPECT_EQ(0, ok) << cut << ": " << full.substr(0, cut);
            EXPECT_EQ(1u, errors.size()) << cut;
        }
    }
}


#endif
