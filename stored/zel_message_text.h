// stored/zel_message_text.h
// The text that both database layers build from the thread's last kernel
// message: "W" or "E", its number, a blank, then its non-empty arguments
// 1..count as "%<i>=<argument> ". The arguments share a budget: with g of
// them given each gets share(g) bytes, and what the shorter ones leave is
// spread over the longer ones, which `cut` shortens to that length (a layer
// cuts bytes, or whole characters).
#ifndef ZEL_UDF_MESSAGE_TEXT_H
#define ZEL_UDF_MESSAGE_TEXT_H

#include <cstddef>
#include <functional>
#include <string>

std::string zelBudgetedMessageText(char kind, int count, const std::function<std::size_t(std::size_t)>& share,
                                   const std::function<std::string(const std::string&, std::size_t)>& cut);

#endif
