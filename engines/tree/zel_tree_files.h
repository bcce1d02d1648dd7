// engines/tree/zel_tree_files.h
// Text-file utilities of the tree code: the result-file reader, the result
// writers and the growing run share them. Readers take whole lines of any
// length, LF and CR LF alike (a CR before the LF is dropped); writers end
// lines with "\r\n" (zelEndLine).
#ifndef ZEL_TREE_FILES_H
#define ZEL_TREE_FILES_H

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

// Opens a text file for reading; on failure 8402 (path, "1") and a stop with
// -2. Returns 0.
short openTextInput(const char* path, std::ifstream& in);
// Opens a text file for writing with truncation, imbued with the C locale and
// precision 9; out points at it. On failure 8402 (path, "2") and a stop.
short openTextOutput(const char* path, std::fstream& file, std::ostream*& out);
// Clears the stream, rewinds it, and reads lines until one equals the keyword.
bool findKeywordLine(std::istream& in, const std::string& keyword);
// Reads lines until one is not empty (true) or the stream ends (false).
bool readNonEmptyLine(std::istream& in, std::string& line);
// Copies the file line by line to out, each line ended with "\r\n". 0, or -2
// after 8509 (path, "2") on a hard read error. A file that cannot be opened
// stops the run (openTextInput).
short copyTextFile(std::ostream& out, const char* path);
// "Command Line: ", each argument and a blank (the argument at position 5 as
// "XXXXXXXX"), a line end, "Program Version: <version>", "Output File
// Version: 2.0" and an empty line. The banner echoes the command line: it
// must not be given secrets other than at position 5.
void writeRunBanner(int argc, const char* const* argv, std::ostream& out);

#endif
