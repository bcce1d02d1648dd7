// tools/nbxrun/nbxrun_data.cc
#include "tools/nbxrun/nbxrun_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

NBXRunData::~NBXRunData() {
    // Standard input is borrowed and stays open; a file that open() opened is closed here, also
    // when open() then refused it as a directory.
    if (ownsFile && file != nullptr) std::fclose(file);
}

bool NBXRunData::open(const std::string& path, std::string& error) {
    if (path == "-") {
        file = stdin;
        ownsFile = false;
    } else {
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            error = std::strerror(errno);
            return false;
        }
        ownsFile = true;
    }
    // fopen in read mode can succeed on a directory, so the kind of file is asked for separately.
    struct stat s;
    if (fstat(fileno(file), &s) == 0 && S_ISDIR(s.st_mode)) {
        error = "is a directory";
        return false;
    }
    return true;
}

int NBXRunData::peek() {
    if (at == end) {
        at = 0;
        end = std::fread(buffer.data(), 1, buffer.size(), file);
        if (!started) {
            started = true;
            // A byte order mark is skipped in the first block only, otherwise it would become part
            // of the first column's name.
            if (end >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) at = 3;
        }
        if (at == end) return EOF;
    }
    // The cast keeps byte 0xFF (255) apart from EOF, which is negative.
    return static_cast<unsigned char>(buffer[at]);
}

int NBXRunData::get() {
    int c = peek();
    if (c != EOF) ++at;
    return c;
}

bool NBXRunData::readFailed(std::string& error) const {
    if (!std::ferror(file)) return false;
    error = std::strerror(errno != 0 ? errno : EIO);
    return true;
}

// False with error untouched means the end of the data, so the caller passes an empty error. line
// gets the line on which the record starts, even when quoted cells span several lines.
bool NBXRunData::nextRecord(std::vector<std::string>& cells, long& line, std::string& error) {
    cells.clear();
    std::string cell;
    // any tells a record with one empty cell, such as a line holding just "", from a blank line,
    // which is skipped.
    bool quoted = false, inQuotes = false, any = false;
    line = lineNumber;
    for (int c = get();; c = get()) {
        if (c == EOF) {
            if (readFailed(error)) return false;
            if (inQuotes) {
                error = "line " + std::to_string(line) + ": a quoted cell is not closed";
                return false;
            }
            // A last record without a line end still counts: "a," before the end gives two cells,
            // the second empty.
            if (!any && cell.empty()) return false;
            cells.push_back(std::move(cell));
            return true;
        }
        if (inQuotes) {
            if (c == '"') {
                // Quoted "a""b" becomes a"b; peek() refills the buffer, so a pair split between
                // two blocks is still recognised.
                if (peek() == '"') {
                    cell += static_cast<char>(get());
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == '\n') ++lineNumber;
                cell += static_cast<char>(c);
            }
            continue;
        }
        // A quote opens a quoted cell only at the cell's start; in a"b it is an ordinary byte.
        if (c == '"' && cell.empty() && !quoted) {
            inQuotes = quoted = any = true;
        } else if (c == ',') {
            cells.push_back(std::move(cell));
            cell.clear();
            quoted = false;
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && peek() != '\n') {   // a lone CR is a byte of the cell
                cell += '\r';
                any = true;
                continue;
            }
            if (c == '\r') get();
            ++lineNumber;
            if (any || !cell.empty()) {
                cells.push_back(std::move(cell));
                return true;
            }
            line = lineNumber;   // a blank line: the record starts on the next
        } else {
            cell += static_cast<char>(c);
            any = true;
        }
    }
}

bool NBXRunData::nextLine(std::string& text, long& line, std::string& error) {
    text.clear();
    for (;;) {
        line = lineNumber;
        int c = get();
        while (c != EOF && c != '\n') {
            text += static_cast<char>(c);
            c = get();
        }
        // After a read error the partial line is not returned as a row.
        if (c == EOF && readFailed(error)) return false;
        if (c == '\n') ++lineNumber;
        // The CR goes before the test for emptiness, so a line of CR LF alone is skipped as blank.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!text.empty()) return true;
        if (c == EOF) return false;
    }
}
