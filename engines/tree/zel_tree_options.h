// engines/tree/zel_tree_options.h
// Word handling of the tree code's option texts.
#ifndef ZEL_TREE_OPTIONS_H
#define ZEL_TREE_OPTIONS_H

#include <string>
#include <string_view>

// Word n (from 1) of an option text. Words are separated by white space; a
// run that starts with a double quote is one word up to the next double
// quote (or the end), without the quotes. Fewer than n words: empty, and
// more is cleared.
std::string optionWord(std::string_view text, int n, bool& more);

#endif
