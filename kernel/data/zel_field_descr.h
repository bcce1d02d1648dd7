// kernel/data/zel_field_descr.h
// Field descriptors: what a field knows about its column besides the value.
// ZELFieldDescr is the base of the output descriptor below, of the column
// descriptors of the data cursors and of the terms of computed fields; a field
// owns its descriptor and deletes it through this base.
#ifndef ZEL_FIELD_DESCR_H
#define ZEL_FIELD_DESCR_H

#include <cstdint>
#include "kernel/foundation/zel_export.h"

// Kind of a descriptor, as fieldDescrType() reports it. The cursors' and
// terms' kinds are added with their classes.
enum ZEL_FieldDescrType : int32_t {
    ZEL_BASE_DESCR = 0,     // the base class
    ZEL_FLAT_FILE_DESCR = 1,   // ZELFlatFileFieldDescr (flat-file and pipe fields)
    ZEL_MATRIX_DESCR = 2,      // ZELMatrixFieldDescr
    ZEL_OUTPUT_DESCR = 4,   // ZELOutputFieldDescr
};

class ZEL_EXPORT ZELFieldDescr {
public:
    long width;     // output width in characters
    int nonLocal;   // 1: the value depends on other records than the current one

    ZELFieldDescr() : width(0), nonLocal(0) {}
    ZELFieldDescr(const ZELFieldDescr&) = default;
    ZELFieldDescr& operator=(const ZELFieldDescr&) = default;

    virtual ZEL_FieldDescrType fieldDescrType() const { return ZEL_BASE_DESCR; }
    virtual const char* getName() const { return nullptr; }
    virtual const char* getType() const { return nullptr; }
    virtual int getFCType() const { return 0; }
    virtual int getFSqlType() const { return 0; }
    virtual long getLength() const { return 0; }
    virtual long getScale() const { return 0; }
    virtual char getNullInd() const { return '0'; }
    virtual const char* getUdt() const { return nullptr; }
    virtual const char* getUdtSchema() const { return nullptr; }
    virtual ~ZELFieldDescr() = default;
};

// Descriptor that gives a field only its output width.
class ZEL_EXPORT ZELOutputFieldDescr : public ZELFieldDescr {
public:
    // A width of 0 or less becomes 10.
    explicit ZELOutputFieldDescr(long outputWidth) { width = outputWidth > 0 ? outputWidth : 10; }
    ZEL_FieldDescrType fieldDescrType() const override { return ZEL_OUTPUT_DESCR; }
};

#endif
