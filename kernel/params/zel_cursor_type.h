// kernel/params/zel_cursor_type.h
// How a data source is used; the data cursors (kernel/params/zel_data_cursor.h)
// interpret it.
#ifndef ZEL_CURSOR_TYPE_H
#define ZEL_CURSOR_TYPE_H

enum ZEL_CursorType {
    ZEL_CURSOR_MAIN = 0,      // main data source of a mining run
    ZEL_CURSOR_TABLE = 1,     // table behind a mapping, discretization or taxonomy; every pipe
    ZEL_CURSOR_SAMPLE = 2,    // data sample read back from its result file
};

#endif
