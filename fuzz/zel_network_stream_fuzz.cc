// fuzz/zel_network_stream_fuzz.cc
// The neural-network library's stream on any text: an agent restores its
// contained objects through the library's factory (back-propagation
// networks and Kohonen maps). A stream that restores is saved again; that
// text must restore and save to itself.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/zel_fuzz_support.h"
#include "platform/tvk/tvk_object.h"

namespace {

void dropError(long, char* t1, char* t2, char* t3, char* t4, char* t5) {
    delete[] t1;
    delete[] t2;
    delete[] t3;
    delete[] t4;
    delete[] t5;
}

class Agent : public TVKAgent {
public:
    Agent() : TVKAgent(IString("Agent"), 1122) { setErrHandler(dropError); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::quietKernel();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Agent agent;
    if (agent.restore(in) == 0) return 0;
    std::ostringstream saved;
    zelfuzz::require(agent.save(saved) == 1, "a restored agent saves");
    std::istringstream again(saved.str());
    Agent copy;
    zelfuzz::require(copy.restore(again) == 1, "a saved agent restores");
    std::ostringstream savedAgain;
    zelfuzz::require(copy.save(savedAgain) == 1, "a restored copy saves");
    zelfuzz::require(saved.str() == savedAgain.str(), "save, restore and save give the same text");
    return 0;
}
