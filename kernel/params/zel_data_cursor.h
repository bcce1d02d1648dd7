// kernel/params/zel_data_cursor.h
// Data cursors: the record sources behind a data-source input (flat files,
// pipes, matrices). For now only the kind of use a cursor is made for.
#ifndef ZEL_DATA_CURSOR_H
#define ZEL_DATA_CURSOR_H

// How a data source is used; the cursors interpret it.
enum ZEL_CursorType {
    ZEL_CURSOR_MAIN = 0,      // main data source of a mining run
    ZEL_CURSOR_TABLE = 1,     // table behind a mapping, discretization or taxonomy; every pipe
    ZEL_CURSOR_SAMPLE = 2,    // data sample read back from its result file
};

#endif
