// kernel/foundation/zel_export.h
// Marks what a library exports. The libraries load into database servers
// beside other code, so each exports its interface only: classes and
// functions that other deliverables or the host call carry ZEL_EXPORT,
// everything else stays hidden once the library is built with hidden
// visibility.
#ifndef ZEL_EXPORT_H
#define ZEL_EXPORT_H

#define ZEL_EXPORT __attribute__((visibility("default")))

#endif
