/*
 * Fetches each message argument once, measures the non-empty ones to work out one common byte
 * limit, then appends them in order, passing just those above the limit to cut.
 */
#include "stored/zel_message_text.h"

#include <vector>

#include "kernel/foundation/zel_msg.h"

std::string zelBudgetedMessageText(char kind, int count, const std::function<std::size_t(std::size_t)>& share,
                                   const std::function<std::string(const std::string&, std::size_t)>& cut) {
    ZELMsg& msg = ZELMsg::getInstance();
    std::string text(1, kind);
    text += std::to_string(msg.getMessageNumber());
    text += ' ';
    std::vector<std::string> args(static_cast<std::size_t>(count));
    std::size_t given = 0;
    for (int i = 0; i < count; ++i) {
        args[static_cast<std::size_t>(i)] = msg.getMessageArg(i + 1).c_str();
        if (!args[static_cast<std::size_t>(i)].empty()) ++given;
    }
    // Leaving here keeps share from being called with 0, so it may divide by its argument.
    if (given == 0) return text;
    std::size_t each = share(given);
    std::size_t spare = 0;
    std::size_t longer = 0;
    for (const std::string& a : args) {
        if (a.empty()) continue;
        if (a.size() <= each) {
            spare += each - a.size();
        } else {
            ++longer;
        }
    }
    // With each = 10 and arguments of 4, 10 and 25 bytes, spare is 6 and longer is 1, so the limit
    // is 16 and only the third is cut.
    const std::size_t limit = each + (longer > 0 ? spare / longer : 0);
    for (int i = 0; i < count; ++i) {
        const std::string& a = args[static_cast<std::size_t>(i)];
        if (a.empty()) continue;
        text += '%';
        text += std::to_string(i + 1);
        text += '=';
        text += a.size() > limit ? cut(a, limit) : a;
        text += ' ';
    }
    return text;
}
