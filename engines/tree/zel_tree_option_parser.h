// engines/tree/zel_tree_option_parser.h
// The option parser of a tree-growing run: it reads an option text in the
// form of a command line (and the options files it names) into the
// process-wide option variables of treeSettings(), checks the three algorithm
// letters and writes the usage text.
//
// Numbers in option words are read in the C locale with the semantics of
// atoi and atof: the leading number of the word, 0 when there is none;
// integers beyond the range of int are clamped. "-buf" is megabytes, the
// limit computed in 64 bits. The one exception is "-pruneFactor", which is
// read as a number of the calling thread's locale.
//
// Errors are reported as messages and end the run with stopRun
// (zel_tree_memory.h). Options files nest at most 16 deep.
//
// Threads: training runs, and only they, set the option variables; they are
// single-threaded by contract.
#ifndef ZEL_TREE_OPTION_PARSER_H
#define ZEL_TREE_OPTION_PARSER_H

#include <string>
#include <string_view>

#include "engines/tree/zel_tree_options.h"

// Options files that an option text may open one inside the other.
inline constexpr int maxOptionsFileNesting = 16;

// Parses one option text into the option variables; returns 0. A word that
// is no option gives 8400 and a stop with -2; an options file that cannot be
// opened 8402 (path, "1"); options files nested too deep 8669; "-help"
// writes the usage text and stops with 0.
int parseTreeOptions(std::string_view text);

// The arguments from the second on, each followed by one blank; an argument
// that is not exactly one word is written in double quotes.
std::string joinArguments(int argc, const char* const* argv);

// The argument after the first "-par"; empty when there is none.
std::string optionFileName(int argc, const char* const* argv);

// Reads the file's white-space-separated words joined by single blanks into
// text; returns the number of words. A file that cannot be opened stops the
// run (8402).
int readOptionsFile(const char* fileName, std::string& text);

// Maps the pruning, split index and subsetting letters to their codes: 0, or
// -2 after the diagnostic text and message (8413, 8414, 8415) of the first
// invalid letter. Sets the MDL flag when the training flag is on.
[[nodiscard]] short checkTreeAlgorithms();

// Writes the usage text.
void printTreeUsage();

// Sets the weight of the attribute name (a new name takes the next free
// position of featureNameDictionary()).
void setFeatureWeight(std::string_view name, float weight);

#endif
