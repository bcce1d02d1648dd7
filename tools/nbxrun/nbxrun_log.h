// tools/nbxrun/nbxrun_log.h
// What nbxrun shows of the NBX functions' error log. The functions write
// their messages only to "zelMXError.log" in the temporary directory, as
// they must inside a database server; a user of the command line would not
// know to look there. The follower remembers the log's size when the run
// starts and hands out what was appended since its last look, cut into the
// messages of the entries: every entry is a header line (time, "TID:",
// function) followed by the message line "<number> (<severity>): <text>".
//
// Another process that writes the same log at the same time shows up in the
// run's messages too; give concurrent runs their own TMPDIR.
#ifndef NBXRUN_LOG_H
#define NBXRUN_LOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/zel_message_entries.h"

using NBXRunMessage = ZELMessageEntry;

class NBXRunLogFollower {
public:
    // Follows path from its current end (the start when it does not exist).
    explicit NBXRunLogFollower(std::string path);
    // The messages appended since the last call, each once, in log order.
    std::vector<NBXRunMessage> take();
    const std::string& path() const { return logPath; }

private:
    std::string logPath;
    std::uintmax_t offset = 0;
};

// The messages of a log text (whole entries), each once, in order.
std::vector<NBXRunMessage> nbxRunLogMessages(const std::string& logText);

// The error log of the NBX functions: "zelMXError.log" in the kernel's
// temporary directory.
std::string nbxRunErrorLogPath();

#endif
