// tools/nbxrun/nbxrun_model.cc
// The stored model's text is read as a plain scan of its MiningSchema, not
// parsed again: the import parsed and checked the document already, and the
// names only go into a message.
#include "tools/nbxrun/nbxrun_model.h"

#include <cstdint>

#include "platform/nbx/nbx_host.h"
#include "stored/zel_stored_model.h"

namespace {

// UTF-16BE bytes as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Of(const unsigned char* bytes, size_t length) {
    std::string out;
    out.reserve(length / 2);
    // The loop needs two bytes per step, so an odd last byte is dropped.
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint32_t c = static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
            uint32_t low = static_cast<uint32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each surrogate carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600, and the extra step of i skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A joined pair is 0x10000 or more by now, so what is still in this range is a high half
        // without its partner or a low half on its own.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the OR, here and below. U+00E9 gives 0xC0 | 3 and 0x80
            // | 0x29, the bytes C3 A9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The predefined entities of an attribute value decoded.
std::string unescaped(const std::string& value) {
    static const struct {
        const char* entity;
        char c;
    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // A single pass never looks at its own output again, so "&amp;lt;" becomes "&lt;" and not "<".
    // Text that matches no entry of the table, a numeric reference included, is copied unchanged.
    for (size_t i = 0; i < value.size(); ++i) {
        bool replaced = false;
        for (const auto& e : entities) {
            if (value.compare(i, std::char_traits<char>::length(e.entity), e.entity) == 0) {
                out += e.c;
                // One less than the entity's length, because the loop adds one itself.
                i += std::char_traits<char>::length(e.entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += value[i];
    }
    return out;
}

// The value of attribute name in the tag text, or false.
bool attribute(const std::string& tag, const char* name, std::string& value) {
    const std::string key = name;
    // An occurrence of the key counts only with white space before it and an equals sign and a
    // quote after it; otherwise the search moves on. So in a tag with rename="a" name="b", looking
    // for "name" passes over the first attribute and gives "b".
    for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r')) {
            continue;
        }
        size_t i = at + key.size();
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so "it's" in double quotes is
        // kept whole.
        size_t close = tag.find(tag[i], i + 1);
        if (close == std::string::npos) return false;
        value = unescaped(tag.substr(i + 1, close - i - 1));
        return true;
    }
    return false;
}

}  // namespace

// The locator's bytes are read, viewed as a stored model and turned into UTF-8 before the scan. A
// failure on the way gives an empty list and no error, so a caller can't tell it from a model
// without active fields.
std::vector<std::string> nbxRunModelInputFields(sqludf_locator model) {
    std::string bytes;
    if (!nbxReadLocator(model, bytes)) return {};
    ZELStoredModelView view;
    if (zelReadStoredModel(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), view) != 0) {
        return {};
    }
    const std::string text = utf8Of(view.text, view.textBytes);
    // The model element follows the DataDictionary; its MiningSchema is the
    // first one after it.
    size_t dictionary = text.find("</DataDictionary>");
    // Starting behind the dictionary's end tag keeps the scan out of what comes before the model
    // element. Without that tag the search covers the whole text.
    size_t schema = text.find("<MiningSchema", dictionary == std::string::npos ? 0 : dictionary);
    if (schema == std::string::npos) return {};
    size_t schemaEnd = text.find("</MiningSchema>", schema);
    std::vector<std::string> fields;
    // find gives npos when no field is left, and npos is never less than schemaEnd, so the loop
    // also ends when the schema's end tag was not found.
    for (size_t at = text.find("<MiningField", schema); at < schemaEnd; at = text.find("<MiningField", at + 1)) {
        size_t end = text.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = text.substr(at, end - at);
        std::string name, usage;
        if (!attribute(tag, "name", name)) continue;
        // A field without usageType makes attribute return false and is kept; one marked
        // "predicted", for example, is left out.
        if (attribute(tag, "usageType", usage) && usage != "active") continue;
        fields.push_back(name);
    }
    return fields;
}
