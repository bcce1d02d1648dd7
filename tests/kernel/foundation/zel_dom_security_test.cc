// tests/kernel/foundation/zel_dom_security_test.cc
// Model text comes from outside: a parse must never read a file or open a
// connection that the document names, and must not expand entities without
// bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_dom_parser.h"
#include "tests/kernel/foundation/zel_xml_test_support.h"

namespace zel_dom_security_test {

using zeltest::block;
using zeltest::CapturedMessages;

// A TCP listener on the loopback interface that counts the connections made
// to it and closes each at once (so a client that did connect fails quickly
// instead of waiting).
class ConnectionCounter {
public:
    ConnectionCounter() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port = ntohs(address.sin_port);
        server = std::thread([this] {
            while (!stop.load()) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) {
                    int client = accept(fd, nullptr, nullptr);
                    if (client >= 0) {
                        ++connections;
                        close(client);
                    }
                }
            }
        });
    }
    ~ConnectionCounter() {
        stop.store(true);
        if (server.joinable()) server.join();
        if (fd >= 0) close(fd);
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    bool listening() const { return port != 0; }
    int count() const { return connections.load(); }

private:
    int fd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::thread server;
};

// All text of the document's elements, in document order.
std::string allText(const ZELDOMDocument& doc, const DOM_Node& node) {
    std::string text;
    for (DOM_Node c = node.getFirstChild(); !c.isNull(); c = c.getNextSibling()) {
        if (c.getNodeType() == DOM_Node::TEXT_NODE) text += doc.DOMStringToZELString(c.getNodeValue()).c_str();
        else text += allText(doc, c);
    }
    return text;
}

class TempFile {
public:
    TempFile(const char* stem, const std::string& content) : path(zeltest::tempPath(stem)) {
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(XMLReaderSecurity, ExternalDTDAndEntitiesAreNeverRead) {
    CapturedMessages messages;
    // Were the DTD read, the document would be valid and its root would get
    // a default attribute; were the entity read, its text would show.
    TempFile dtd("zelxmldtd",
                 "<!ELEMENT PMML (#PCDATA)>\n"
                 "<!ATTLIST PMML version CDATA #IMPLIED leaked CDATA \"SECRET-DTD\">\n");
    TempFile entity("zelxmlent", "SECRET-ENTITY");
    ConnectionCounter server;
    ASSERT_TRUE(server.listening());

    struct Form {
        std::string what, dtd, entity;
    } forms[] = {
        {"local paths", dtd.path, entity.path},
        {"file URLs", "file://" + dtd.path, "file://" + entity.path},
        {"http URLs", server.url("/pmml.dtd"), server.url("/entity.txt")},
    };
    for (const auto& f : forms) {
        std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE PMML SYSTEM \"" + f.dtd +
                           "\" [\n  <!ENTITY ext SYSTEM \"" + f.entity +
                           "\">\n]>\n<PMML version=\"1.1\">before&ext;after</PMML>";
        ZELLangContext context;

        // Without validation: parsed, the DTD skipped, the entity empty.
        ZELDOMDocument doc;
        ASSERT_EQ(0, ZELDOMDocument::parseDocument(block(text), 0, &context, doc)) << f.what;
        DOM_Element root = doc.getDOMDocumentElement();
        EXPECT_FALSE(root.hasAttribute("leaked")) << f.what;
        EXPECT_EQ("beforeafter", allText(doc, root)) << f.what;

        // Validation would need the DTD: refused, with a message.
        int before = messages.count(2497, "(E)");
        ZELDOMDocument validated;
        EXPECT_EQ(-2, ZELDOMDocument::parseDocument(block(text), 1, &context, validated)) << f.what;
        EXPECT_EQ(before + 1, messages.count(2497, "(E)")) << f.what;
        EXPECT_TRUE(validated.getDOMDocument().isNull()) << f.what;
    }
    // Nor is an external parameter entity of the internal subset read.
    std::string pe = "<!DOCTYPE PMML [<!ENTITY % pe SYSTEM \"" + dtd.path + "\"> %pe;]><PMML/>";
    ZELLangContext context;
    ZELDOMDocument doc;
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(block(pe), 0, &context, doc));
    EXPECT_FALSE(doc.getDOMDocumentElement().hasAttribute("leaked"));

    // The server's thread needs a moment to see a connection that was made.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, server.count());
    EXPECT_EQ(std::string::npos, messages.text().find("SECRET"));
}

// A parse that expanded every entity would take minutes; a bounded one ends in
// well under a second, or some seconds under a sanitizer on a busy machine.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::seconds kBoundedParseTime{40};
#else
constexpr std::chrono::seconds kBoundedParseTime{2};
#endif

TEST(XMLReaderSecurity, EntityExpansionIsBounded) {
    // A million expansions: small enough to finish without a limit, far
    // beyond the limit. The declaration of an attribute's default value
    // expands its entities while the DTD is read, outside the library's own
    // count of expansions.
    std::string entities = "<!DOCTYPE z [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 6; ++i) {
        entities += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) entities += "&l" + std::to_string(i - 1) + ";";
        entities += "\">\n";
    }
    struct Case {
        const char* where;
        std::string tail;
    } cases[] = {
        {"content", "]>\n<z>&l6;</z>"},
        {"attribute value", "]>\n<z a=\"&l6;\"/>"},
        {"attribute default", "<!ATTLIST z a CDATA \"&l6;\">\n]>\n<z/>"},
    };
    for (const Case& c : cases) {
        std::string text = entities + c.tail;
        for (int validate = 0; validate <= 1; ++validate) {
            CapturedMessages messages;
            ZELLangContext context;
            ZELDOMDocument doc;
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(-2, ZELDOMDocument::parseDocument(block(text), validate, &context, doc))
                << c.where << " validate " << validate;
            EXPECT_LT(std::chrono::steady_clock::now() - start, kBoundedParseTime) << c.where;
            EXPECT_EQ(2497, ZELMsg::getLastMessageNumber()) << c.where;
            EXPECT_EQ(1, messages.count(2497, "(E)")) << c.where << " validate " << validate;
            EXPECT_TRUE(doc.getDOMDocument().isNull()) << c.where;
        }
    }
}

TEST(XMLReaderSecurity, LargeDocumentsOfSmallNodesStillParse) {
    // The bound on what a parse may build grows with the input: documents of
    // many small elements, attributes and texts, whose trees take many times
    // their own size, still parse.
    std::string text = "<r>";
    for (int i = 0; i < 40000; ++i) text += "<a b='' c=''>x<!---->y</a><e" + std::to_string(i % 5000) + "/>";
    text += "</r>";
    for (int utf16 = 0; utf16 <= 1; ++utf16) {
        std::string bytes = text;
        ZELLangContext context;
        if (utf16) {
            bytes = zeltest::utf16Bytes(std::u16string(text.begin(), text.end()), true);
            context.isUTF16BE = 1;
        }
        ZELDOMDocument doc;
        ASSERT_EQ(0, ZELDOMDocument::parseDocument(block(bytes), 0, &context, doc)) << utf16;
        EXPECT_EQ(80000u, doc.getDOMDocumentElement().getChildNodes().getLength());
    }
}

TEST(XMLReaderSecurity, CharacterReferencesAndInternalEntitiesStillWork) {
    // Predefined entities and character references do not count as
    // expansions, however many a model holds.
    std::string text = "<!DOCTYPE P [<!ENTITY co \"Company\">]><P a=\"&co;\">&co; &co;<T>";
    ASSERT_GT(ZELDOMParser::cvEntityExpansionLimit, 3u);
    for (int i = 0; i < 20000; ++i) text += "&amp;&lt;&#65;&quot;";
    text += "</T></P>";
    ZELLangContext context;
    ZELDOMDocument doc;
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(block(text), 0, &context, doc));
    ZELString a;
    EXPECT_EQ(0, doc.getAttributeValue(doc.getDOMDocumentElement(), "a", a));
    EXPECT_STREQ("Company", a.c_str());
    std::string all = allText(doc, doc.getDOMDocumentElement());
    EXPECT_EQ(0u, all.find("Company Company&<A\"&<A\""));
    EXPECT_EQ(15u + 20000u * 4u, all.size());
}

}  // namespace zel_dom_security_test
