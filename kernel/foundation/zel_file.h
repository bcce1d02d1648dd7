// kernel/foundation/zel_file.h
// File utilities of the kernel: the temporary directory and temporary files,
// the registry of files removed when the process ends, plain C-file input and
// output over fixed-length records, line positioning in files and streams,
// and path operations. ZELUError keeps the last error of the C-file operations.
//
// Temporary files are created, never merely named: newTempDirFileName makes
// the file atomically (O_CREAT|O_EXCL, mode 0600) and returns the name of a
// file that exists and belongs to this process, so a symbolic link planted
// under a guessed name is never followed.
//
// Registry: files registered here are removed at normal process exit (and at
// unload of the kernel library) and, with trigger 1, also when a terminating
// signal arrives. Only the process that registered a file removes it, so a
// forked child does not delete its parent's files. Nothing is removed while
// the environment variable ZEL_DEBUG is set; for signals the variable is read
// when files are registered, since a signal handler may not read the
// environment. An owner that deletes its file itself calls removeTempFile (or
// unregister) so that the registry does not keep, and later delete, a name
// that may have been reused. The registry is safe to use from any thread.
//
// Path separator: '/'.
#ifndef ZEL_FILE_H
#define ZEL_FILE_H

#include <cstdio>
#include <iosfwd>

#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELUFile {
public:
    static const int ZeroLine = 0;   // number of the first line

    // One registry entry: an own copy of the name, the trigger (0: removed at
    // normal exit only; 1: also on a terminating signal) and the process that
    // registered it.
    struct FileNameReg {
        char* fileName;
        int trigger;
        int pid;
    };

    // ----- temporary files -------------------------------------------------

    // $TMPDIR, else "/tmp", ending in '/'.
    static ZELString getTempDirectory();

    // Creates a new empty file "<directory>/<prefix>XXXXXX" (six random
    // characters) with mode 0600 and returns its name, with room for 15 more
    // characters; the caller deletes it with delete[]. A null or empty
    // directory means getTempDirectory(). Null when the file cannot be
    // created (errno tells why), when the prefix holds a '/', or when memory
    // is short (error 2202/2203 recorded in ZELUError).
    static char* newTempDirFileName(const char* directory, const char* prefix);
    static char* newTempFileName(const char* prefix);

    // Register a file for removal: atexitRemove and atNormalExitRemove with
    // trigger 0, atTheEndRemove with trigger 1. 0 on success, 1 for a null
    // name, -2 when memory is short. The first registration installs the
    // removal at exit and the signal handlers (see ZELUProcess).
    static int atexitRemove(const char* fileName) { return onTriggerRemove(fileName, 0); }
    static int atNormalExitRemove(const char* fileName) { return onTriggerRemove(fileName, 0); }
    static int atTheEndRemove(const char* fileName) { return onTriggerRemove(fileName, 1); }

    // Takes every entry of the name out of the registry; the file stays.
    // 0 when an entry was found, 1 when none.
    static int unregister(const char* fileName);
    // Removes the file and takes it out of the registry. 0 when the file was
    // removed, -2 when removing failed (errno tells why); the registry
    // forgets the name in both cases.
    static int removeTempFile(const char* fileName);

    // Removes the registered files of this process: flag 0 all of them,
    // flag 1 only those with trigger 1. Removed files leave the registry.
    // With ZEL_DEBUG set, writes a notice to standard error and removes
    // nothing. Never closes any file.
    static void removeRegisteredFiles(int flag);

    // Number of registry entries; for diagnostics.
    static int registeredCount();

    // ----- paths -------------------------------------------------------------

    // directory + '/' (unless the directory is empty or ends in '/') + file
    // name. A null directory or file name counts as empty. With a buffer, the
    // caller guarantees room for the result; without one the result is new
    // (delete[]), null when memory is short.
    static char* concatPathFileName(const char* directory, const char* fileName,
                                    char* buffer);
    // name + ".I<task>"; for a name of the form //'...' the suffix goes inside
    // the closing quote. With a buffer, the caller guarantees
    // strlen(name) + 15 bytes; without one the result is new (delete[]),
    // null when memory is short or the name is null.
    static char* makeTaskFileName(const char* name, int taskNumber, char* buffer);
    // Index of the first character after the last '/', a '/' in the last
    // position not counted; 0 when there is none.
    static int basenameIndex(const char* path);
    // Cuts the path in place before its last '/' ("/" stays for a path
    // directly under the root) and returns it; "." when the path holds no
    // '/'; null for null.
    static const char* dirname(char* path);

    // ----- file attributes ---------------------------------------------------

    static int exists(const char* path);          // 1 when the path exists
    static int isDirectory(const char* path);     // 1 for a directory
    // 1 when the file opens for appending and reading (it is created when
    // missing).
    static int isWritableFile(const char* path);
    // 1 for a directory in which this process may create files.
    static int isWritableDir(const char* path);

    // Diagnostics: write nothing (kept for callers of the diagnostic trace).
    static void showPermissions(const char* path, std::ostream& out);
    static void showAllPermissions(const char* path, std::ostream& out);

    // ----- C files of fixed-length records -----------------------------------
    // These never report through messaging: failures are recorded in
    // ZELUError and shown by the result. Files are opened close-on-exec.

    static FILE* fopenFixRec(const char* path, const char* mode,
                             unsigned recordLength, unsigned unused);
    static short fcloseFixRec(FILE* file);       // 0, or -2 (2193/2194)
    static short closeFileFixRec(FILE* file);    // the same
    static short fflushFixRec(FILE* file);       // 0, or -2 (2193/2194)
    static short rewindFixRec(FILE* file);       // 0, or -2 (2195)
    // Seek to record length * record number from the origin; fseek's result.
    static long fseekFixRec(FILE* file, unsigned recordLength, long recordNumber,
                            int origin);
    static long tfseekfixrec(FILE* file, long offset, int origin, unsigned unused);
    static long ftellFixRec(FILE* file);
    // File size / record length; the file is left rewound. All bits set when
    // the size cannot be taken or the record length is not positive.
    static unsigned countRecordsFixRec(FILE* file, int recordLength);
    // Records written or read; a short count records 2197/2198 or 2199/2200.
    static unsigned fwriteFixRecN(const void* data, unsigned recordSize,
                                  unsigned count, FILE* file);
    static unsigned freadFixRecN(void* buffer, unsigned recordSize, unsigned count,
                                 FILE* file);

    // ----- lines ---------------------------------------------------------------

    // Reads up to the end of the line (the newline is consumed, not stored)
    // into the buffer, which must hold limit + 1 bytes, and ends the text with
    // a zero byte. Returns the characters stored, or -1 when limit characters
    // were stored before the line ended (the rest of the line stays unread).
    static long fscanLine(FILE* file, char* buffer, long limit);
    // Rewinds and reads past n newlines: 0 when done, 1 for a negative n
    // (left at the start), -2 when the file ends first.
    static short fseekLine(FILE* file, long lineNumber);
    // Number (from 0) of the line holding the current position, which is
    // kept; -1 when the position cannot be taken.
    static long ftellLine(FILE* file);
    // The same for streams; seekg/seekp clear the stream's state after
    // rewinding, tellg/tellp before scanning, and restore the positions.
    static short seekgLine(std::istream& in, long lineNumber);
    static short seekpLine(std::iostream& io, long lineNumber);
    static long tellgLine(std::istream& in);
    static long tellpLine(std::iostream& io);
    // The next characters up to and including the n-th newline (or to the
    // end of the stream), zero-terminated; new (delete[]), null when memory
    // is short.
    static char* getnewLines(std::istream& in, long n);
    // The rest of the stream, zero-terminated; new (delete[]), null when
    // memory is short.
    static char* getnewUntilEOF(std::istream& in);

private:
    static int onTriggerRemove(const char* fileName, int trigger);
    static void removeAllAtExit();
    static void removeEndFilesAtExit();
    static void removeEndFilesOnSignal();
    static int dropEntries(int flag, const char* fileName, int removeFiles);

    // The registry; guarded by a mutex in the implementation.
    static FileNameReg* registeredFileNames;
    static int nbAllocatedNames;
    static int nbRegisteredNames;
};

// The last error recorded by the C-file operations of ZELUFile, per thread:
// each thread sees the error of its own last failing operation.
class ZEL_EXPORT ZELUError {
public:
    // Records the number and copies of the texts (null stays null); reports
    // nothing. Returns the severity.
    static short error(short severity, long errorNumber, const char* text1,
                       const char* text2, const char* text3, const char* text4);
    static int errorId();
    static const char* errorArg1();
    static const char* errorArg2();
    static const char* errorArg3();
    static const char* errorArg4();

    // The calling thread's record (zel_file.cc), freed when the thread ends.
    struct Record;
};

#endif
