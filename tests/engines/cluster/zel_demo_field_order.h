// A demographic model whose three fields (categorical kind, discrete numeric
// rooms, continuous income) each carry a weight, a similarity scale and a
// value weighting type of their own, with its ClusteringField elements
// listed in any order; rows that tell the fields' weights apart.
#ifndef ZEL_DEMO_FIELD_ORDER_H
#define ZEL_DEMO_FIELD_ORDER_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zeldemofieldorder {

// The orders tried: the DataDictionary's, and others that move every field.
inline const std::vector<std::vector<std::string>>& orders() {
    static const std::vector<std::vector<std::string>> all = {
        {"kind", "rooms", "income"}, {"income", "rooms", "kind"}, {"rooms", "kind", "income"},
        {"income", "kind", "rooms"}, {"kind", "income", "rooms"},
    };
    return all;
}

// The PMML text with its ClusteringField elements in the order named.
inline std::string model(const std::vector<std::string>& order) {
    std::ifstream in(ZEL_TEST_DATA_DIR "/engines/cluster/demo_field_order.pmml", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    const std::string open = "<ClusteringField field=\"";
    const size_t first = text.find(open);
    size_t end = first;
    std::vector<std::pair<std::string, std::string>> elements;   // (field, element)
    for (size_t at = first; at != std::string::npos && at == end; at = text.find(open, end)) {
        end = text.find("/>", at) + 2;
        const size_t name = at + open.size();
        elements.emplace_back(text.substr(name, text.find('"', name) - name), text.substr(at, end - at));
    }
    std::string reordered;
    for (const std::string& field : order) {
        for (const auto& [name, element] : elements) {
            if (name == field) reordered += element;
        }
    }
    return text.replace(first, end - first, reordered);
}

// The columns of rows that tell the fields' weights apart (the caller
// wraps them as its layer wants): a full row, rows with one field only, and
// rows without income or with an outlier.
inline std::vector<std::string> rowColumns() {
    auto column = [](const char* name, const char* value) {
        return "<column name=\"" + std::string(name) + "\">" + value + "</column>";
    };
    return {
        column("kind", "flat") + column("rooms", "3") + column("income", "40"),
        column("rooms", "3"),
        column("kind", "barn"),
        column("income", "82"),
        column("kind", "house") + column("rooms", "1"),
        column("kind", "barn") + column("rooms", "4") + column("income", "112"),
    };
}

}  // namespace zeldemofieldorder

#endif
