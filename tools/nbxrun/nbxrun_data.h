// tools/nbxrun/nbxrun_data.h
// The data file of nbxrun, read as a stream: one record at a time, so that
// memory does not grow with the file. A CSV file (RFC 4180: quoted cells,
// doubled quotes inside them, LF or CR LF line ends; blank lines skipped)
// gives records of cells, its first record being the header; a file of row
// strings gives one row per non-blank line, without its line end. A UTF-8
// byte-order mark at the start of the file is dropped. "-" is standard input.
#ifndef NBXRUN_DATA_H
#define NBXRUN_DATA_H

#include <cstdio>
#include <string>
#include <vector>

class NBXRunData {
public:
    NBXRunData() = default;
    NBXRunData(const NBXRunData&) = delete;
    NBXRunData& operator=(const NBXRunData&) = delete;
    ~NBXRunData();

    // Opens path ("-": standard input). False with the reason ("No such
    // file or directory", "is a directory") when it cannot be read.
    bool open(const std::string& path, std::string& error);

    // The next CSV record into cells, with the line it starts on. False at
    // the end, or with error set ("line 7: a quoted cell is not closed", or
    // the system's reason of a read that failed).
    bool nextRecord(std::vector<std::string>& cells, long& line, std::string& error);
    // The next non-blank line (its CR LF or LF removed), with its number.
    bool nextLine(std::string& text, long& line, std::string& error);

private:
    int peek();   // the next byte, or EOF; it stays to be read
    int get();    // the next byte, or EOF
    bool readFailed(std::string& error) const;

    std::FILE* file = nullptr;
    bool ownsFile = false;
    std::vector<char> buffer = std::vector<char>(1 << 16);
    size_t at = 0, end = 0;   // the bytes of buffer not read yet
    bool started = false;     // the byte-order mark was looked for
    long lineNumber = 1;      // the line of the next byte
};

#endif
