// udf/zel_create_header.h
// The NBX header builder: PMML text of a requested family becomes a stored
// model (stored/zel_stored_model.h), or a failure in the SQLSTATE and message
// buffers of the calling function.
//
// Messaging must have been started by the caller (ZELInitializeMessagingAndTrace);
// the builder reports through the calling thread's message object.
#ifndef ZEL_CREATE_HEADER_H
#define ZEL_CREATE_HEADER_H

#include <cstddef>

#include "platform/nbx/nbx_udf.h"

// Model families as the NBX functions pass them (ZELModelType).
inline constexpr int ZEL_FAMILY_CLUSTERING = 0;
inline constexpr int ZEL_FAMILY_CLASSIFICATION = 3;
inline constexpr int ZEL_FAMILY_PREDICTION = 6;

// Builds the stored model of the document's first model element after its
// DataDictionary for the family (0, 3 or 6).
//   document, documentLength  the PMML bytes in their own encoding; zero
//                             bytes inside count (UTF-16 and UTF-32 texts)
//   storedModel, storedLength receive a new[] array that the caller frees
//                             with delete[], and its bytes; null and 0 on
//                             failure
//   defaultName               the name when the model element has no
//                             modelName, in the thread's code page; null or
//                             "" gives an empty name
//   encoding, encodingIndicator
//                             indicator -1: the document's own declaration
//                             decides; otherwise an empty (or null) encoding
//                             is the platform's default code page and any
//                             other the name of a code page
//   dbinfo                    not used
// Returns 0, or -2 after raising the message of the failure (component 10,
// severity -2) and writing its number as the SQLSTATE and its text:
//   38904 the text cannot be parsed
//   38909 no PMML element, no numeric version, no DataDictionary, a missing
//         or unknown modelType or modelClass, or a model name longer than a
//         stored model holds (16,365 UTF-16 units)
//   38910 a PMML version other than 1.1 (argument: the version)
//   38911 no model element, or one that does not fit the family; a family
//         other than 0, 3 and 6
//   38912 no converter for the given encoding
//   38918 no converter for the encoding the document declares
//   38920 memory exhausted
// Nothing that the builder made is left allocated after a failure. The
// process's out-of-memory handler is not touched.
[[nodiscard]] short zelCreateHeader(int family, const char* document, size_t documentLength,
                      char** storedModel, size_t* storedLength, const char* defaultName,
                      const char* encoding, long encodingIndicator,
                      const sqludf_dbinfo* dbinfo, char* sqlstate, char* message);

#endif
