// engines/tree/zel_tree_option_parser.cc
#include "engines/tree/zel_tree_option_parser.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "engines/tree/zel_tree_files.h"
#include "engines/tree/zel_tree_globals.h"
#include "engines/tree/zel_tree_memory.h"
#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Turns the words of a command line or an options file into the shared tree settings, then checks
// the algorithm letters and maps them to codes. joinArguments builds one text from the argument
// array, and parseTreeOptions applies its words in order, so a later option overrides an earlier
// one. An options file is parsed in the middle of this, at the place where it is named.
// checkTreeAlgorithms has to run after parsing, since it reads the letters that the parser only
// stores. Parse errors stop the run, while a bad letter is returned as -2.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// atoi semantics in the C locale, clamped to int.
int wordToInt(const std::string& word) {
    long value = zelStrtolC(word.c_str(), nullptr, 10);
    // The clamp matters where long is wider than int; there 3000000000 becomes INT_MAX instead of
    // wrapping.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// atof semantics in the C locale.
double wordToReal(const std::string& word) { return zelStrtodC(word.c_str(), nullptr); }

// The limits are tested before the cast because converting an out-of-range or NaN double to int is
// undefined. 12.9 becomes 12 and 1e12 becomes INT_MAX.
int realToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// Leading blanks stay; only the end is trimmed.
std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    return text;
}

// The second name is built from the first: a name of model gives model.tree and model.tree.distr.
void setTreeFileNames(TreeSettings& settings, const std::string& name) {
    settings.treeFileName = name + ".tree";
    settings.distributionFileName = settings.treeFileName + ".distr";
}

// Declared ahead because parseOptionsFile and parseOptions call each other.
void parseOptions(std::string_view text, int nesting);

// Reads the options file at this nesting and parses its words.
void parseOptionsFile(const std::string& fileName, int nesting) {
    // Ends the recursion when an options file names itself, directly or through another file. The
    // text given to parseTreeOptions has nesting 0 and a file named in it has nesting 1.
    if (nesting > maxOptionsFileNesting) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8669, fileName.c_str());
        stopRun(-2);
    }
    std::string fileText;
    if (readOptionsFile(fileName.c_str(), fileText) < 0) stopRun(-2);
    // Don't read fileName after this call: the caller passes the optionsFileName setting, which a
    // nested -options word overwrites.
    parseOptions(fileText, nesting);
}

void parseOptions(std::string_view text, int nesting) {
    TreeSettings& s = treeSettings();
    bool more = true;
    // The value word after word i; a missing one is empty and ends the parse.
    int i = 1;
    // Advances the loop's own word index, so the next pass starts behind the value. It also
    // updates more, which the loop tests at its end.
    auto value = [&]() {
        ++i;
        return optionWord(text, i, more);
    };
    for (;; ++i) {
        const std::string word = optionWord(text, i, more);
        if (!more) return;
        if (word == "-options") {
            s.optionsFileName = value();
            // The file's words take effect before the words that follow -options here, so those
            // can still override the file.
            parseOptionsFile(s.optionsFileName, nesting + 1);
        } else if (word == "-help") {
            printTreeUsage();
            stopRun(0);
        } else if (word == "-in") {
            s.inFileName = value();
        } else if (word == "-apply" || word == "-prune") {
            const bool prune = word == "-prune";
            // The last of -apply and -prune decides the mode, since each sets both flags. The
            // unpruned-tree flag is only ever cleared here, so an earlier -prune keeps its effect
            // on it.
            setTreeFileNames(s, value());
            s.applyMode = !prune;
            s.pruneMode = prune;
            s.training = false;
            if (prune) s.writeUnprunedTree = false;
        } else if (word == "-space") {
            s.spaceDirectory = value();
        } else if (word == "-pruning") {
            // Only the first character counts, so MDL is read as M. An empty value stores a zero
            // character, which checkTreeAlgorithms rejects later.
            s.pruningLetter = value()[0];
        } else if (word == "-text") {
            s.textFileName = value();
        } else if (word == "-out") {
            s.outFileName = value();
        } else if (word == "-buf") {
            // The value is in units of 2^20 bytes and is widened before multiplying: 4096 gives
            // 4294967296, which would not fit in an int.
            s.memory.memoryLimit = int64_t{wordToInt(value())} * (int64_t{1} << 20);
        } else if (word == "-memChkRelax") {
            s.memory.relaxation = static_cast<float>(wordToReal(value()));
        } else if (word == "-list") {
            s.listSize = wordToInt(value());
        } else if (word == "-scale") {
            s.scale = true;
        } else if (word == "-growthSize") {
            s.growthSize = wordToInt(value());
        } else if (word == "-pruneSize") {
            s.pruneSize = wordToInt(value());
        } else if (word == "-growthDepth") {
            s.growthDepth = wordToInt(value());
        } else if (word == "-pruneDepth") {
            s.pruneDepth = wordToInt(value());
        } else if (word == "-growthPurity") {
            // Given in percent and stored as a fraction, so 95 becomes 0.95; -acc is handled the
            // same way.
            s.growthPurity = static_cast<float>(wordToReal(value()) * 0.01);
        } else if (word == "-featureWeight") {
            const std::string name = value();
            // Has to be saved before the weight is read, because that call overwrites more. A
            // missing name sets nothing, but a name without a weight is stored with weight 0.
            const bool named = more;
            const float weight = static_cast<float>(wordToReal(value()));
            if (named) setFeatureWeight(name, weight);
        } else if (word == "-acc") {
            s.accuracy = static_cast<float>(wordToReal(value()) * 0.01);
        } else if (word == "-mdl") {
            s.mdl = true;
        } else if (word == "-S") {
            s.sampling = true;
        } else if (word == "-sub") {
            s.subsettingLetter = value()[0];
        } else if (word == "-i") {
            s.splitIndexLetter = value()[0];
        } else if (word == "-onDisk") {
            s.onDisk = true;
        } else if (word == "-multiple") {
            s.multiple = true;
        } else if (word == "-unified") {
            s.unified = true;
        } else if (word == "-depthFirst") {
            s.depthFirst = true;
        } else if (word == "-numGainCharts") {
            // Read as a real number first, so 1e2 means 100 here, while the options read by
            // wordToInt would stop at the e and give 1.
            s.numGainCharts = realToInt(wordToReal(value()));
        } else if (word == "-pruningWeighting") {
            s.pruningWeighting = wordToReal(value());
        } else if (word == "-sampleFraction") {
            s.sampleFraction = static_cast<float>(wordToReal(value()));
        } else if (word == "-pruneFactor") {
            int ok = 0;
            // Uses the default locale, unlike the other numbers, which are read in the C locale;
            // the accepted decimal sign can therefore differ.
            s.pruneFactor = ZELString(value().c_str()).asDoubleNLS(ok, ZELString::getDefaultLocale());
        } else if (word == "-confidenceOnlyforClass" || word == "-gains") {
            s.confidenceClassLabel = withoutTrailingBlanks(value());
            s.confidenceOnly = true;
        } else if (word == "-distrSizeThreshold") {
            s.distributionSizeThreshold = wordToInt(value());
        } else if (word == "-par") {
            // The value is read and dropped, since optionFileName looks it up in the arguments
            // itself. Without this call the file name would be taken for an unknown option.
            value();
        } else {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8400, word.c_str());
            stopRun(-2);
        }
        // Reached with more false when an option's value was missing. The setting has already
        // received the empty word by then, so a final -list leaves a list size of 0.
        if (!more) return;
    }
}

// The diagnostic text and message of an invalid letter.
short invalidLetter(long message, const std::string& text, char letter) {
    zelDiagnostic(text);
    const std::string argument = letter != '\0' ? std::string(1, letter) : std::string();
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, message, argument.c_str());
    return -2;
}

// A zero character gives an empty string; a one-character string holding it would put a NUL in the
// middle of the message text.
std::string letterText(char letter) { return letter != '\0' ? std::string(1, letter) : std::string(); }

}  // namespace

// The result is 0 whenever the parse returns. Settings that no word mentions keep their values
// from before the call.
int parseTreeOptions(std::string_view text) {
    parseOptions(text, 0);
    return 0;
}

std::string joinArguments(int argc, const char* const* argv) {
    std::string text;
    // Starts at 1 to leave out the program name.
    for (int a = 1; a < argc; ++a) {
        const std::string_view argument = argv[a] != nullptr ? argv[a] : "";
        // An empty or null argument is written as a quoted empty word, so it keeps its place as an
        // option's value. The arguments -in and my file give -in "my file" with a blank after
        // each.
        bool oneWord = !argument.empty();
        for (char c : argument) {
            if (isBlank(c)) oneWord = false;
        }
        if (oneWord) {
            text.append(argument).append(" ");
        } else {
            text.append("\"").append(argument).append("\" ");
        }
    }
    return text;
}

// The first -par wins. An absent option and one without a value both give an empty string, so the
// caller can't tell them apart.
std::string optionFileName(int argc, const char* const* argv) {
    for (int a = 0; a < argc; ++a) {
        if (argv[a] != nullptr && std::string_view(argv[a]) == "-par") {
            return a + 1 < argc && argv[a + 1] != nullptr ? std::string(argv[a + 1]) : std::string();
        }
    }
    return std::string();
}

// Replaces the text by the file's words with one space between them and returns their number. A
// file holding a, a tab, b and a newline gives "a b" and 2; a file of blanks gives an empty text
// and 0.
int readOptionsFile(const char* fileName, std::string& text) {
    std::ifstream in;
    openTextInput(fileName, in);
    text.clear();
    int words = 0;
    std::string current;
    char c;
    auto endWord = [&]() {
        if (current.empty()) return;
        if (words > 0) text.push_back(' ');
        text.append(current);
        current.clear();
        ++words;
    };
    while (in.get(c)) {
        if (isBlank(c)) {
            endWord();
        } else {
            current.push_back(c);
        }
    }
    // The last word may end at the end of the file with no blank behind it, so it is closed here.
    endWord();
    return words;
}

short checkTreeAlgorithms() {
    TreeSettings& s = treeSettings();
    // The letters are case-sensitive, and the same letter means different things in different
    // switches: m is code 0 for pruning but 2 for the split index. The first bad letter returns at
    // once, leaving the codes after it unset.
    switch (s.pruningLetter) {
        case 'm': s.pruningCode = 0; break;
        case 'M': s.pruningCode = 1; break;
        case 'B': s.pruningCode = 2; break;
        default:
            return invalidLetter(8413,
                                 "Invalid pruning algorithm (" + letterText(s.pruningLetter) +
                                     ") specified\n  valid choices (m - MDL, M - Partial-MDL, B- Full and Partial MDL\n",
                                 s.pruningLetter);
    }
    switch (s.splitIndexLetter) {
        case 'g': s.splitIndexCode = 0; break;
        case 't': s.splitIndexCode = 1; break;
        case 'm': s.splitIndexCode = 2; break;
        case 'n': s.splitIndexCode = 3; break;
        case 'r': s.splitIndexCode = 4; break;
        default:
            return invalidLetter(8414,
                                 "Invalid splitting index " + letterText(s.splitIndexLetter) +
                                     " specified\n  valid choices (m - MDL, g - GINI, t - TWOING, n - TWOING "
                                     "(w/o end/cut pref)\n",
                                 s.splitIndexLetter);
    }
    switch (s.subsettingLetter) {
        case 'e': s.subsettingCode = 0; break;
        case 'g': s.subsettingCode = 1; break;
        default:
            return invalidLetter(8415,
                                 "Invalid subsetting algorithm " + letterText(s.subsettingLetter) +
                                     " specified\n  valid choices (e - enumerate, g - greeedy\n",
                                 s.subsettingLetter);
    }
    // A training run uses MDL whether or not -mdl was given; -apply and -prune clear the training
    // flag and so keep the option's own value.
    if (s.training) s.mdl = true;
    return 0;
}

void printTreeUsage() { zelDiagnostic("sliq usage:\n\n    sliq -par <parfile>\n\n"); }

void setFeatureWeight(std::string_view name, float weight) {
    const int position = featureNameDictionary().lookupOrAdd(name, false);
    BoundedArray<float>& weights = featureWeights();
    // The weights are indexed by the name's position in the dictionary, so the array must reach
    // that position before the write. With size 3, capacity 4 and position 6 it grows by 4 and its
    // size is set to 7.
    if (position >= weights.capacity()) weights.grow(position + 1 - weights.size());
    if (position >= weights.size()) weights.setSize(position + 1);
    weights[position] = weight;
}
