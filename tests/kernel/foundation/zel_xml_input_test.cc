// tests/kernel/foundation/zel_xml_input_test.cc
#include "kernel/foundation/zel_xml_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "kernel/foundation/zel_dom_parser.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_xml_input_test {

// Keeps a file with the given content for as long as the object lives, so it has to outlive
// whatever opens the file by its path.
class TempFile {
public:
    explicit TempFile(const std::string& content) : path(zeltest::tempPath("zelxmlin")) {
        // Binary mode keeps CR LF as given. The temporary stream closes at the end of the
        // statement, so the file is complete before a test reads it.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(XMLInputStream, DeliversTheFileByteForByte) {
    const std::string content = "<a>\r\nline\r\n</a>\n\xff";   // CR LF kept as it is
    TempFile file(content);
    std::unique_ptr<ZELDBinInputStream> stream(new ZELDBinInputStream(file.path.c_str()));
    XMLByte buffer[8];
    std::string read;
    // Asking for no bytes returns 0 as well, so here 0 does not mean the end of the file.
    EXPECT_EQ(0u, stream->readBytes(buffer, 0));
    EXPECT_EQ(0u, stream->curPos());
    // The 17 bytes come in pieces of at most 5, so the position is checked along the way and not
    // only at the end.
    for (XMLSize_t n; (n = stream->readBytes(buffer, 5)) > 0;) {
        read.append(reinterpret_cast<char*>(buffer), n);
        EXPECT_EQ(read.size(), stream->curPos());
    }
    EXPECT_EQ(content, read);
    EXPECT_EQ(0u, stream->readBytes(buffer, 5));
    EXPECT_EQ(nullptr, stream->getContentType());

    // A stream for a file that cannot be opened reads like an empty one; readBytes alone does not
    // tell the two apart.
    std::unique_ptr<ZELDBinInputStream> missing(new ZELDBinInputStream("/nonexistent/zel/file.xml"));
    EXPECT_EQ(0u, missing->readBytes(buffer, 8));
    EXPECT_EQ(0u, missing->curPos());
}

TEST(XMLInputSource, ParsesAFileThroughTheHardenedParser) {
    TempFile file("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"1.1\"><Header/></PMML>\n");
    ZELDXMLInputSource source(file.path.c_str());
    EXPECT_TRUE(DOMString(source.getSystemId()).equals(DOMString(file.path.c_str())));

    ZELDOMParser parser;
    ZELDDOMErrorReporter reporter;
    // Set before parse, so that errors met while parsing reach the reporter checked below.
    parser.setErrorHandler(&reporter);
    parser.parse(source);
    EXPECT_EQ(0, reporter.isInError());
    DOM_Document doc = DOM_Document::adopt(parser.adoptDocument());
    ASSERT_FALSE(doc.isNull());
    EXPECT_TRUE(doc.getDocumentElement().getTagName().equals(u"PMML"));
    EXPECT_STREQ("UTF-8", parser.getEncodingStr()->c_str());
}

TEST(XMLInputFileToBuffer, WholeFileWithItsCount) {
    TempFile file("ab\r\ncd");
    int count = -1;
    char* text = zelTestFileToBuffer(file.path.c_str(), &count);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(7, count);   // six bytes and the NUL
    EXPECT_STREQ("ab\r\ncd", text);
    // The caller owns the buffer and frees it as an array.
    delete[] text;

    TempFile empty("");
    text = zelTestFileToBuffer(empty.path.c_str(), &count);
    ASSERT_NE(nullptr, text);
    // An empty file still gives a buffer, holding just the NUL; a null result is kept for failure.
    EXPECT_EQ(1, count);
    delete[] text;

    // A file that cannot be opened is a failure, not an empty file.
    count = -1;
    EXPECT_EQ(nullptr, zelTestFileToBuffer("/nonexistent/zel/file.xml", &count));
    // The count started at -1, so the 0 shows that the failing call sets it too.
    EXPECT_EQ(0, count);
}

}  // namespace zel_xml_input_test
