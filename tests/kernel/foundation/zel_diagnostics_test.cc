/*
 * Checks which receiver gets a diagnostic text. A ZELDiagnosticCapture takes the texts of its own
 * thread while it lives and gives way to the one it replaced when it ends, so captures nest by
 * scope. A sink set with zelSetDiagnosticSink receives texts from several threads, each in one
 * call.
 */
#include "kernel/foundation/zel_diagnostics.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel_diagnostics_test {

TEST(Diagnostics, ThreadCaptureGetsWholeTextsAndRestoresThePreviousSink) {
    {
        ZELDiagnosticCapture outer;
        {
            ZELDiagnosticCapture inner;
            zelDiagnostic("first line\nsecond line\n");
            EXPECT_EQ("first line\nsecond line\n", inner.text());
            EXPECT_EQ(1, inner.count());
        }
        zelDiagnostic("after");
        EXPECT_EQ("after", outer.text());
    }
}

TEST(Diagnostics, TextsOfConcurrentThreadsNeverInterleave) {
    std::vector<std::string> received;
    std::mutex m;
    zelSetDiagnosticSink([&](std::string_view text) {
        std::lock_guard<std::mutex> lock(m);
        received.emplace_back(text);
    });
    auto work = [](char c) {
        std::string text(200, c);
        text += '\n';
        for (int i = 0; i < 200; ++i) zelDiagnostic(text);
    };
    std::thread a(work, 'a'), b(work, 'b');
    a.join();
    b.join();
    // The sink refers to the local vector and mutex, so it is removed before they go out of scope.
    zelSetDiagnosticSink(nullptr);
    // Two threads send 200 texts each, which makes 400, and each is 200 letters plus a newline,
    // which makes 201.
    ASSERT_EQ(400u, received.size());
    for (const auto& text : received) {
        ASSERT_EQ(201u, text.size());
        EXPECT_EQ(std::string::npos, text.find(text[0] == 'a' ? 'b' : 'a'));
    }
}

TEST(Diagnostics, ThreadSinkOfOneThreadDoesNotSeeAnotherThreadsTexts) {
    ZELDiagnosticCapture capture;
    std::string otherText;
    std::thread other([&] {
        ZELDiagnosticCapture own;
        zelDiagnostic("other");
        otherText = own.text();
    });
    other.join();
    zelDiagnostic("mine");
    EXPECT_EQ("mine", capture.text());
    EXPECT_EQ("other", otherText);
}

}  // namespace zel_diagnostics_test
